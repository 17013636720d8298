#pragma once

// The queue's rows as the queue panel lists them: four sections by what a row needs from the user, each a
// header row followed by its rows in the queue model's order. A section without rows has no header either.
//
//   attention  "Needs attention"  needsAttention, failed
//   active     "Active"           queued, preparing, transferring, verifying, finalizing, removingSource,
//                                 removingTarget, cancelling
//   waiting    "Waiting"          paused, waitingForNetwork, retryScheduled
//   done       "Finished"         completed, cancelled
//
// The model follows the queue model's signals: a change of a row's state that changes its section moves
// that one row (and brings or takes its section's header), found by binary search in the section's list of
// queue rows; every other change is passed on as it came, with its roles. Rows appended by a refresh join the
// ends of their sections; anything else the queue model does (a reset) regroups every row. Nothing is
// rescanned on a progress event. GUI thread only.

#include "Corvane/Queue/QueueModel.h"

#include <QAbstractListModel>

#include <array>
#include <cstdint>
#include <vector>

namespace corvane {

// A byte, as every queue row keeps one (groupOf_).
enum class QueueGroup : std::uint8_t { attention, active, waiting, done };

inline constexpr std::array<QueueGroup, 4> allQueueGroups{QueueGroup::attention, QueueGroup::active,
                                                          QueueGroup::waiting, QueueGroup::done};

// The section of a row in `state`. Pure.
QueueGroup queueGroupOf(TransferState state);
// The section's title in the user's language.
QString queueGroupTitle(QueueGroup group);

class QueueSections final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // Whether the row is a section's header.
        isHeaderRole = QueueModel::fractionRole + 100,
        // The row's section (QueueGroup as int).
        groupRole,
        // A header's number of rows.
        sectionCountRole,
        // A row's lines as the panel draws them, joined by line breaks (QueueRowText::shownLines).
        shownTextRole,
    };

    // `queue` must outlive the model.
    explicit QueueSections(QueueModel &queue, QObject *parent = nullptr);

    QueueModel &queue() const { return queue_; }
    // The queue model's row shown at `row`, or -1 for a header.
    int sourceRow(int row) const;
    // Whether asking for a row that is not whole reads its page. The list measures every row at each of its
    // layouts, so measuring must not: a long queue's pages read for sizes push out the pages of the rows on
    // screen, whose reads lay the list out again, without end.
    enum class PageRead { ask, none };
    // The queue row shown at `index`, or null for a header. A row not whole in the queue model yet is given
    // as the model keeps it (id, state, bytes; no paths) until its page is read (asked for unless `read` is
    // none); that pointer holds only until the next call.
    const QueueRow *queueRow(const QModelIndex &index, PageRead read = PageRead::ask) const;
    // Where the queue model's row `sourceRow` is shown.
    int rowOf(int sourceRow) const;
    // The number of rows in a section.
    std::int64_t count(QueueGroup group) const
    {
        return static_cast<std::int64_t>(members_[slot(group)].size());
    }

    int rowCount(const QModelIndex &parent = {}) const override;
    // Headers: the title (display), the section and its count; rows: the queue model's roles, as accessible
    // text the row's label (QueueRowText::accessibleLabel), as tooltip its reason whole, and its shown
    // lines. A row not whole yet answers as the panel draws it meanwhile: its state, without names.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    static std::size_t slot(QueueGroup group) { return static_cast<std::size_t>(group); }
    // The row of the section's header, or where it would go while the section is empty.
    int headerRow(QueueGroup group) const;
    void regroup();
    void sourceChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);
    void sourceInserted(const QModelIndex &parent, int first, int last);
    void move(int sourceRow, QueueGroup from, QueueGroup to);
    void countChanged(QueueGroup group);

    QueueModel &queue_;
    // Each section's queue rows, ascending.
    std::array<std::vector<int>, 4> members_;
    // The section of each queue row.
    std::vector<QueueGroup> groupOf_;
    mutable QueueRow placeholder_;
};

} // namespace corvane
