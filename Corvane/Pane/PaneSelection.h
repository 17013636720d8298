#pragma once

// The cursor of one pane over its visible entries, with its marks and whether it stands on the ".." row,
// and what commands act on: the targets (the marks, or else the entry under the cursor). Every operation
// reads the visible names once, at its start. It reads the pane only through the sources it is given. A
// setter emits changed(field) only when the value differs; the cursor changed in place always emits. GUI
// thread only.

#include "Corvane/Pane/VisibleEntries.h"
#include "TransferCore/Listing/ListingCursor.h"
#include "TransferCore/RemoteEntry.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class PaneSelection : public QObject {
    Q_OBJECT
public:
    enum class Field { cursor, isOnParentRow };
    Q_ENUM(Field)

    // What the selection reads of its pane.
    struct Sources {
        std::function<const VisibleListing &()> visible;
        // The full path of a shown entry, or none for one without a safe path.
        std::function<std::optional<std::string>(const RemoteEntry &)> fullPath;
        std::function<const std::string &()> location;
    };

    explicit PaneSelection(Sources sources, QObject *parent = nullptr);

    const ListingCursor &cursor() const { return cursor_; }
    void setCursor(ListingCursor cursor);
    // Changes the cursor in place; always emits, whether or not it ends up different.
    void changeCursor(const std::function<void(ListingCursor &)> &change);
    bool isOnParentRow() const { return isOnParentRow_; }
    void setIsOnParentRow(bool onParentRow);

    std::vector<RemoteEntry> targets() const;
    std::vector<std::string> targetPaths() const;
    bool hasTargets() const;
    bool hasSingleTarget() const;
    std::optional<RemoteEntry> cursorEntry() const;
    // The one target folder, or else the pane's location.
    std::string targetFolderOrLocation() const;
    std::vector<std::string> markedNames() const;
    std::vector<RemoteEntry> markedEntries() const;

    // Keeps the cursor on a shown entry (or a neighbour in `previousOrder`), the ".." row as it was.
    void keepCursorValid(const std::vector<std::string> &previousOrder);
    void focusEntry(const std::string &name);
    void moveCursorBy(std::int64_t rows, bool extend);
    void moveCursorToFirst(bool extend);
    void moveCursorToLast(bool extend);
    void selectParentRow();

signals:
    void changed(corvane::PaneSelection::Field field);

private:
    const Sources sources_;
    ListingCursor cursor_;
    bool isOnParentRow_ = false;
};

} // namespace corvane
