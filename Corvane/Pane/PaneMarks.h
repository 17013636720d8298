#pragma once

// The marking commands of one pane: each reads the visible names once, at its start, and changes the pane's
// cursor and marks in place (PaneSelection::changeCursor), which always tells. It also keeps the selection
// the user stored to restore later. GUI thread only.

#include "TransferCore/Listing/NameSet.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class PaneDisplay;
class PaneEntries;
class PaneSelection;

class PaneMarks : public QObject {
    Q_OBJECT
public:
    enum class Field { storedSelection };
    Q_ENUM(Field)

    // The modifier bits of a click as the click event carries them.
    static constexpr std::uint64_t commandModifier = 1ull << 20;
    static constexpr std::uint64_t shiftModifier = 1ull << 17;

    // Marks over the visible entries of `entries`; marking by names turns only-marked off on `display`.
    PaneMarks(PaneSelection &selection, const PaneEntries &entries, PaneDisplay &display,
              QObject *parent = nullptr);

    void selectAll();
    void deselectAll();
    void invertSelection();
    // Marks (or unmarks) the visible names with the extension of the first target.
    void markSameExtension(bool add);
    void markItem();
    void markAndMoveDown();
    void goToMarked(bool forward);
    void restoreSelection();
    void replaceMarks(NameSet marks);
    // Marks exactly the visible names in `wanted` (only-marked display off); returns those not shown.
    std::vector<std::string> selectNames(const NameSet &wanted);
    const std::optional<NameSet> &storedSelection() const { return storedSelection_; }
    void setStoredSelection(std::optional<NameSet> selection);
    // Marks the stored selection as selectNames does; returns the names not shown.
    std::vector<std::string> restoreStoredSelection();
    // Marks (or unmarks) the visible names that match the selection mask.
    void applyMask(const std::string &mask, bool add);
    // `modifiers` as the click event carries them: Command toggles, Shift extends.
    void clickWithModifiers(const std::string &name, std::uint64_t modifiers);

signals:
    void changed(corvane::PaneMarks::Field field);

private:
    PaneSelection &selection_;
    const PaneEntries &entries_;
    PaneDisplay &display_;
    std::optional<NameSet> storedSelection_;
};

} // namespace corvane
