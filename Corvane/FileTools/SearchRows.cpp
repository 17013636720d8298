/*
 * Keeps the files found as ready-made texts and icons, and draws each one as a padded line. The
 * whole result list goes to follow, which turns each find into a Row and tells the view whether
 * rows were added or everything was replaced. Painting drives the slower work: asking data for the
 * decoration may start fetchIcon, whose answer arrives later, replaces that row's icon and signals
 * the one row for redrawing. An answer is matched by row number and path, so one that comes after
 * the row has changed hands is dropped.
 */
#include "Corvane/FileTools/SearchRows.h"

#include "Corvane/Threads/Background.h"
#include "Corvane/Widgets/FileIcon.h"
#include "Corvane/Widgets/IconTheme.h"
#include "Corvane/Widgets/PromptParts.h"
#include "TransferCore/Listing/ByteCountText.h"

#include <QApplication>
#include <QLocale>
#include <QPainter>

namespace corvane {

namespace {

constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 4;
constexpr int partGap = 8;

// The desktop's sans fonts draw digits of one width by default, so sizes line up down the list (this Qt
// cannot ask a font for its tabular figures).
QFont sizeFont()
{
    return PromptParts::font(PromptParts::TextStyle::caption);
}

} // namespace

QString SearchRowsModel::sizeText(const std::optional<std::int64_t> &size)
{
    // Only an absent size gives the dash; a size of 0 is a known value and is written as a byte
    // count.
    if (!size)
        return QStringLiteral("—");
    return QString::fromStdString(byteCountText(*size, QLocale().decimalPoint().toStdString()));
}

void SearchRowsModel::follow(const std::vector<TreeWalk::Found> &results, bool local)
{
    // The size text and the icon are settled here, once per row, so painting only reads them back.
    const auto made = [](const TreeWalk::Found &found) {
        const QString name = QString::fromStdString(found.entry.name);
        return Row{QString::fromStdString(found.relativePath), QString::fromStdString(found.path),
                   sizeText(found.entry.size), FileIcon::placeholder(found.entry.kind, name)};
    };
    // Results only grow during a search: the rows already shown stay when the list still starts with them.
    const bool grows =
        local == local_ && results.size() >= rows_.size() &&
        (rows_.empty() || QString::fromStdString(results[rows_.size() - 1].path) == rows_.back().path);
    // Only the last shown path is compared, which is enough for a list that grows at its end. With
    // 3 rows shown and 5 results, the third result must have the third row's path; then results 3
    // and 4, counted from 0, are added. Equal lengths leave nothing to tell the view.
    if (grows && results.size() == rows_.size())
        return;
    if (grows) {
        const int first = static_cast<int>(rows_.size());
        // Qt takes the last row inclusively, hence the minus one.
        beginInsertRows({}, first, static_cast<int>(results.size()) - 1);
        for (std::size_t index = rows_.size(); index < results.size(); ++index)
            rows_.push_back(made(results[index]));
        endInsertRows();
        return;
    }
    beginResetModel();
    // Changed inside the reset, so the view never reads old rows under the new setting.
    local_ = local;
    rows_.clear();
    rows_.reserve(results.size());
    for (const auto &found : results)
        rows_.push_back(made(found));
    endResetModel();
}

int SearchRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SearchRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row &row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.relativePath;
    case Qt::DecorationRole:
        // The generic icon is still returned this time; the fetched one shows after a later
        // dataChanged.
        if (local_ && !asked_.contains(row.path))
            fetchIcon(index.row());
        return row.icon;
    case Qt::ToolTipRole:
    case pathRole:
        return row.path;
    case sizeRole:
        return row.size;
    case Qt::AccessibleTextRole:
        return row.relativePath + QStringLiteral(", ") + row.size;
    default:
        return {};
    }
}

void SearchRowsModel::fetchIcon(int row) const
{
    const QString path = rows_[static_cast<std::size_t>(row)].path;
    // Marked before the lookup starts, so that repeated painting does not start a second one for
    // the same path.
    asked_.insert(path);
    auto *self = const_cast<SearchRowsModel *>(this);
    runInBackground(
        self, [path](std::stop_token) { return FileIcon::localIconNames(path); },
        [self, row, path](const Outcome<std::optional<QStringList>> &names) {
            // A reset may have shortened the list or put another file in this row. A failed
            // lookup, or one without names, leaves the generic icon in place.
            if (!names.succeeded() || !names.value() || row >= self->rowCount() ||
                self->rows_[static_cast<std::size_t>(row)].path != path)
                return;
            // Files with the same list of names share one cached icon, so the theme is searched
            // once per list.
            const QString key = names.value()->join(QLatin1Char('\n'));
            auto themed = self->themed_.find(key);
            if (themed == self->themed_.end())
                themed = self->themed_.insert(key, IconTheme::firstOf(*names.value()));
            self->rows_[static_cast<std::size_t>(row)].icon = *themed;
            const QModelIndex changed = self->index(row);
            emit self->dataChanged(changed, changed, {Qt::DecorationRole});
        });
}

SearchRowDelegate::SearchRowDelegate(QObject *parent)
    : PaddedRowDelegate(QMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding),
                        parent)
{}

QSize SearchRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The tallest of the path's line, the size's line and the icon sets the height, so none is cut
    // off.
    return paddedSize(
        option, std::max({QFontMetrics(option.font).height(), QFontMetrics(sizeFont()).height(), iconSide}));
}

void SearchRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    paintBackground(painter, option, index);
    const bool selected = isSelected(option);
    const QPalette &palette = option.palette;
    const QColor primary = primaryColor(option);
    const QRect area = contentRect(option);

    painter->save();
    const QRect iconRect(area.left(), area.top() + (area.height() - iconSide) / 2, iconSide, iconSide);
    index.data(Qt::DecorationRole).value<QIcon>().paint(painter, iconRect);

    const QFont captionFont = sizeFont();
    const QFontMetrics captionMetrics(captionFont);
    const QString size = index.data(SearchRowsModel::sizeRole).toString();
    const int sizeWidth = captionMetrics.horizontalAdvance(size) + 1;
    // QRect's right edge is its last pixel, hence the ones added here and below. For an area from
    // 8 to 607 and a size 41 wide, the size takes 567 to 607, the icon 8 to 23 and the path 32 to
    // 558, leaving 8 pixels on either side of the path.
    const QRect sizeRect(area.right() - sizeWidth + 1, area.top(), sizeWidth, area.height());
    const int pathLeft = iconRect.right() + 1 + partGap;
    const QRect pathRect(pathLeft, area.top(), sizeRect.left() - partGap - pathLeft, area.height());

    painter->setFont(option.font);
    painter->setPen(primary);
    painter->drawText(
        pathRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(option.font)
            .elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, pathRect.width()));
    painter->setFont(captionFont);
    painter->setPen(selected ? primary : PromptParts::secondaryColor(palette));
    painter->drawText(sizeRect, Qt::AlignRight | Qt::AlignVCenter, size);
    painter->restore();
}

} // namespace corvane
