/*
 * Holds the rows of a checksum list and paints them in one of two layouts, chosen by a flag in the
 * model. Either fill function replaces the whole list and sets the flag inside one model reset, so
 * the rows and their layout change together. The delegate takes texts and tone through the data
 * roles and asks the model directly only which layout applies. Measuring and painting both consult
 * that flag, so a change to one layout has to be made in both places.
 */
#include "Corvane/FileTools/ChecksumRows.h"

#include "Corvane/Widgets/PromptParts.h"

#include <QApplication>
#include <QPainter>

namespace corvane {

namespace {

constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 5;
constexpr int lineGap = 1;
constexpr int partGap = 8;

// The cast gives null for an invalid index and for an index of another model, such as a proxy. The
// answer is then false, which selects the two-line layout.
bool showsVerification(const QModelIndex &index)
{
    const auto *model = qobject_cast<const ChecksumRowsModel *>(index.model());
    return model && model->showsVerifications();
}

} // namespace

void ChecksumRowsModel::showLines(const std::vector<FileDigest::Line> &lines)
{
    // The flag changes inside the reset because the row height depends on it, and a view lays its
    // rows out afresh after a reset.
    beginResetModel();
    showsVerifications_ = false;
    rows_.clear();
    // The tone is left out here, so each row keeps the default, secondary.
    for (const auto &line : lines)
        rows_.push_back({QString::fromStdString(line.relativePath), QString::fromStdString(line.digest)});
    endResetModel();
}

void ChecksumRowsModel::showVerifications(const std::vector<FileDigest::Verification> &verifications)
{
    beginResetModel();
    showsVerifications_ = true;
    rows_.clear();
    for (const auto &each : verifications)
        rows_.push_back({QString::fromStdString(each.relativePath), outcomeText(each.outcome),
                         outcomeTone(each.outcome)});
    endResetModel();
}

int ChecksumRowsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent, which is itself a row, must report 0.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ChecksumRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row &row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.path;
    case Qt::ToolTipRole:
        // The tooltip carries the whole path, which the painted row may have shortened.
        return showsVerifications_ ? row.path + QStringLiteral("\n") + row.detail : row.path;
    case detailRole:
        return row.detail;
    case toneRole:
        // Passed as an int because paint() reads it with toInt() and casts it back.
        return static_cast<int>(row.tone);
    case Qt::AccessibleTextRole:
        return row.path + QStringLiteral(", ") + row.detail;
    default:
        return {};
    }
}

QString ChecksumRowsModel::outcomeText(const FileDigest::Outcome &outcome)
{
    using Kind = FileDigest::Outcome::Kind;
    // There is no default label, so a compiler can point out a kind added later. Unchecked leaves
    // the switch and shares the final return.
    switch (outcome.kind) {
    case Kind::differed:
        return tr("differs");
    case Kind::unreadable:
        return tr("unreadable — %1").arg(QString::fromStdString(outcome.reason));
    case Kind::matched:
        return tr("matches");
    case Kind::missing:
        return tr("missing");
    case Kind::unchecked:
        break;
    }
    return tr("not checked");
}

ChecksumRowsModel::Tone ChecksumRowsModel::outcomeTone(const FileDigest::Outcome &outcome)
{
    using Kind = FileDigest::Outcome::Kind;
    // Unreadable gets the same tone as unchecked, so only the text tells those two apart.
    switch (outcome.kind) {
    case Kind::matched:
        return Tone::success;
    case Kind::differed:
    case Kind::missing:
        return Tone::warning;
    case Kind::unreadable:
    case Kind::unchecked:
        break;
    }
    return Tone::secondary;
}

QColor ChecksumRowDelegate::toneColor(ChecksumRowsModel::Tone tone, const QPalette &palette)
{
    // Secondary is the one tone that follows the palette; the other two are fixed colours.
    switch (tone) {
    case ChecksumRowsModel::Tone::success:
        return PromptParts::successColor;
    case ChecksumRowsModel::Tone::warning:
        return PromptParts::warningColor;
    case ChecksumRowsModel::Tone::secondary:
        break;
    }
    return PromptParts::secondaryColor(palette);
}

ChecksumRowDelegate::ChecksumRowDelegate(QObject *parent)
    : PaddedRowDelegate(QMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding),
                        parent)
{}

QSize ChecksumRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QFontMetrics path(option.font);
    const QFontMetrics caption(PromptParts::font(PromptParts::TextStyle::caption));
    // With a path font 16 high and a caption font 13 high, one line needs 16 and two lines need 16
    // + 1 + 13 = 30, before padding.
    const int height = showsVerification(index) ? std::max(path.height(), caption.height())
                                                : path.height() + lineGap + caption.height();
    return paddedSize(option, height);
}

void ChecksumRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    paintBackground(painter, option, index);
    const bool selected = isSelected(option);
    const QPalette &palette = option.palette;
    const QColor primary = primaryColor(option);
    // A missing value converts to 0, which is Tone::secondary.
    const auto tone = static_cast<ChecksumRowsModel::Tone>(index.data(ChecksumRowsModel::toneRole).toInt());
    const QColor detailColor = selected ? primary : toneColor(tone, palette);
    const QString path = index.data(Qt::DisplayRole).toString();
    const QString detail = index.data(ChecksumRowsModel::detailRole).toString();
    const QRect area = contentRect(option);

    // The view paints its rows with a shared painter, so the font and pen set below must not leak
    // into the next row.
    painter->save();
    const QFontMetrics pathMetrics(option.font);
    if (showsVerification(index)) {
        painter->setFont(PromptParts::font(PromptParts::TextStyle::caption));
        const QFontMetrics captionMetrics = painter->fontMetrics();
        // The outcome gets its own width plus one pixel, but at most half the row. In an area 400
        // wide, a text of 60 gets 61 and leaves the path 400 - 61 - 8 = 331; a text of 300 gets
        // 200 and is elided.
        const int detailWidth = std::min(captionMetrics.horizontalAdvance(detail) + 1, area.width() / 2);
        // QRect::right() is left + width - 1, hence the + 1. With left 0, width 400 and a detail
        // width of 61, the rectangle starts at 399 - 61 + 1 = 339 and ends at 399.
        const QRect detailRect(area.right() - detailWidth + 1, area.top(), detailWidth, area.height());
        const QRect pathRect(area.left(), area.top(), area.width() - detailWidth - partGap, area.height());
        painter->setFont(option.font);
        painter->setPen(primary);
        painter->drawText(pathRect, Qt::AlignLeft | Qt::AlignVCenter,
                          pathMetrics.elidedText(path, Qt::ElideMiddle, pathRect.width()));
        painter->setFont(PromptParts::font(PromptParts::TextStyle::caption));
        painter->setPen(detailColor);
        painter->drawText(detailRect, Qt::AlignRight | Qt::AlignVCenter,
                          captionMetrics.elidedText(detail, Qt::ElideRight, detailRect.width()));
    } else {
        const QFont digestFont = PromptParts::monospacedFont(PromptParts::TextStyle::caption);
        const QFontMetrics digestMetrics(digestFont);
        const QRect pathRect(area.left(), area.top(), area.width(), pathMetrics.height());
        // bottom() is the last pixel row inside the rectangle. For a path at top 0 and 16 high it
        // is 15, so the digest starts at 17 and row 16 stays empty.
        const QRect digestRect(area.left(), pathRect.bottom() + 1 + lineGap, area.width(),
                               digestMetrics.height());
        painter->setFont(option.font);
        painter->setPen(primary);
        painter->drawText(pathRect, Qt::AlignLeft | Qt::AlignVCenter,
                          pathMetrics.elidedText(path, Qt::ElideMiddle, pathRect.width()));
        painter->setFont(digestFont);
        painter->setPen(selected ? primary : PromptParts::secondaryColor(palette));
        painter->drawText(digestRect, Qt::AlignLeft | Qt::AlignVCenter,
                          digestMetrics.elidedText(detail, Qt::ElideRight, digestRect.width()));
    }
    painter->restore();
}

} // namespace corvane
