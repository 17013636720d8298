#pragma once

// The list model of the transfer items: one row per item, in one list keyed by item id, each queue's rows
// together (a segment, in the order the queues were made), fed only by the queues' events (TransferQueues.h).
// An event changes its one row in place and emits dataChanged with the roles whose values changed (an equal
// value is silent); new rows come from EntriesAdded, at the end of their queue's segment. A job too long for
// its queue to tell whole, and refreshRows, have the rows read from the queues: the rows a refresh appends
// arrive a thousand per turn of the event loop, and while it lays them out, rows an event adds are left to
// a refresh that follows (see Layout). The model keeps of every row its slot only (QueueSlots.h); the page
// window (QueuePageWindow.h) keeps the rows on screen whole.
//
// The model also holds the other owners of the queues, which callers reach through it: the queues by route
// (TransferQueues.h), new work and what became of it (QueueJobs.h), and the restore of stored work
// (QueueRestore.h).
//
// GUI thread only; what blocks runs through runInBackground and comes back as a value.

#include "Corvane/Queue/QueueCounts.h"
#include "Corvane/Queue/QueueJobs.h"
#include "Corvane/Queue/QueuePageWindow.h"
#include "Corvane/Queue/QueueRestore.h"
#include "Corvane/Queue/QueueRow.h"
#include "Corvane/Queue/QueueSlots.h"
#include "Corvane/Queue/QueueTerms.h"
#include "Corvane/Queue/TransferQueues.h"
#include "TransferCore/IdPositions.h"
#include "TransferCore/Queue/TransferQueue.h"
#include "TransferCore/Uuid.h"

#include <QAbstractListModel>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace corvane {

class InteractionCenter;
class StateStore;

class QueueModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        idRole = Qt::UserRole + 1,
        sourcePathRole,
        targetPathRole,
        jobIDRole,
        operationRole,
        stateRole,
        bytesConfirmedRole,
        totalBytesRole,
        verificationRole,
        detailRole,
        fractionRole,
    };

    static constexpr std::size_t pageSize = QueuePageWindow::pageSize;
    static constexpr std::size_t pagesKept = QueuePageWindow::pagesKept;
    static constexpr std::size_t rowsToldKept = QueuePageWindow::rowsToldKept;

    // Makes the first queue (this machine to this machine). `isNetworkAvailable` is called from the queues'
    // threads.
    QueueModel(std::shared_ptr<StateStore> store, InteractionCenter *interactions,
               TransferQueues::NetworkProbe isNetworkAvailable, QObject *parent = nullptr);
    // Closes the queues before the rows go, so that no event reaches a model being destroyed.
    ~QueueModel() override;

    TransferQueues &transferQueues() const { return *queues_; }
    QueueJobs &jobs() const { return *jobs_; }
    QueueRestore &restore() const { return *restore_; }

    // Rebuilds the rows from every queue's entries (read in the background); `done` runs once the rows are
    // laid out (rowsLaidOut). A later refresh takes over the rows an earlier one has still to append.
    void refreshRows(std::function<void()> done = {});
    // Whether a refresh is laying the rows out (reading, or appending what it read).
    bool laysOutRows() const { return layout_ != Layout::shown; }

    // The rows whole in memory, in row order (every row of a short queue).
    std::vector<QueueRow> rows() const;
    // The row whole, or null when it is not in memory (or unknown).
    const QueueRow *row(const Uuid &id) const;
    // The row at `index` whole; null when it is not in memory (its page is then read) or out of range.
    const QueueRow *rowAt(int index) const;
    // The row at `index` whole, or null when it is not in memory (nothing is read) or out of range.
    const QueueRow *wholeRowAt(int index) const;
    // The id and the state of the row at `index`, whole or not; none out of range.
    std::optional<Uuid> idAt(int index) const;
    std::optional<TransferState> stateAt(int index) const;
    // What the model keeps of the row at `index`, whole or not: its id, state and bytes. Only in range.
    QueueRow keptAt(int index) const;
    // Sets what the model knows now of the row `row` copies (state, bytes, verification, detail); false when
    // the model has no row of that id.
    bool bringUpToDate(QueueRow &row) const;

    // Each job's state, as its last event told it.
    const std::unordered_map<Uuid, TransferState> &jobStates() const { return jobStates_; }
    const std::optional<QString> &notice() const { return notice_; }
    void setNotice(std::optional<QString> notice);
    void clearNotice() { setNotice(std::nullopt); }

    // Rows that failed or need attention; rows under way (see QueueCounts.h). Kept per state change.
    std::int64_t attentionCount() const { return counts_.attention; }
    std::int64_t activeCount() const { return counts_.active; }
    const QueueCounts &counts() const { return counts_; }
    // The number of rows in `state`.
    std::int64_t rowsIn(TransferState state) const;
    // Bytes confirmed over total bytes of the unfinished rows; none without such rows, when one has no size,
    // or when the total is below one byte. Sums saturate; the fraction is not clamped.
    std::optional<double> unfinishedProgress() const;

    // Applies one event of `queue`'s stream on the GUI thread, as each re-posted event does. Public so that
    // a benchmark can feed the model at the GUI thread's own pace.
    void handleEvent(TransferQueue *queue, const QueueEvent &event);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void noticeChanged();
    void jobStatesChanged();
    void countsChanged(const corvane::QueueCounts &counts);
    // The rows of every refresh asked so far are in place.
    void rowsLaidOut();

private:
    // Where the rows stand against the queues. `shown`: every row read is shown, and events add rows as
    // they come. `layingOut`: a refresh reads the queues or appends what it read. `outdated`: laying out,
    // and an event added rows meanwhile that the read may have missed, so another refresh follows.
    enum class Layout { shown, layingOut, outdated };
    struct RefreshRead {
        QueueSlots rows;                   // none shown yet
        QueuePageWindow::WholePages whole; // the first pagesKept pages
        QueueSegments segments;
    };

    void assignRows(RefreshRead read);
    void appendArrivingRows(std::uint64_t refresh);
    void addRows(TransferQueue *queue, const queueevent::EntriesAdded &added);
    // Inserts `rows` at `at` (at most the number of rows), keeping them whole where their pages are kept.
    void insertRows(std::size_t at, std::vector<QueueRow> rows);
    // Changes the item's row as the entry says; gives its state before, or none when it has no row yet.
    std::optional<TransferState> applyEntry(const QueueEntry &entry);
    void changeRow(std::size_t index, const std::function<void(QueueRow &)> &change);
    // The row of the item, or none.
    std::optional<std::size_t> rowOf(const Uuid &itemID) const;
    // Stores the counts and tells of them when they differ.
    void setCounts(QueueCounts counts);

    std::unique_ptr<TransferQueues> queues_;
    // Every row's slot; those of a refresh's rows still to append follow the rows shown.
    QueueSlots slots_;
    // The row of each id shown, through the ids in slots_ (no id held twice).
    IdPositions rowByID_;
    QueueSegments segments_;
    QueuePageWindow window_;
    Layout layout_ = Layout::shown;
    // The newest refresh asked: a read asked before it is dropped, as it has nothing newer to show.
    std::uint64_t refresh_ = 0;
    // Entries of items that have no row yet, applied when a refresh makes their rows.
    std::unordered_map<Uuid, QueueEntry> unseen_;
    std::unordered_map<Uuid, TransferState> jobStates_;
    std::optional<QString> notice_;
    QueueCounts counts_;
    std::unique_ptr<QueueJobs> jobs_;
    std::unique_ptr<QueueRestore> restore_;
};

} // namespace corvane
