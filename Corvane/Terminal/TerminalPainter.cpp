/*
 * Paints the lines of a TerminalScreen from a given top line and turns points back into positions
 * on the same grid. paint() fills the area with the default background, draws each row through
 * drawLine and puts the cursor on top. drawLine and drawCursor share font_, cell_ and ascent_,
 * which the constructor measures once, so text, boxes and hit tests agree. Line numbers are the
 * screen's own and include the scrollback; a row on the widget is the number minus `top`.
 */
#include "Corvane/Terminal/TerminalPainter.h"

#include "Corvane/Terminal/TerminalSelection.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace corvane {

namespace {

// An empty cell, whose text[0] is 0, counts as narrow ASCII and can sit inside a run; a cell with
// a second code point, such as a combining mark, cannot.
bool isNarrowAscii(const TerminalScreen::Cell &cell)
{
    return cell.width == 1 && cell.text[0] < 0x80 && cell.text[1] == 0;
}

// Links are compared by presence and not by number, since two different links side by side get the
// same dotted line.
bool sameLook(const TerminalScreen::Cell &a, const TerminalScreen::Cell &b)
{
    return vterm_color_is_equal(&a.foreground, &b.foreground) &&
           vterm_color_is_equal(&a.background, &b.background) && a.attributes.bold == b.attributes.bold &&
           a.attributes.italic == b.attributes.italic && a.attributes.underline == b.attributes.underline &&
           a.attributes.reverse == b.attributes.reverse && a.attributes.strike == b.attributes.strike &&
           (a.link != 0) == (b.link != 0);
}

} // namespace

TerminalPainter::TerminalPainter() : font_(QFontDatabase::systemFont(QFontDatabase::FixedFont))
{
    font_.setPointSizeF(fontPointSize);
    font_.setStyleHint(QFont::Monospace);
    font_.setFixedPitch(true);
    font_.setKerning(false);
    // Measured after the font is fully set up, because QFontMetricsF does not follow later changes
    // to the font.
    const QFontMetricsF metrics(font_);
    // The advance as it is, not rounded: a run of text drawn in one call must end where the grid says.
    cell_ = QSizeF(metrics.horizontalAdvance(QLatin1Char('M')), std::ceil(metrics.lineSpacing()));
    ascent_ = metrics.ascent();
}

// Column numbers here are edges, from 0 to screen.columns(), the last being the right side of the
// line. With cells 8 wide, x = 11 is 1.375 and gives edge 1, while x = 13 is 1.625 and gives edge
// 2.
TerminalScreen::Position TerminalPainter::edgeAt(QPointF point, const TerminalScreen &screen,
                                                 std::int64_t top) const
{
    const int row = std::clamp(static_cast<int>(point.y() / cell_.height()), 0, screen.rows() - 1);
    const int column =
        std::clamp(static_cast<int>(std::lround(point.x() / cell_.width())), 0, screen.columns());
    return {top + row, column};
}

// Cuts the fraction off where edgeAt rounds, so with cells 8 wide x = 13 is in column 1. Nothing
// is clamped: a point right of the grid gives a column past its end, for which
// TerminalScreen::linkAt returns an empty string.
TerminalScreen::Position TerminalPainter::cellAt(QPointF point, std::int64_t top) const
{
    const int row = static_cast<int>(point.y() / cell_.height());
    const int column = static_cast<int>(point.x() / cell_.width());
    return {top + row, column};
}

void TerminalPainter::paint(QPainter &painter, const QRectF &area, const QPalette &palette,
                            const TerminalScreen &screen, std::int64_t top,
                            const TerminalSelection &selection, Cursor cursor) const
{
    // Comes first because drawLine leaves out boxes in the default background, and lines from the
    // scrollback may be shorter than the screen is wide.
    painter.fillRect(area, screen.colour(VTermColor{VTERM_COLOR_DEFAULT_BG}));
    for (int row = 0; row < screen.rows(); ++row)
        drawLine(painter, palette, screen, row, top + row, selection);
    drawCursor(painter, screen, top, cursor);
}

// The cursor, on the screen's own rows only: hollow while another window has the keys.
void TerminalPainter::drawCursor(QPainter &painter, const TerminalScreen &screen, std::int64_t top,
                                 Cursor cursor) const
{
    const VTermPos position = screen.cursor();
    const std::int64_t cursorLine = screen.screenTop() + position.row;
    if (cursor == Cursor::hidden || !screen.cursorVisible() || cursorLine < top ||
        cursorLine >= top + screen.rows())
        return;
    const QRectF box(position.col * cell_.width(), static_cast<double>(cursorLine - top) * cell_.height(),
                     cell_.width(), cell_.height());
    const QColor colour = screen.colour(VTermColor{VTERM_COLOR_DEFAULT_FG});
    if (cursor == Cursor::hollow) {
        painter.setPen(colour);
        // Moved in by half a pixel, so that the one-pixel outline stays inside the cell.
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    painter.fillRect(box, colour);
    const TerminalScreen::Line cells = screen.line(cursorLine);
    // The solid box has covered the character, so it is drawn again in the background colour;
    // spaces and empty cells need nothing.
    if (position.col < static_cast<int>(cells.size()) &&
        cells[static_cast<std::size_t>(position.col)].text[0] > 0x20) {
        const auto &cell = cells[static_cast<std::size_t>(position.col)];
        QFont font = font_;
        font.setBold(cell.attributes.bold);
        painter.setFont(font);
        painter.setPen(screen.colour(VTermColor{VTERM_COLOR_DEFAULT_BG}));
        painter.drawText(QPointF(box.left(), box.top() + ascent_),
                         QString::fromUcs4(cell.text, cell.text[1] ? 2 : 1));
    }
}

void TerminalPainter::drawLine(QPainter &painter, const QPalette &palette, const TerminalScreen &screen,
                               int row, std::int64_t number, const TerminalSelection &selection) const
{
    const TerminalScreen::Line cells = screen.line(number);
    const double y = row * cell_.height();
    const QColor highlight = palette.color(QPalette::Highlight);
    const QColor highlightedText = palette.color(QPalette::HighlightedText);
    std::size_t column = 0;
    while (column < cells.size()) {
        const TerminalScreen::Cell &first = cells[column];
        // The second half of a wide character, which was painted with its first half.
        if (first.width == 0) {
            ++column;
            continue;
        }
        const bool selected = selection.contains({number, static_cast<int>(column)});
        // A run: cells that look alike, each one narrow ASCII character, drawn with one call; anything
        // else is drawn cell by cell at its own place, so that fallback fonts never shift the grid.
        std::size_t end = column + 1;
        QString text = QString::fromUcs4(first.text[0] ? first.text : U" ", first.text[1] ? 2 : 1);
        if (isNarrowAscii(first)) {
            // A run also ends where the selection starts or ends, because one run has one pair of
            // colours.
            while (end < cells.size() && isNarrowAscii(cells[end]) && sameLook(first, cells[end]) &&
                   selection.contains({number, static_cast<int>(end)}) == selected) {
                text += QChar(cells[end].text[0] ? static_cast<char16_t>(cells[end].text[0]) : u' ');
                ++end;
            }
        }
        // Five narrow cells give 5 * 1, one wide character gives 1 * 2.
        const int span = static_cast<int>(end - column) * std::max<int>(first.width, 1);
        const QRectF box(static_cast<double>(column) * cell_.width(), y, span * cell_.width(),
                         cell_.height());
        QColor foreground = screen.colour(first.foreground);
        QColor background = screen.colour(first.background);
        if (first.attributes.reverse)
            std::swap(foreground, background);
        // Comes after the reverse swap, so selected cells look the same whether reversed or not.
        if (selected) {
            foreground = highlightedText;
            background = highlight;
        }
        if (background != screen.colour(VTermColor{VTERM_COLOR_DEFAULT_BG}) || first.attributes.reverse ||
            selected)
            painter.fillRect(box, background);
        // Blank text is skipped unless underline or strike must show across the spaces.
        if (!text.trimmed().isEmpty() || first.attributes.underline || first.attributes.strike) {
            QFont font = font_;
            font.setBold(first.attributes.bold);
            font.setItalic(first.attributes.italic);
            font.setUnderline(first.attributes.underline != VTERM_UNDERLINE_OFF);
            font.setStrikeOut(first.attributes.strike);
            painter.setFont(font);
            painter.setPen(foreground);
            painter.drawText(QPointF(box.left(), y + ascent_), text);
        }
        // A link that the program underlined itself gets no second line.
        if (first.link != 0 && !first.attributes.underline) {
            painter.setPen(QPen(foreground, 1, Qt::DotLine));
            const double line = y + cell_.height() - 1.5;
            painter.drawLine(QPointF(box.left(), line), QPointF(box.right(), line));
        }
        // A wide character also steps over its second half; otherwise the next run starts at
        // `end`.
        column = first.width == 2 ? column + 2 : end;
    }
}

} // namespace corvane
