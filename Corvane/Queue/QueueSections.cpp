/*
 * Presents the queue model's flat rows as four sections with headers, in a list model of its own.
 * Two tables hold the mapping: members_ has the queue rows of each section in ascending order, and
 * groupOf_ the section of each queue row. Shown positions are not stored but worked out from the
 * section sizes. The queue model's signals drive the changes: appended rows and changes of state
 * edit the tables between the matching begin and end calls, while other changes of structure
 * rebuild both. An edit must leave the two tables in agreement, as lookups go through either.
 */
#include "Corvane/Queue/QueueSections.h"

#include "Corvane/Queue/QueueRowText.h"

#include <QCoreApplication>

#include <algorithm>

namespace corvane {

QueueGroup queueGroupOf(TransferState state)
{
    switch (state) {
    case TransferState::needsAttention:
    case TransferState::failed:
        return QueueGroup::attention;
    case TransferState::queued:
    case TransferState::preparing:
    case TransferState::transferring:
    case TransferState::verifying:
    case TransferState::finalizing:
    case TransferState::removingSource:
    case TransferState::removingTarget:
    case TransferState::cancelling:
        return QueueGroup::active;
    case TransferState::paused:
    case TransferState::waitingForNetwork:
    case TransferState::retryScheduled:
        return QueueGroup::waiting;
    case TransferState::completed:
    case TransferState::cancelled:
        return QueueGroup::done;
    }
    // A value outside the states above still needs a section, because the result is used as an
    // index into members_.
    return QueueGroup::active;
}

QString queueGroupTitle(QueueGroup group)
{
    switch (group) {
    case QueueGroup::attention:
        return QCoreApplication::translate("QueueView", "Needs attention");
    case QueueGroup::active:
        return QCoreApplication::translate("QueueView", "Active");
    case QueueGroup::waiting:
        return QCoreApplication::translate("QueueView", "Waiting");
    case QueueGroup::done:
        return QCoreApplication::translate("QueueView", "Finished");
    }
    return {};
}

QueueSections::QueueSections(QueueModel &queue, QObject *parent) : QAbstractListModel(parent), queue_(queue)
{
    // Whatever else the queue model does to its rows regroups them all, told as a reset from its start, so
    // that nothing reads a row through the old grouping meanwhile.
    const auto begin = [this] { beginResetModel(); };
    const auto end = [this] {
        regroup();
        endResetModel();
    };
    connect(&queue_, &QAbstractItemModel::modelAboutToBeReset, this, begin);
    connect(&queue_, &QAbstractItemModel::modelReset, this, end);
    connect(&queue_, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
    connect(&queue_, &QAbstractItemModel::rowsRemoved, this, end);
    connect(&queue_, &QAbstractItemModel::rowsAboutToBeMoved, this, begin);
    connect(&queue_, &QAbstractItemModel::rowsMoved, this, end);
    connect(&queue_, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
    connect(&queue_, &QAbstractItemModel::layoutChanged, this, end);
    connect(&queue_, &QAbstractItemModel::rowsInserted, this, &QueueSections::sourceInserted);
    connect(&queue_, &QAbstractItemModel::dataChanged, this, &QueueSections::sourceChanged);
    // The queue may hold rows already. No reset is announced, as no view can be attached to a
    // model still being constructed.
    regroup();
}

int QueueSections::headerRow(QueueGroup group) const
{
    // With 2 rows in attention, none in active and 3 in waiting, the header of waiting is at 3,
    // after one header and 2 rows. The empty active section gives 3 as well, because it takes up
    // no row.
    int row = 0;
    for (const QueueGroup earlier : allQueueGroups) {
        if (earlier == group)
            break;
        if (const std::size_t size = members_[slot(earlier)].size(); size > 0)
            row += 1 + static_cast<int>(size);
    }
    return row;
}

int QueueSections::sourceRow(int row) const
{
    // Walks the sections, taking each one's height off `row`. With {4, 9} in attention, active
    // empty and {1, 2, 7} in waiting, row 5 becomes 5 - 3 = 2 after attention, and so is the
    // second member of waiting, queue row 2. A row past the end gives -1, as a header does.
    for (const std::vector<int> &members : members_) {
        if (members.empty())
            continue;
        if (row == 0)
            return -1;
        if (row <= static_cast<int>(members.size()))
            return members[static_cast<std::size_t>(row - 1)];
        row -= 1 + static_cast<int>(members.size());
    }
    return -1;
}

const QueueRow *QueueSections::queueRow(const QModelIndex &index, PageRead read) const
{
    // An index of the queue model itself would also be valid, but its row number means a different
    // row there.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const int source = sourceRow(index.row());
    if (source < 0)
        return nullptr;
    const QueueRow *whole = read == PageRead::ask ? queue_.rowAt(source) : queue_.wholeRowAt(source);
    if (whole)
        return whole;
    // Until its page is read: what the model keeps of every row, without names.
    placeholder_ = queue_.keptAt(source);
    return &placeholder_;
}

int QueueSections::rowOf(int sourceRow) const
{
    // The reverse of sourceRow(), for a queue row that the tables already hold. The binary search
    // relies on the ascending order, and finds the row itself because groupOf_ and members_ agree.
    const QueueGroup group = groupOf_[static_cast<std::size_t>(sourceRow)];
    const std::vector<int> &members = members_[slot(group)];
    const auto found = std::lower_bound(members.begin(), members.end(), sourceRow);
    return headerRow(group) + 1 + static_cast<int>(found - members.begin());
}

int QueueSections::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    int rows = 0;
    for (const std::vector<int> &members : members_)
        if (!members.empty())
            rows += 1 + static_cast<int>(members.size());
    return rows;
}

QVariant QueueSections::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const int source = sourceRow(index.row());
    if (source >= 0) {
        const QueueRow *row = queue_.rowAt(source); // null until its page is read
        switch (role) {
        case isHeaderRole:
            return false;
        case groupRole:
            return static_cast<int>(groupOf_[static_cast<std::size_t>(source)]);
        case Qt::AccessibleTextRole:
            return row ? QueueRowText::accessibleLabel(*row) : QVariant();
        case Qt::DisplayRole:
            return row ? QueueRowText::fileName(*row) : QVariant();
        case Qt::ToolTipRole:
            return row ? QVariant(QueueRowText::toolTip(*row)) : QVariant();
        case shownTextRole:
            return QueueRowText::shownLines(row ? *row : queue_.keptAt(source)).join(QLatin1Char('\n'));
        default:
            // Other roles are the queue model's own, so they are asked with its index and its row
            // number, not with the shown one.
            return queue_.data(queue_.index(source), role);
        }
    }
    // The index is in range and not a queue row, so it is the header of one section. An empty
    // section shares its headerRow() with the next filled one, so only sections with rows are
    // considered.
    QueueGroup group = QueueGroup::done;
    for (const QueueGroup candidate : allQueueGroups)
        if (!members_[slot(candidate)].empty() && headerRow(candidate) == index.row())
            group = candidate;
    switch (role) {
    case isHeaderRole:
        return true;
    case groupRole:
        return static_cast<int>(group);
    case sectionCountRole:
        return QVariant::fromValue<qint64>(count(group));
    case Qt::DisplayRole:
        return queueGroupTitle(group);
    case Qt::AccessibleTextRole:
        return queueGroupTitle(group) + QStringLiteral(", ") + QString::number(count(group));
    default:
        return {};
    }
}

Qt::ItemFlags QueueSections::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void QueueSections::regroup()
{
    // Emits nothing itself: except in the constructor, it runs inside a model reset. Walking the
    // queue upwards leaves every list sorted, as the binary searches need.
    for (std::vector<int> &members : members_)
        members.clear();
    const auto rows = static_cast<std::size_t>(queue_.rowCount());
    groupOf_.resize(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        const QueueGroup group = queueGroupOf(*queue_.stateAt(static_cast<int>(row)));
        groupOf_[row] = group;
        members_[slot(group)].push_back(static_cast<int>(row));
    }
}

void QueueSections::sourceInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    // Only an append leaves the row numbers already in the tables valid.
    if (static_cast<std::size_t>(first) != groupOf_.size()) {
        // Not an append: every row after `first` changes its place.
        beginResetModel();
        regroup();
        endResetModel();
        return;
    }
    // Sorted by section first, so that each section grows by one contiguous run at its end.
    std::array<std::vector<int>, 4> added;
    for (int row = first; row <= last; ++row)
        added[slot(queueGroupOf(*queue_.stateAt(row)))].push_back(row);
    // The new entries start out as attention, the zero value, and get their section below. Until
    // then they are in no list of members_, so they are not shown.
    groupOf_.resize(static_cast<std::size_t>(last) + 1);
    // Section by section, in order, so that each insertion is told where the rows stand at that moment.
    for (const QueueGroup group : allQueueGroups) {
        std::vector<int> &fresh = added[slot(group)];
        if (fresh.empty())
            continue;
        std::vector<int> &members = members_[slot(group)];
        const bool wasEmpty = members.empty();
        const int header = headerRow(group);
        // With the header at 3 and 3 members, 2 fresh rows are inserted at 7 to 8. In an empty
        // section they go in at 3 to 5, the first of these being the new header.
        const int firstNew = wasEmpty ? header : header + 1 + static_cast<int>(members.size());
        const int lastNew = header + static_cast<int>(members.size() + fresh.size());
        beginInsertRows({}, firstNew, lastNew);
        for (const int row : fresh) {
            groupOf_[static_cast<std::size_t>(row)] = group;
            members.push_back(row);
        }
        endInsertRows();
        // A header that has just been inserted is read anew by the views; one already there must
        // be told of its new count.
        if (!wasEmpty)
            countChanged(group);
    }
}

void QueueSections::sourceChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                  const QList<int> &roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    // By Qt's convention an empty list of roles means that anything may have changed.
    const bool stateMayChange = roles.isEmpty() || roles.contains(QueueModel::stateRole);
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        if (static_cast<std::size_t>(row) >= groupOf_.size())
            break;
        if (stateMayChange) {
            const QueueGroup was = groupOf_[static_cast<std::size_t>(row)];
            const QueueGroup now = queueGroupOf(*queue_.stateAt(row));
            if (now != was) {
                // Removing and inserting the row already makes the views read it again, so no
                // dataChanged follows. Rows after it are looked up by rowOf() only once the move
                // is done.
                move(row, was, now);
                continue;
            }
        }
        const QModelIndex shown = index(rowOf(row));
        emit dataChanged(shown, shown, roles);
    }
}

// Done as a removal and then an insertion; `from` and `to` must differ. With {4} in attention and
// {1, 7} in waiting, moving queue row 4 removes shown rows 0 to 1, header included. The header of
// waiting is then at 0, and the row goes in at 2, making {1, 4, 7}.
void QueueSections::move(int sourceRow, QueueGroup from, QueueGroup to)
{
    std::vector<int> &leaving = members_[slot(from)];
    const auto place = std::lower_bound(leaving.begin(), leaving.end(), sourceRow);
    const int header = headerRow(from);
    const int shown = header + 1 + static_cast<int>(place - leaving.begin());
    // The last row of a section takes its header with it.
    const bool lastOne = leaving.size() == 1;
    beginRemoveRows({}, lastOne ? header : shown, shown);
    leaving.erase(place);
    endRemoveRows();
    if (!lastOne)
        countChanged(from);

    std::vector<int> &joining = members_[slot(to)];
    const auto at = std::lower_bound(joining.begin(), joining.end(), sourceRow);
    const bool firstOne = joining.empty();
    // Asked only now, after the removal, which may have shifted this section up.
    const int toHeader = headerRow(to);
    const int toRow = toHeader + 1 + static_cast<int>(at - joining.begin());
    beginInsertRows({}, firstOne ? toHeader : toRow, toRow);
    joining.insert(at, sourceRow);
    // Set before endInsertRows(), since views may ask for the row's section as soon as they hear
    // of it.
    groupOf_[static_cast<std::size_t>(sourceRow)] = to;
    endInsertRows();
    if (!firstOne)
        countChanged(to);
}

void QueueSections::countChanged(QueueGroup group)
{
    // The section must have rows; an empty one has no header, and headerRow() would point at
    // another section's. The callers see to that. Only the two roles that contain the count are
    // named.
    const QModelIndex header = index(headerRow(group));
    emit dataChanged(header, header, {sectionCountRole, Qt::AccessibleTextRole});
}

} // namespace corvane
