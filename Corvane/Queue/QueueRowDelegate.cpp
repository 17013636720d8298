/*
 * Sizes, draws and explains the entries of the queue list. Sizing, painting and tooltips each ask
 * the QueueSections model for the row at an index, and treat an index without one as a header.
 * partsOf divides a row's rectangle for both the painting and explainRect, so the button is hit
 * exactly where it is drawn. The height from sizeHint has to allow for the same lines that
 * paintNames draws. Drawing a spinner sets a flag that stays set until clearDrewSpinner.
 */
#include "Corvane/Queue/QueueRowDelegate.h"

#include "Corvane/Pane/PaneCellDelegate.h"
#include "Corvane/Queue/QueueRowText.h"
#include "Corvane/Queue/QueueSections.h"
#include "Corvane/Widgets/BusyIndicator.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace corvane {

namespace {

using PromptParts::TextStyle;

// Around a row's content: the list's inset and the row's own padding.
constexpr int sideMargin = 12;
constexpr int verticalPadding = 4;
constexpr int partSpacing = 10;
constexpr int lineSpacing = 2;
constexpr int explainSpacing = 6;
constexpr int headerPadding = 5;
constexpr int barHeight = 6;
constexpr int spinnerSide = 16;

const QColor red{255, 59, 48};

// Scales the alpha the secondary colour already has instead of replacing it: 0.5 would become
// 0.35, so the result stays fainter than the secondary colour in any palette.
QColor tertiaryColor(const QPalette &palette)
{
    QColor color = PromptParts::secondaryColor(palette);
    color.setAlphaF(color.alphaF() * 0.7);
    return color;
}

// The line heights of the three styles the list uses, measured again only when the application's font
// changes: sizeHint runs for every row at each layout of the list.
struct LineHeights {
    // The application font the heights were measured with; they are stale once the current one
    // differs.
    QFont base;
    int body = 0;
    int caption = 0;
    int subheadline = 0;
};

// A body height of 0 marks the first call, before anything was measured. The one static object is
// updated in place, so a reference kept from an earlier call shows the new heights after a font
// change.
const LineHeights &lineHeights()
{
    static LineHeights heights;
    const QFont current = QApplication::font();
    if (heights.body == 0 || !(current == heights.base)) {
        heights.base = current;
        heights.body = QFontMetrics(PromptParts::font(TextStyle::body)).height();
        heights.caption = QFontMetrics(PromptParts::font(TextStyle::caption)).height();
        heights.subheadline = QFontMetrics(PromptParts::font(TextStyle::subheadline)).height();
    }
    return heights;
}

// While sizes are being asked for, the option's rectangle need not be the row's final one, so the
// width comes from the viewport. Without an item view as the option's widget, the rectangle is all
// there is.
int viewWidth(const QStyleOptionViewItem &option)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

} // namespace

// The places of one row's parts, in the same coordinates as the rectangle given to partsOf.
// `explain` stays an empty rectangle when no button is offered, and callers test for that.
struct QueueRowDelegate::Parts {
    QRect symbol;
    QRect names;
    int reasonWidth = 0; // the names' width, and the progress's where a finished row shows none
    QRect progress;
    QRect state;
    QRect explain;
};

QueueRowDelegate::QueueRowDelegate(std::function<bool(const QueueRow &)> offersExplanation, QObject *parent)
    : QStyledItemDelegate(parent), offersExplanation_(std::move(offersExplanation))
{}

// Outcomes and needsAttention come before the operation: a removal shows the trash only in the
// states that reach the default, and a completed one shows the same check mark as a copy.
QString QueueRowDelegate::symbolName(const QueueRow &row)
{
    switch (row.state) {
    case TransferState::completed:
        return QStringLiteral("checkmark.circle.fill");
    case TransferState::needsAttention:
        return QStringLiteral("exclamationmark.triangle.fill");
    case TransferState::failed:
        return QStringLiteral("xmark.circle.fill");
    case TransferState::cancelled:
        return QStringLiteral("minus.circle");
    default:
        return row.operation == TransferOperation::removeAtDestination ? QStringLiteral("trash")
                                                                       : QStringLiteral("arrow.up.circle");
    }
}

// A cancelled row shares the default colour with waiting and active ones; only its symbol tells it
// apart.
QColor QueueRowDelegate::symbolColor(const QueueRow &row, const QPalette &palette)
{
    switch (row.state) {
    case TransferState::completed:
        return PromptParts::successColor;
    case TransferState::needsAttention:
        return PromptParts::warningColor;
    case TransferState::failed:
        return red;
    default:
        return PromptParts::secondaryColor(palette);
    }
}

// Works inwards from the trailing edge with fixed widths, and leaves the names what remains. For a
// row 500 wide at x 0 with the button: explain starts at 472, state at 336, progress at 206 and
// the names at 38, which makes them 158 wide. Without the button, the state and progress move 22
// to the right and the names gain as much.
QueueRowDelegate::Parts QueueRowDelegate::partsOf(const QRect &rect, const QueueRow &row) const
{
    const QRect content = rect.adjusted(sideMargin, verticalPadding, -sideMargin, -verticalPadding);
    Parts parts;
    // QRect::right() is the last column inside the rectangle, so one is added to get the edge just
    // past it; namesLeft below does the same.
    int right = content.right() + 1;
    // An empty function means no row offers the button. This runs at each painting of a row and
    // each tooltip over one, so the function should be quick.
    if (offersExplanation_ && offersExplanation_(row)) {
        parts.explain =
            QRect(right - explainSide, content.center().y() - explainSide / 2, explainSide, explainSide);
        right = parts.explain.left() - explainSpacing;
    }
    parts.state = QRect(right - stateWidth, content.top(), stateWidth, content.height());
    parts.progress = QRect(parts.state.left() - partSpacing - progressWidth, content.top(), progressWidth,
                           content.height());
    parts.symbol = QRect(content.left(), content.center().y() - symbolSide / 2 + 1, symbolSide, symbolSide);
    const int namesLeft = parts.symbol.right() + 1 + partSpacing;
    // In a narrow list the fixed columns keep their widths and the names shrink to nothing: with
    // the button, that is at a row width of 342 or less. The clamp keeps the width from going
    // negative.
    parts.names = QRect(namesLeft, content.top(),
                        std::max(0, parts.progress.left() - partSpacing - namesLeft), content.height());
    // A finished row draws no progress, so its reason may run on up to the state column: 288 wide
    // instead of 158 in the 500 wide row above.
    parts.reasonWidth = isTerminal(row.state) ? std::max(0, parts.state.left() - partSpacing - namesLeft)
                                              : parts.names.width();
    return parts;
}

QRect QueueRowDelegate::explainRect(const QRect &rowRect, const QueueRow &row) const
{
    return partsOf(rowRect, row).explain;
}

// Adds up the lines that paintNames will draw: name and destination, then one caption line each
// for the confirmation sentence and the reason. With a body height of 16 and a caption height of
// 13, a plain row is 16 + 2 + 13 + 8 = 39 high, and 54 with a reason. Each line is cut, not
// wrapped, so the height does not depend on the width. A line added to one place must be added to
// the other.
QSize QueueRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = viewWidth(option);
    const auto *sections = qobject_cast<const QueueSections *>(index.model());
    const QueueRow *row = sections ? sections->queueRow(index, QueueSections::PageRead::none) : nullptr;
    const LineHeights &lines = lineHeights();
    if (!row)
        return {width, lines.subheadline + 2 * headerPadding};
    int height = lines.body + lineSpacing + lines.caption;
    if (row->isAwaitingConfirmation())
        height += lineSpacing + lines.caption;
    if (QueueRowText::reason(*row))
        height += lineSpacing + lines.caption;
    return {width, height + 2 * verticalPadding};
}

void QueueRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const auto *sections = qobject_cast<const QueueSections *>(index.model());
    const QueueRow *row = sections ? sections->queueRow(index) : nullptr;
    // The view uses one painter for its items, and the helpers below change its font, pen, brush
    // and antialiasing. Each path through this method must reach the restore, or those settings
    // carry over into the next item.
    painter->save();
    // The row the keyboard is on, outlined as a pane's cursor is.
    if (row && option.state.testFlag(QStyle::State_HasFocus))
        paintEntryBackground(*painter,
                             QRectF(option.rect).adjusted(sideMargin / 2.0, 1, -sideMargin / 2.0, -1),
                             option.palette, EntryBackground{.outlined = true});
    if (row)
        paintRow(*painter, option, *row);
    else
        paintHeader(*painter, option, index);
    painter->restore();
}

void QueueRowDelegate::paintHeader(QPainter &painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const QRect area = option.rect.adjusted(sideMargin, headerPadding, -sideMargin, -headerPadding);
    QFont titleFont = PromptParts::font(TextStyle::subheadline);
    titleFont.setBold(true);
    const QString title = index.data(Qt::DisplayRole).toString();
    painter.setFont(titleFont);
    painter.setPen(option.palette.color(QPalette::Text));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, title);
    // Measured with the bold font the title was drawn in; the plain font's narrower width could
    // put the count over the end of the title.
    const int countLeft = area.left() + QFontMetrics(titleFont).horizontalAdvance(title) + 6;
    painter.setFont(PromptParts::font(TextStyle::subheadline));
    painter.setPen(PromptParts::secondaryColor(option.palette));
    painter.drawText(QRect(countLeft, area.top(), std::max(0, area.right() - countLeft), area.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QString::number(index.data(QueueSections::sectionCountRole).toLongLong()));
}

void QueueRowDelegate::paintRow(QPainter &painter, const QStyleOptionViewItem &option,
                                const QueueRow &row) const
{
    const Parts parts = partsOf(option.rect, row);
    const QPalette &palette = option.palette;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;

    painter.drawPixmap(parts.symbol.topLeft(), SymbolIcons::tinted(symbolName(row), parts.symbol.size(),
                                                                   ratio, symbolColor(row, palette)));
    paintNames(painter, palette, parts, row);
    // partsOf makes the same isTerminal test when it widens the reason. If the two differed, a
    // long reason would be drawn across the progress.
    if (!isTerminal(row.state))
        paintProgress(painter, palette, parts.progress, row);
    paintState(painter, palette, parts.state, row);
    if (!parts.explain.isEmpty())
        painter.drawPixmap(parts.explain.topLeft(),
                           SymbolIcons::tinted(QStringLiteral("sparkles"), parts.explain.size(), ratio,
                                               palette.color(QPalette::Link)));
}

// The file's name, where it goes, and why the row is where it is (its reason, on one line cut at its end;
// the tooltip has it whole), top down.
void QueueRowDelegate::paintNames(QPainter &painter, const QPalette &palette, const Parts &parts,
                                  const QueueRow &row) const
{
    const QRect &area = parts.names;
    const QFont body = PromptParts::font(TextStyle::body);
    const QFont caption = PromptParts::font(TextStyle::caption);
    const QFontMetrics bodyMetrics(body);
    const QFontMetrics captionMetrics(caption);
    const int width = area.width();
    // The first two lines are read below without a check, so shownLines has to return at least the
    // name and the destination.
    const QStringList lines = QueueRowText::shownLines(row);
    int y = area.top();
    painter.setFont(body);
    painter.setPen(palette.color(QPalette::Text));
    painter.drawText(QRect(area.left(), y, width, bodyMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     bodyMetrics.elidedText(lines[0], Qt::ElideRight, width));
    y += bodyMetrics.height() + lineSpacing;
    painter.setFont(caption);
    painter.setPen(tertiaryColor(palette));
    // Cut in the middle, so that both the start and the end of the destination stay readable.
    painter.drawText(QRect(area.left(), y, width, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     captionMetrics.elidedText(lines[1], Qt::ElideMiddle, width));
    y += captionMetrics.height() + lineSpacing;
    // The sentence while the row awaits confirmation, and the reason, which may run wider.
    painter.setPen(PromptParts::secondaryColor(palette));
    for (qsizetype line = 2; line < lines.size(); ++line) {
        // Counts on the reason being the last line when there is one. The second test is needed
        // because the confirmation sentence is last in a row without a reason, and it must keep to
        // the names' width, clear of the progress.
        const bool reason = line == lines.size() - 1 && QueueRowText::reason(row).has_value();
        const int lineWidth = reason ? parts.reasonWidth : width;
        painter.drawText(QRect(area.left(), y, lineWidth, captionMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         captionMetrics.elidedText(lines[line], Qt::ElideRight, lineWidth));
        y += captionMetrics.height() + lineSpacing;
    }
}

// The bar of a row whose size is known, else the spinner of one on its way.
void QueueRowDelegate::paintProgress(QPainter &painter, const QPalette &palette, const QRect &area,
                                     const QueueRow &row) const
{
    // A known total gives a fraction even before any byte is confirmed; the empty track is then
    // drawn alone.
    if (const auto fraction = row.fraction()) {
        const QRectF track(area.left(), area.center().y() - barHeight / 2.0 + 0.5, area.width(), barHeight);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.color(QPalette::Midlight));
        painter.drawRoundedRect(track, barHeight / 2.0, barHeight / 2.0);
        if (*fraction > 0) {
            QRectF filled = track;
            // A fill narrower than the bar is high would lose its round ends. On the 120 wide
            // track, 1% would be 1.2 wide and is drawn 6 wide, as is everything up to 5%.
            filled.setWidth(std::max(static_cast<qreal>(barHeight), track.width() * *fraction));
            painter.setBrush(palette.color(QPalette::Highlight));
            painter.drawRoundedRect(filled, barHeight / 2.0, barHeight / 2.0);
        }
    } else if (queueGroupOf(row.state) == QueueGroup::active) {
        // Only a row on its way turns a spinner; one that waits or needs the user shows no progress.
        const QRectF spinner(area.right() + 1 - spinnerSide, area.center().y() - spinnerSide / 2.0,
                             spinnerSide, spinnerSide);
        // The step comes from the clock and not from a counter, so the spinners turn together and
        // a repaint is enough to move them on.
        BusyIndicator::paintSpokes(painter, spinner, PromptParts::secondaryColor(palette),
                                   BusyIndicator::stepAt(QDateTime::currentMSecsSinceEpoch()));
        // Only ever set here: a later row without a spinner leaves it standing, so one pass over
        // many rows reports a spinner in any of them. It is mutable because painting is const.
        drewSpinner_ = true;
    }
}

// The state, and the bytes under it, against the trailing edge.
void QueueRowDelegate::paintState(QPainter &painter, const QPalette &palette, const QRect &area,
                                  const QueueRow &row) const
{
    const QFont caption = PromptParts::font(TextStyle::caption);
    const QFontMetrics captionMetrics(caption);
    const QString bytesText = QueueRowText::panelBytes(row);
    // One caption line, or two with the spacing between them, centred as a block: with a caption
    // height of 13 that is 13 or 28. The 1 added to the top makes up for center() rounding down in
    // an area of even height.
    const int stateHeight =
        captionMetrics.height() * (bytesText.isEmpty() ? 1 : 2) + (bytesText.isEmpty() ? 0 : lineSpacing);
    const int stateTop = area.center().y() - stateHeight / 2 + 1;
    painter.setFont(caption);
    painter.setPen(PromptParts::secondaryColor(palette));
    painter.drawText(QRect(area.left(), stateTop, area.width(), captionMetrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter,
                     captionMetrics.elidedText(row.stateText(), Qt::ElideRight, area.width()));
    // Cut at its start, unlike the state above it, so the end of the byte text stays in view.
    if (!bytesText.isEmpty())
        painter.drawText(QRect(area.left(), stateTop + captionMetrics.height() + lineSpacing, area.width(),
                               captionMetrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter,
                         captionMetrics.elidedText(bytesText, Qt::ElideLeft, area.width()));
}

bool QueueRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                 const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const auto *sections = qobject_cast<const QueueSections *>(index.model());
    const QueueRow *row = sections ? sections->queueRow(index) : nullptr;
    // Headers, and help events other than tooltips, are left to the base class.
    if (!event || !row || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // An empty rectangle contains no point, so a row without the button goes on to the tooltip of
    // its reason.
    if (explainRect(option.rect, *row).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), tr("Explain this failure with the model on this computer"),
                           view);
        return true;
    }
    // Anywhere else on the row: its reason whole.
    const QString tip = QueueRowText::toolTip(*row);
    // Without this, the tip of the row the pointer came from could stay up over a row that has
    // nothing to tell. The row's rectangle passed below makes Qt take the tip away once the
    // pointer leaves it.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, view, option.rect);
    return true;
}

} // namespace corvane
