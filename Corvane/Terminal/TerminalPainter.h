#pragma once

// Draws a TerminalScreen on a grid of equal cells in the terminal's monospace font: colours, bold, italic,
// underline, strike, reverse, wide characters, links (a dotted line), the selection and the cursor. Also
// says which cell a point falls in. Knows nothing of scrolling: the caller gives the top line.

#include "Corvane/Terminal/TerminalScreen.h"

#include <QFont>
#include <QSizeF>

class QPainter;
class QPalette;

namespace corvane {

class TerminalSelection;

class TerminalPainter {
public:
    static constexpr double fontPointSize = 13;

    TerminalPainter();

    QSizeF cellSize() const { return cell_; }

    // How the cursor is drawn: not at all, hollow (another window has the keys) or solid.
    enum class Cursor { hidden, hollow, solid };

    // Paints `screen.rows()` lines from `top` over `area`.
    void paint(QPainter &painter, const QRectF &area, const QPalette &palette, const TerminalScreen &screen,
               std::int64_t top, const TerminalSelection &selection, Cursor cursor) const;

    // The cell under `point`, between cells rounding to the nearer edge (where a selection starts or ends).
    TerminalScreen::Position edgeAt(QPointF point, const TerminalScreen &screen, std::int64_t top) const;
    // The cell that contains `point`.
    TerminalScreen::Position cellAt(QPointF point, std::int64_t top) const;

private:
    void drawLine(QPainter &painter, const QPalette &palette, const TerminalScreen &screen, int row,
                  std::int64_t number, const TerminalSelection &selection) const;
    void drawCursor(QPainter &painter, const TerminalScreen &screen, std::int64_t top, Cursor cursor) const;

    QFont font_;
    QSizeF cell_;
    qreal ascent_ = 0;
};

} // namespace corvane
