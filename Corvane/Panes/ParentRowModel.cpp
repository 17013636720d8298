/*
 * Puts one extra row ahead of the rows of a listing model and passes the rest through with the row
 * number shifted. A single flag says whether the extra row is there, and the row count and both
 * row mappings follow from it, so it changes only inside a model reset. Resets, data changes and
 * header changes of the listing are relayed to this model's views, while pane changes can trigger
 * a reset or a repaint of the extra row alone. The extra row's content is made up here and its
 * cursor state is read from the pane's selection.
 */
#include "Corvane/Panes/ParentRowModel.h"

#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Widgets/FileIcon.h"

namespace corvane {

ParentRowModel::ParentRowModel(PaneListingModel &entries, QObject *parent)
    : QAbstractTableModel(parent), entries_(entries), pane_(entries.pane()),
      hasParentRow_(pane_.navigation().canGoUp())
{
    // The flag stays up from the listing's first reset signal to its second, so a pane change
    // arriving in between cannot start a second reset inside this one.
    connect(&entries_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        resetting_ = true;
        beginResetModel();
    });
    connect(&entries_, &QAbstractItemModel::modelReset, this, [this] {
        // Must be read before endResetModel, since views ask for the new row count as soon as that
        // runs.
        hasParentRow_ = pane_.navigation().canGoUp();
        endResetModel();
        resetting_ = false;
    });
    connect(&entries_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &first, const QModelIndex &last, const QList<int> &roles) {
                // Listing rows 2 to 4 are reported as rows 3 to 5 while the parent row is shown.
                emit dataChanged(index(row(first.row()), first.column()),
                                 index(row(last.row()), last.column()), roles);
            });
    connect(&entries_, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    connect(&pane_, &PaneModel::changed, this, [this](PaneModel::Field field) {
        using F = PaneModel::Field;
        // The parent row's cursor state comes from the pane and not from the listing, so no
        // relayed dataChanged would repaint it.
        if (field == F::isOnParentRow || field == F::cursor) {
            if (hasParentRow_)
                emit dataChanged(index(0, 0), index(0, columnCount() - 1));
        } else if (field == F::location || field == F::beforeArchive) {
            paneChanged();
        }
    });
    connect(&pane_.flat(), &PaneFlatView::changed, this, [this](PaneFlatView::Field field) {
        if (field == PaneFlatView::Field::title)
            paneChanged();
    });
}

void ParentRowModel::paneChanged()
{
    // Whether the pane can go up changes with its place, which a listing reset may not follow at once.
    if (resetting_ || pane_.navigation().canGoUp() == hasParentRow_)
        return;
    // A full reset, because every row number moves by one when the parent row comes or goes.
    beginResetModel();
    hasParentRow_ = pane_.navigation().canGoUp();
    endResetModel();
}

int ParentRowModel::rowCount(const QModelIndex &parent) const
{
    // An empty folder still gives one row when the pane can go up. Below a valid index there is
    // nothing, as a table has no children.
    return parent.isValid() ? 0 : entries_.rowCount() + (hasParentRow_ ? 1 : 0);
}

int ParentRowModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : entries_.columnCount();
}

QVariant ParentRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // With a parent row, row 0 maps to -1 and row 3 to listing row 2; without one the numbers are
    // equal.
    const int entryRow = this->entryRow(index.row());
    if (entryRow < 0)
        return parentRowData(index.column(), role);
    if (role == PaneListingModel::isParentRowRole)
        return false;
    return entries_.data(entries_.index(entryRow, index.column()), role);
}

QVariant ParentRowModel::parentRowData(int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return column == PaneListingModel::nameColumn ? QStringLiteral("..") : QString();
    case Qt::DecorationRole:
    case PaneListingModel::fileIconRole:
        return column == PaneListingModel::nameColumn
                   ? QVariant(FileIcon::placeholder(RemoteEntry::Kind::directory, QStringLiteral("..")))
                   : QVariant();
    case Qt::ToolTipRole:
        return QStringLiteral("Double-click or press Enter to go to the enclosing folder");
    case Qt::AccessibleTextRole:
        return QStringLiteral("Enclosing folder");
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case PaneListingModel::isParentRowRole:
        return true;
    // Both roles share one answer, so the parent row is never marked without also being the cursor
    // row.
    case PaneListingModel::isCursorRole:
    case PaneListingModel::isMarkedRole:
        return pane_.selection().isOnParentRow();
    default:
        return {};
    }
}

QVariant ParentRowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return entries_.headerData(section, orientation, role);
}

} // namespace corvane
