/*
 * Paints the cells of the brief and thumbnail layouts and the entry background shared with other
 * layouts. For each cell, paint works out the background from the model roles and the highlight,
 * draws it, and then lets the method of its layout put icon or picture and name on top. Names are
 * shortened in the middle, so that the beginning and the extension stay readable. The highlight is
 * held by reference and read at each paint, so it must outlive the delegate, and a change to it
 * shows with the next repaint.
 */
#include "Corvane/Pane/PaneCellDelegate.h"

#include "Corvane/Pane/PaneListingModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace corvane {

namespace {

constexpr qreal cornerRadius = 4;
constexpr qreal outlineWidth = 2;
constexpr int cellPadding = 4;
constexpr int iconSide = 16;
constexpr int briefSpacing = 6;
constexpr int thumbnailSpacing = 4;
constexpr int iconInset = 8; // around an icon that stands in for a picture

// Breaks a text into lines of the given width, at word boundaries where possible and inside a word
// that is too wide for a line.
QStringList wrappedLines(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it must be set before the line's
        // range is read and before the next line is created.
        line.setLineWidth(width);
        QString piece = text.mid(line.textStart(), line.textLength());
        // A space left at the break would push a centred line off the middle.
        while (!piece.isEmpty() && piece.back().isSpace())
            piece.chop(1);
        lines << piece;
    }
    layout.endLayout();
    return lines;
}

// Goes through the name column, so an index from another column of the row works as well.
QString nameOf(const QModelIndex &index)
{
    return index.siblingAtColumn(PaneListingModel::nameColumn).data(Qt::DisplayRole).toString();
}

} // namespace

EntryBackground EntryBackground::of(const QModelIndex &index, const ListingHighlight &highlight)
{
    // The drop target is known only by its name, so the parent row is kept out of that comparison
    // and cannot be mistaken for an entry.
    const bool parentRow = index.data(PaneListingModel::isParentRowRole).toBool();
    EntryBackground background;
    background.filled = index.data(PaneListingModel::isMarkedRole).toBool() ||
                        (!parentRow && highlight.dropTarget && *highlight.dropTarget == nameOf(index));
    background.outlined = highlight.focused && index.data(PaneListingModel::isCursorRole).toBool();
    return background;
}

void paintEntryBackground(QPainter &painter, const QRectF &shape, const QPalette &palette,
                          EntryBackground background)
{
    if (!background.filled && !background.outlined)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Taken from the active colour group, so the accent does not change when the window loses
    // focus.
    const QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
    if (background.filled) {
        QColor fill = accent;
        fill.setAlphaF(0.25f);
        QPainterPath path;
        path.addRoundedRect(shape, cornerRadius, cornerRadius);
        painter.fillPath(path, fill);
    }
    if (background.outlined) {
        // Drawn inside the shape: the line's middle runs half its width in from the edge.
        const qreal half = outlineWidth / 2;
        QPen pen(accent, outlineWidth);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The radius shrinks with the inset: a width of 2 gives a half of 1 and a radius of 3, so
        // the outer edge of the line follows the same corner of 4 as the fill.
        painter.drawRoundedRect(shape.adjusted(half, half, -half, -half), cornerRadius - half,
                                cornerRadius - half);
    }
    painter.restore();
}

PaneCellDelegate::PaneCellDelegate(Layout layout, const ListingHighlight &highlight, QObject *parent)
    : QStyledItemDelegate(parent), layout_(layout), highlight_(highlight)
{}

QSize PaneCellDelegate::cellSize() const
{
    if (layout_ == Layout::brief)
        return {briefWidth, briefHeight};
    // The default picture side of 80 gives 112 by 130.
    return {thumbnailSize_ + 32, thumbnailSize_ + 50};
}

QSize PaneCellDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return cellSize();
}

// Tries the whole name first. If it needs more than two lines, the name is shortened to a budget
// of twice the width, and the budget is lowered by about one character at a time until the wrapped
// result fits. Twice the width is not always enough of a cut, because a break at a word boundary
// leaves part of the first line unused.
QStringList PaneCellDelegate::captionLines(const QString &name, const QFont &font, int width)
{
    if (width <= 0)
        return {};
    QStringList lines = wrappedLines(name, font, width);
    if (lines.size() <= 2)
        return lines;
    const QFontMetrics metrics(font);
    // At least 1, so that the loop ends even for a font that reports no average width.
    const int step = std::max(1, metrics.averageCharWidth());
    for (int budget = 2 * width; budget > 0; budget -= step) {
        lines = wrappedLines(metrics.elidedText(name, Qt::ElideMiddle, budget), font, width);
        if (lines.size() <= 2)
            return lines;
    }
    // Reached when no budget gave two lines; the name then gets a single shortened line.
    return {metrics.elidedText(name, Qt::ElideMiddle, width)};
}

void PaneCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const QRect cell = option.rect;
    // One point in on each side, so the backgrounds of neighbouring cells do not touch.
    paintEntryBackground(*painter, QRectF(cell).adjusted(1, 1, -1, -1), option.palette,
                         EntryBackground::of(index, highlight_));
    if (layout_ == Layout::brief)
        paintBrief(*painter, option, index);
    else
        paintThumbnail(*painter, option, index);
}

void PaneCellDelegate::paintBrief(QPainter &painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const QRect cell = option.rect.adjusted(cellPadding, 0, -cellPadding, 0);
    // The centre of a QRect rounds down, hence the added 1: in a cell 20 high starting at 0 the
    // centre is 9, the icon starts at 2 and ends at 17, with 2 free on both sides.
    const QRect iconRect(cell.left(), cell.center().y() - iconSide / 2 + 1, iconSide, iconSide);
    index.data(PaneListingModel::fileIconRole).value<QIcon>().paint(&painter, iconRect);
    // QRect::right is the last column inside the rectangle. In a cell 200 wide starting at 0 the
    // icon covers 4 to 19, and the text starts at 26 and is 170 wide, up to column 195.
    const QRect textRect(iconRect.right() + 1 + briefSpacing, cell.top(),
                         cell.right() - iconRect.right() - briefSpacing, cell.height());
    painter.save();
    painter.setPen(option.palette.color(QPalette::Text));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     option.fontMetrics.elidedText(nameOf(index), Qt::ElideMiddle, textRect.width()));
    painter.restore();
}

void PaneCellDelegate::paintThumbnail(QPainter &painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const int side = thumbnailSize_;
    const QRect cell = option.rect;
    const QRect frame(cell.left() + (cell.width() - side) / 2, cell.top() + cellPadding, side, side);
    const QPixmap *picture = pictures_ ? pictures_(index) : nullptr;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (picture && !picture->isNull()) {
        // Works in logical size: a picture of 320 by 160 pixels at a ratio of 2 counts as 160 by
        // 80 and is shown as 80 by 40 in a frame of 80, with 20 free above and below. Smaller
        // pictures are enlarged to the frame.
        const QSizeF shown = (QSizeF(picture->size()) / picture->devicePixelRatio())
                                 .scaled(QSizeF(frame.size()), Qt::KeepAspectRatio);
        const QRectF target(frame.left() + (frame.width() - shown.width()) / 2,
                            frame.top() + (frame.height() - shown.height()) / 2, shown.width(),
                            shown.height());
        // The source rectangle is in the picture's own pixels, unlike the target.
        painter.drawPixmap(target, *picture, QRectF(picture->rect()));
    } else {
        const QRect iconRect = frame.adjusted(iconInset, iconInset, -iconInset, -iconInset);
        index.data(PaneListingModel::fileIconRole).value<QIcon>().paint(&painter, iconRect);
    }

    QFont caption = option.font;
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    painter.setFont(caption);
    painter.setPen(option.palette.color(QPalette::Text));
    const int width = side + 24;
    const QFontMetrics metrics(caption);
    // The name takes the rest of the cell under the picture. Its lines follow the font's line spacing but are
    // not cut to it: an underscore or a descender may reach below the font's descent.
    const int top = frame.bottom() + 1 + thumbnailSpacing;
    // With a side of 80 the caption starts 88 below the cell's top, which leaves 42 of the 130 for
    // it.
    const QRect area(cell.left() + (cell.width() - width) / 2, top, width, cell.bottom() + 1 - top);
    // The lines are drawn without clipping of their own, so this keeps them inside the cell;
    // intersecting preserves any clip the painter already has.
    painter.setClipRect(area, Qt::IntersectClip);
    int lineTop = area.top();
    for (const QString &line : captionLines(nameOf(index), caption, width)) {
        painter.drawText(QRect(area.left(), lineTop, width, metrics.lineSpacing()),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, line);
        lineTop += metrics.lineSpacing();
    }
    painter.restore();
}

} // namespace corvane
