#pragma once

// The type-ahead search of one pane: the text typed so far, whether the last attempt matched no visible
// name, and the idle time after which the text is forgotten. A match moves the pane's cursor. GUI thread
// only; a setter emits changed(field) only when the value differs.

#include "TransferCore/Listing/ListingSearch.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <string>

namespace corvane {

class PaneEntries;
class PaneSelection;

class PaneTypeAhead : public QObject {
    Q_OBJECT
public:
    enum class Field { text, failed };
    Q_ENUM(Field)

    // The idle time after which the type-ahead text is forgotten.
    static constexpr std::chrono::milliseconds idle{2000};

    // Moves `selection` over the visible entries of `entries`.
    PaneTypeAhead(PaneSelection &selection, const PaneEntries &entries, QObject *parent = nullptr);

    const std::string &text() const { return text_; }
    bool failed() const { return failed_; }
    bool isActive() const { return expiry_.isActive(); }
    // Searches the visible names for `text` from the cursor on; an empty text ends the search.
    void type(const std::string &text, ListingSearch::Scope scope);
    // Takes the last character as the user sees it off the text and searches again.
    void backspace(ListingSearch::Scope scope);
    // The next (1) or previous (-1) match of the text.
    void step(int direction, ListingSearch::Scope scope);
    void end();
    void restartExpiry();

signals:
    void changed(corvane::PaneTypeAhead::Field field);

private:
    void setText(std::string text);
    void setFailed(bool failed);
    void moveTo(const std::string &name);

    PaneSelection &selection_;
    const PaneEntries &entries_;
    std::string text_;
    bool failed_ = false;
    QTimer expiry_;
};

} // namespace corvane
