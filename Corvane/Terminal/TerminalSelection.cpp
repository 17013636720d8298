/*
 * Turns drags, double clicks and searches into two session positions, where the extent may lie
 * before the anchor. The range is half-open, so equal ends select nothing. Word selection and find
 * work on a line's text in UTF-16 units and get back to cells through the columnOf table that
 * lineText fills. The current selection is also the point from which the next find continues.
 */
#include "Corvane/Terminal/TerminalSelection.h"

#include <algorithm>

namespace corvane {

bool TerminalSelection::contains(TerminalScreen::Position position) const
{
    if (isEmpty())
        return false;
    // A drag up or to the left leaves the extent before the anchor, so the ends are sorted first;
    // isEmpty has already ruled out a missing anchor.
    const auto [from, to] = std::minmax(*anchor_, extent_);
    return position >= from && position < to;
}

void TerminalSelection::startDrag(TerminalScreen::Position position)
{
    anchor_ = position;
    extent_ = position;
    dragging_ = true;
}

void TerminalSelection::select(TerminalScreen::Position from, TerminalScreen::Position to)
{
    anchor_ = from;
    extent_ = to;
}

void TerminalSelection::selectWord(const TerminalScreen &screen, TerminalScreen::Position position)
{
    std::vector<int> columnOf;
    const QString text = screen.lineText(position.line, &columnOf);
    qsizetype unit = 0;
    while (unit < text.size() && columnOf[static_cast<std::size_t>(unit)] < position.column)
        ++unit;
    if (unit >= text.size() || text[unit].isSpace())
        return;
    qsizetype start = unit;
    while (start > 0 && !text[start - 1].isSpace())
        --start;
    qsizetype end = unit;
    while (end < text.size() && !text[end].isSpace())
        ++end;
    // The end column is exclusive: in "ls foo" a click on column 4 gives start 3 and end 6, so
    // columns 3 up to 6 are selected.
    select({position.line, columnOf[static_cast<std::size_t>(start)]},
           {position.line, columnOf[static_cast<std::size_t>(end - 1)] + 1});
    dragging_ = false;
}

void TerminalSelection::selectAll(const TerminalScreen &screen)
{
    select({screen.firstLine(), 0}, {screen.endLine() - 1, screen.columns()});
}

QString TerminalSelection::text(const TerminalScreen &screen) const
{
    if (isEmpty())
        return {};
    QString text = screen.text(*anchor_, extent_);
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1); // the empty rows below the output
    return text;
}

std::optional<std::int64_t> TerminalSelection::find(const TerminalScreen &screen, const QString &term,
                                                    Direction direction)
{
    if (term.isEmpty())
        return std::nullopt;
    // Start beside the match selected now, else below the last line (older) or above the first (newer).
    const bool fromSelection = !isEmpty();
    TerminalScreen::Position from =
        fromSelection ? std::min(*anchor_, extent_)
                      : TerminalScreen::Position{
                            direction == Direction::older ? screen.endLine() : screen.firstLine() - 1, 0};
    const std::int64_t step = direction == Direction::older ? -1 : 1;
    // The bounds reach one line past either end because a search with nothing selected starts
    // there; those numbers are skipped and the next step lands on a kept line.
    for (std::int64_t number = from.line; number >= screen.firstLine() - 1 && number <= screen.endLine();
         number += step) {
        if (number < screen.firstLine() || number >= screen.endLine())
            continue;
        std::vector<int> columnOf;
        const QString text = screen.lineText(number, &columnOf);
        qsizetype found = -1;
        if (direction == Direction::older) {
            // Only matches starting left of the selection count: with the second word of "foo foo"
            // selected, unit is 4, and searching back from 3 finds the one at 0.
            const qsizetype before = number == from.line && fromSelection ? [&] {
                qsizetype unit = 0;
                while (unit < text.size() && columnOf[static_cast<std::size_t>(unit)] < from.column)
                    ++unit;
                return unit - 1;
            }()
                                                                           : text.size();
            // A negative start would make lastIndexOf count from the end of the text and could
            // find the selected match again.
            found = before < 0 ? -1 : text.lastIndexOf(term, before, Qt::CaseInsensitive);
        } else {
            qsizetype after = 0;
            if (number == from.line && fromSelection)
                while (after < text.size() && columnOf[static_cast<std::size_t>(after)] <= from.column)
                    ++after;
            found = text.indexOf(term, after, Qt::CaseInsensitive);
        }
        if (found < 0)
            continue;
        select({number, columnOf[static_cast<std::size_t>(found)]},
               {number, columnOf[static_cast<std::size_t>(found + term.size() - 1)] + 1});
        return number;
    }
    return std::nullopt;
}

} // namespace corvane
