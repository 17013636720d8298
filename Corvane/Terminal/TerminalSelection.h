#pragma once

// What the person selected in a terminal: the cells from an anchor up to (not including) an extent, as
// positions in the session (TerminalScreen's line numbers, so a selection stays on its text while the
// output scrolls). Holds no widget: the view drives it from the mouse, the keys and the find field.

#include "Corvane/Terminal/TerminalScreen.h"

#include <QString>

#include <optional>

namespace corvane {

class TerminalSelection {
public:
    enum class Direction { older, newer };

    // Nothing selected: no anchor, or the anchor where the extent is.
    bool isEmpty() const { return !anchor_ || *anchor_ == extent_; }
    bool contains(TerminalScreen::Position position) const;
    void clear() { anchor_.reset(); }

    // A drag: starts at `position`, follows the mouse while dragging, ends on release.
    void startDrag(TerminalScreen::Position position);
    bool isDragging() const { return dragging_; }
    void dragTo(TerminalScreen::Position position) { extent_ = position; }
    void endDrag() { dragging_ = false; }

    // The run of cells without spaces around `position`; nothing when the cell is a space or past the text.
    void selectWord(const TerminalScreen &screen, TerminalScreen::Position position);
    // Every line, scrollback included.
    void selectAll(const TerminalScreen &screen);

    // The selected text, without the empty rows below the output.
    QString text(const TerminalScreen &screen) const;

    // Selects the next match of `term` (case-insensitive) in the scrollback and on the screen: an older one
    // than the match selected (or the newest, from the bottom), or a newer one. Returns the match's line.
    std::optional<std::int64_t> find(const TerminalScreen &screen, const QString &term, Direction direction);

private:
    void select(TerminalScreen::Position from, TerminalScreen::Position to);

    std::optional<TerminalScreen::Position> anchor_;
    TerminalScreen::Position extent_;
    bool dragging_ = false;
};

} // namespace corvane
