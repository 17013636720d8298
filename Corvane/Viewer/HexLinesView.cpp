/*
 * Turns the lines of a hex dump into list rows. The model keeps its own copy of the lines and
 * answers each column under a separate role; the delegate asks for those roles both to measure a
 * row and to paint it. Both steps rely on the same font, gap and padding, so a change to the
 * layout in one has to be made in the other. The view joins the two and sets the font they work
 * with.
 */
#include "Corvane/Viewer/HexLinesView.h"

#include "Corvane/Widgets/PromptParts.h"

#include <QApplication>
#include <QPainter>

namespace corvane {

namespace {

// The length is passed along, so a zero byte does not end the text early; each byte becomes one
// character.
QString fromLatin(const std::string &text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Scales the alpha the secondary colour already has: 0.5 would become 0.35.
QColor faint(const QPalette &palette)
{
    QColor color = PromptParts::secondaryColor(palette);
    color.setAlphaF(color.alphaF() * 0.7);
    return color;
}

} // namespace

void HexLinesModel::show(const std::vector<HexDump::Line> &lines)
{
    // The reset brackets the swap, so views drop their indexes and selection instead of applying
    // old rows to new lines.
    beginResetModel();
    lines_ = {};
    lines_ = lines;
    endResetModel();
}

QString HexLinesModel::offsetText(std::int64_t offset)
{
    // The width is a minimum: 255 gives 000000ff, while 4294967296 gives the nine digits
    // 100000000.
    return QString::asprintf("%08llx", static_cast<unsigned long long>(offset));
}

int HexLinesModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a row has no children.
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant HexLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(lines_.size()))
        return {};
    const HexDump::Line &line = lines_[static_cast<std::size_t>(index.row())];
    switch (role) {
    // The drawn gap of 12 becomes 12 / 4 = 3 spaces in plain text.
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // The hex column ends in padding of its own; the gaps are those drawn.
        return offsetText(line.offset) + QString(HexLinesDelegate::columnGap / 4, u' ') +
               fromLatin(line.hex) + QString(HexLinesDelegate::columnGap / 4, u' ') + fromLatin(line.text);
    case offsetRole:
        return offsetText(line.offset);
    case hexRole:
        return fromLatin(line.hex);
    case textRole:
        return fromLatin(line.text);
    default:
        return {};
    }
}

HexLinesDelegate::HexLinesDelegate(QObject *parent)
    : PaddedRowDelegate(QMargins(sidePadding, 0, sidePadding, 0), parent)
{}

void HexLinesDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    paintBackground(painter, option, index);
    const bool selected = isSelected(option);
    const QPalette &palette = option.palette;
    const QColor primary = primaryColor(option);
    const QColor secondary = selected ? primary : PromptParts::secondaryColor(palette);
    const QColor offsetColor = selected ? primary : faint(palette);

    painter->save();
    painter->setFont(option.font);
    const QFontMetrics metrics(option.font);
    QRect area = contentRect(option);
    // Each call moves the left edge past its text and the gap, so the order of the calls is the
    // order of the columns. A text 56 wide that starts at 4 puts the next one at 4 + 56 + 12 = 72.
    const auto drawColumn = [&](const QString &text, const QColor &color) {
        painter->setPen(color);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        area.setLeft(area.left() + metrics.horizontalAdvance(text) + columnGap);
    };
    drawColumn(index.data(HexLinesModel::offsetRole).toString(), offsetColor);
    drawColumn(index.data(HexLinesModel::hexRole).toString(), primary);
    drawColumn(index.data(HexLinesModel::textRole).toString(), secondary);
    painter->restore();
}

QSize HexLinesDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QFontMetrics metrics(option.font);
    // Three columns have two gaps: widths of 56, 340 and 112 give 508 + 24 + 8 = 540.
    const int width = metrics.horizontalAdvance(index.data(HexLinesModel::offsetRole).toString()) +
                      metrics.horizontalAdvance(index.data(HexLinesModel::hexRole).toString()) +
                      metrics.horizontalAdvance(index.data(HexLinesModel::textRole).toString()) +
                      2 * columnGap + padding().left() + padding().right();
    return {width, metrics.height() + padding().top() + padding().bottom()};
}

HexLinesView::HexLinesView(QWidget *parent) : QListView(parent), lines_(new HexLinesModel(this))
{
    setFont(PromptParts::monospacedFont(PromptParts::TextStyle::callout));
    // The list takes its measure from one row, so the delegate's height must not depend on a row's
    // content; it comes from the font and padding alone.
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    // A view does not own its delegate; the parent given here deletes it.
    setItemDelegate(new HexLinesDelegate(this));
    setModel(lines_);
}

} // namespace corvane
