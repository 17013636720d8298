#pragma once

// Paints the queue panel's list (QueueSections): section headers (title and count), and one queue row per
// item, left to right:
//   status symbol | name / "→ " destination / awaiting-confirmation sentence / reason (one line, cut at its
//   end; it runs on under the progress of a finished row, which shows none; the tooltip has it whole) |
//   progress (a bar 120 wide; without a total a small spinner while the row is active, else nothing) |
//   state column 130 wide (state text, byte text) | explain button (while offered)
// A row's height follows the lines it shows, so a change of state or detail may change it (the view lays
// itself out again). The tooltip over a row is its reason whole (QueueRowText::toolTip); over the explain
// button, what the button does. The row the keyboard is on (the list's current row while it has the keyboard)
// is outlined in the accent colour, as a pane's cursor is. No widget per row. GUI thread only.

#include <QStyledItemDelegate>

#include <functional>

namespace corvane {

struct QueueRow;

class QueueRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int progressWidth = 120;
    static constexpr int stateWidth = 130;
    static constexpr int symbolSide = 16;
    static constexpr int explainSide = 16;

    // `offersExplanation` says whether a row shows the explain button.
    explicit QueueRowDelegate(std::function<bool(const QueueRow &)> offersExplanation,
                              QObject *parent = nullptr);

    // Where a row drawn in `rowRect` has its explain button; empty when it shows none.
    QRect explainRect(const QRect &rowRect, const QueueRow &row) const;
    // Whether the last paint drew a spinner, which needs the view to repaint as it turns.
    bool drewSpinner() const { return drewSpinner_; }
    void clearDrewSpinner() const { drewSpinner_ = false; }

    // The status symbol and its colour for a row (see the table in QueueRowDelegate.cpp).
    static QString symbolName(const QueueRow &row);
    static QColor symbolColor(const QueueRow &row, const QPalette &palette);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    struct Parts;
    Parts partsOf(const QRect &rect, const QueueRow &row) const;
    void paintHeader(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintRow(QPainter &painter, const QStyleOptionViewItem &option, const QueueRow &row) const;
    void paintNames(QPainter &painter, const QPalette &palette, const Parts &parts,
                    const QueueRow &row) const;
    void paintProgress(QPainter &painter, const QPalette &palette, const QRect &area,
                       const QueueRow &row) const;
    void paintState(QPainter &painter, const QPalette &palette, const QRect &area, const QueueRow &row) const;

    std::function<bool(const QueueRow &)> offersExplanation_;
    mutable bool drewSpinner_ = false;
};

} // namespace corvane
