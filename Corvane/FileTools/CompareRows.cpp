/*
 * Turns the rows of a file comparison into a list that a view can show, and paints each one in
 * four columns. The model holds its own copy of the rows and answers one role per piece of a row,
 * so the delegate reads everything through the index and doesn't need the comparison itself.
 * show() swaps the whole set at once. Marker, spoken text and colour each follow from the row's
 * change, with the unchanged case handled after the switch.
 */
#include "Corvane/FileTools/CompareRows.h"

#include "Corvane/Widgets/PromptParts.h"

#include <QApplication>
#include <QPainter>

namespace corvane {

namespace {

using Change = FileComparison::Row::Change;

const QColor removedColor{255, 59, 48};
constexpr double rowFillOpacity = 0.12;
constexpr int verticalPadding = 1;

QString numberText(const std::optional<int> &number)
{
    return number ? QString::number(*number) : QString();
}

} // namespace

void CompareRowsModel::show(const std::vector<FileComparison::Row> &rows)
{
    // The copy has to sit between the two reset calls: attached views then drop their selection
    // and indexes before the old rows go away.
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

int CompareRowsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QString CompareRowsModel::marker(Change change)
{
    switch (change) {
    case Change::removed:
        return QString(QChar(0x2212));
    case Change::added:
        return QStringLiteral("+");
    case Change::same:
        break;
    }
    return QStringLiteral(" ");
}

QString CompareRowsModel::spokenText(const FileComparison::Row &row)
{
    const QString text = QString::fromStdString(row.text);
    switch (row.change) {
    case Change::removed:
        // The text is put in by a single arg() call, so a "%1" inside the compared line stays as
        // it is.
        return tr("only on the left: %1").arg(text);
    case Change::added:
        return tr("only on the right: %1").arg(text);
    case Change::same:
        break;
    }
    return tr("unchanged: %1").arg(text);
}

QVariant CompareRowsModel::data(const QModelIndex &index, int role) const
{
    // Covers an index left over from a longer list; the lookup below does no bounds check of its
    // own.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FileComparison::Row &row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: {
        // An empty line shows as one space, so that the row keeps its height and can be selected.
        const QString text = QString::fromStdString(row.text);
        return text.isEmpty() ? QStringLiteral(" ") : text;
    }
    case Qt::AccessibleTextRole:
        return spokenText(row);
    case changeRole:
        // Travels as an int inside the QVariant; paint() casts it back.
        return static_cast<int>(row.change);
    case leftNumberRole:
        return numberText(row.leftNumber);
    case rightNumberRole:
        return numberText(row.rightNumber);
    case markerRole:
        return marker(row.change);
    case textRole:
        return QString::fromStdString(row.text);
    default:
        return {};
    }
}

QColor CompareRowDelegate::changeColor(Change change, const QPalette &palette)
{
    switch (change) {
    case Change::removed:
        return removedColor;
    case Change::added:
        return PromptParts::successColor;
    case Change::same:
        break;
    }
    return PromptParts::secondaryColor(palette);
}

CompareRowDelegate::CompareRowDelegate(QObject *parent)
    : PaddedRowDelegate(QMargins(gap / 2, verticalPadding, gap / 2, verticalPadding), parent)
{}

QSize CompareRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const QFontMetrics text(PromptParts::monospacedFont(PromptParts::TextStyle::callout));
    // The taller of the two fonts decides, so that neither is cut off.
    return paddedSize(option, std::max(text.height(), option.fontMetrics.height()));
}

void CompareRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const auto change = static_cast<Change>(index.data(CompareRowsModel::changeRole).toInt());
    const bool selected = isSelected(option);
    const QPalette &palette = option.palette;
    // The painter serves other rows too, so font and pen must not leak out of this one.
    painter->save();
    // The highlight replaces the red or green fill, and all columns then use the primary colour.
    if (selected) {
        painter->fillRect(option.rect, palette.color(QPalette::Highlight));
    } else if (change != Change::same) {
        QColor fill = changeColor(change, palette);
        // Alters a copy: the marker below is drawn in the same colour at full strength.
        fill.setAlphaF(rowFillOpacity);
        painter->fillRect(option.rect, fill);
    }

    const QRect area = contentRect(option);
    const QFont numberFont = PromptParts::monospacedFont(PromptParts::TextStyle::callout);
    QColor tertiary = PromptParts::secondaryColor(palette);
    // Scales the alpha instead of setting it, so a translucent secondary colour gets fainter
    // still: 0.5 becomes 0.3.
    tertiary.setAlphaF(tertiary.alphaF() * 0.6);
    const QColor primary = primaryColor(option);

    QRect part(area.left(), area.top(), numberWidth, area.height());
    painter->setFont(numberFont);
    painter->setPen(selected ? primary : tertiary);
    painter->drawText(part, Qt::AlignRight | Qt::AlignTop,
                      index.data(CompareRowsModel::leftNumberRole).toString());
    part.translate(numberWidth + gap, 0);
    painter->drawText(part, Qt::AlignRight | Qt::AlignTop,
                      index.data(CompareRowsModel::rightNumberRole).toString());

    // QRect::right() is the last pixel inside, hence the + 1. With the area at 0 to 599, the
    // numbers start at 0 and 52, the second ends at 95, and the marker runs from 104 to 117.
    part = QRect(part.right() + 1 + gap, area.top(), markerWidth, area.height());
    painter->setPen(selected ? primary : changeColor(change, palette));
    painter->drawText(part, Qt::AlignHCenter | Qt::AlignTop,
                      index.data(CompareRowsModel::markerRole).toString());

    // Takes what is left up to the area's edge: in the same example it starts at 126 and is 599 -
    // 117 - 8 = 474 wide, ending at 599.
    const QRect textRect(part.right() + 1 + gap, area.top(), area.right() - part.right() - gap,
                         area.height());
    painter->setFont(numberFont);
    painter->setPen(primary);
    const QFontMetrics metrics(numberFont);
    painter->drawText(
        textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs,
        metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width()));
    painter->restore();
}

} // namespace corvane
