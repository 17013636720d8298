/*
 * Presents the items of several transfer queues as one flat Qt list, queue after queue, with
 * segments_ recording how many rows each queue has. Every row keeps a small slot, while window_
 * may also hold it whole; data() answers from the slot when it can. Rows come from refreshRows,
 * which reads the queues in the background and shows new ones in turns, or from addRows, fed by an
 * event. handleEvent passes what the queues tell to the rows and to QueueJobs. Entries that arrive
 * before their row wait in unseen_. Positions in rowByID_, the segments and counts_ have to follow
 * each change of slots_.
 */
#include "Corvane/Queue/QueueModel.h"

#include "Corvane/Queue/QueueJobs.h"
#include "Corvane/Queue/QueueRestore.h"
#include "Corvane/Threads/Background.h"
#include "TransferCore/EnumText.h"
#include "TransferCore/FileTools/SaturatingSum.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace corvane {

namespace {

// A row keeps what events told of its item while the refresh read the queues.
template <class Row> void applyLateEntry(Row &row, const std::unordered_map<Uuid, QueueEntry> &unseen)
{
    // Without an entry kept aside, the row stays as the refresh read it.
    const auto late = unseen.find(row.id);
    if (late == unseen.end())
        return;
    row.state = late->second.state;
    row.bytesConfirmed = late->second.bytesConfirmed;
    // A slot has no verification, detail or attempts, so this part is compiled for whole rows
    // only.
    if constexpr (std::is_same_v<Row, QueueRow>) {
        row.verification = late->second.verification;
        row.detail = late->second.detail;
        row.attempts = late->second.attempts;
    }
}

// No text becomes an invalid QVariant, which a view can tell apart from an empty string.
QVariant optionalText(const std::optional<std::string> &text)
{
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

// The id of each row, as IdPositions reads them.
auto idsOf(const QueueSlots &rowSlots)
{
    // The function holds a reference to the slots, so it must not outlive them. IdPositions gets
    // ids through it, so a position it stores is right only while the slot at that position stays
    // put.
    return [&rowSlots](std::size_t index) -> const Uuid & { return rowSlots[index].id; };
}

void placeRow(IdPositions &rowByID, const QueueSlots &rowSlots, std::size_t index)
{
    rowByID.put(rowSlots[index].id, static_cast<IdPositions::Position>(index), idsOf(rowSlots));
}

// Counts the whole list from scratch, for a reset; insertions and single changes adjust counts_ by
// their own rows instead.
QueueCounts countsOf(const QueueSlots &rowSlots)
{
    std::vector<TransferState> states;
    states.reserve(rowSlots.size());
    for (std::size_t index = 0; index < rowSlots.size(); ++index)
        states.push_back(rowSlots[index].state);
    return countQueueRows(states);
}

// Gives every queue that has no segment one, empty, after the others.
void completeSegments(QueueSegments &segments, const std::vector<QueueRoute> &routes)
{
    for (const QueueRoute &route : routes)
        if (std::ranges::none_of(segments, [&](const auto &segment) { return segment.first == route.queue; }))
            segments.emplace_back(route.queue, 0);
}

} // namespace

// Members are initialised in the order of their declaration, whatever is written here: queues_
// must come before jobs_ and restore_, which dereference it, and it must copy `store` before
// restore_ moves it away.
QueueModel::QueueModel(std::shared_ptr<StateStore> store, InteractionCenter *interactions,
                       TransferQueues::NetworkProbe isNetworkAvailable, QObject *parent)
    : QAbstractListModel(parent),
      queues_(std::make_unique<TransferQueues>(
          store, std::move(isNetworkAvailable), this,
          [this](TransferQueue *queue, const QueueEvent &event) { handleEvent(queue, event); })),
      window_(
          slots_, segments_, [this](const Uuid &id) { return rowOf(id); }, this,
          [this](std::size_t first, std::size_t last) {
              // These are the roles data() takes from the whole row. The slot's own roles are left
              // out, since changeRow tells of them when they change.
              emit dataChanged(index(static_cast<int>(first)), index(static_cast<int>(last)),
                               {Qt::DisplayRole, sourcePathRole, targetPathRole, jobIDRole, operationRole,
                                verificationRole, detailRole});
          }),
      jobs_(std::make_unique<QueueJobs>(*this, *queues_, interactions)),
      restore_(std::make_unique<QueueRestore>(*this, *queues_, *jobs_, std::move(store)))
{}

QueueModel::~QueueModel()
{
    // The queues stop telling first; events already posted die with the model.
    queues_.reset();
    // restore_ was built with a reference to jobs_, so it goes before it.
    restore_.reset();
    jobs_.reset();
}

// Each refresh takes a new number, and a read or a turn of rows that finds its number outdated
// stops. `done` waits for the next rowsLaidOut rather than for this read, so it runs once even
// when the read fails or a later refresh takes over.
void QueueModel::refreshRows(std::function<void()> done)
{
    const std::uint64_t refresh = ++refresh_;
    layout_ = Layout::layingOut;
    if (done)
        connect(this, &QueueModel::rowsLaidOut, this, std::move(done), Qt::SingleShotConnection);
    runInBackground(
        this,
        [routes = queues_->routes()](std::stop_token) {
            // A page at a time, so that the queue's copies of a long list are never all held at once; only
            // the first pages are kept whole.
            constexpr std::size_t readSize = 4096;
            // The background part works on its own copy of the routes and on this result, not on
            // the model; the model's members are touched again only in the continuation below.
            RefreshRead read;
            for (const QueueRoute &route : routes) {
                std::size_t count = 0;
                for (std::size_t first = 0;; first += readSize) {
                    const std::vector<QueueEntry> page = route.queue->orderedEntries(first, readSize);
                    for (const QueueEntry &entry : page) {
                        QueueRow row = QueueRow::of(entry);
                        read.rows.append(slotOf(row));
                        // The index runs on across the queues, so the pages kept whole are the
                        // first of the combined list, not the first of each queue. The slot is
                        // taken before the row is moved from.
                        if (const std::size_t index = read.rows.held() - 1; index < pageSize * pagesKept)
                            read.whole[index / pageSize].push_back(std::move(row));
                    }
                    count += page.size();
                    // A page that is not full is the queue's last: 5000 entries come as 4096 and
                    // 904. Exactly 8192 entries need a third, empty page to end the loop.
                    if (page.size() < readSize)
                        break;
                }
                read.segments.emplace_back(route.queue, count);
            }
            return read;
        },
        [this, refresh](Outcome<RefreshRead> outcome) {
            // A read that ends after a later one was asked has nothing newer to show: the later one does.
            if (refresh != refresh_)
                return;
            // An earlier refresh may have been replaced between two turns, leaving rows held but
            // never shown. They go first; after a failed read, held and shown counts are then
            // equal and nothing stale arrives.
            slots_.dropUnshown();
            if (outcome.succeeded())
                assignRows(std::move(outcome.value()));
            // This runs after a failed read too: with no rows to add it still ends the layout and
            // emits rowsLaidOut, so nobody waits forever.
            appendArrivingRows(refresh);
        });
}

// Takes over a finished read in one of two ways. If the shown rows are a prefix of it, they stay
// and the rest is left held for appendArrivingRows; otherwise the model is reset with every row
// shown at once.
void QueueModel::assignRows(RefreshRead read)
{
    QueueSlots &fresh = read.rows;
    segments_ = std::move(read.segments);
    completeSegments(segments_, queues_->routes()); // the queues made since the read began
    // The usual refresh only appends (new jobs come last): then the rows already shown stay where they are
    // and the new ones arrive in turns.
    bool appends = fresh.held() >= slots_.size();
    // With a and b shown, a read of a, b, c appends, while b, c or a alone leads to a reset. An
    // empty list counts as a prefix, so the first fill arrives in turns as well.
    for (std::size_t index = 0; appends && index < slots_.size(); ++index)
        appends = slots_[index].id == fresh[index].id;
    if (appends) {
        // The rows shown keep what the model knows of them; the read becomes the list.
        for (std::size_t index = 0; index < slots_.size(); ++index)
            fresh[index] = slots_[index];
        // Only as many rows are shown as before, so the views need no signal for this swap; the
        // others are announced as they arrive.
        fresh.show(slots_.size());
        slots_ = std::move(fresh);
        rowByID_.reserve(slots_.held(), idsOf(slots_));
        window_.keepPages(std::move(read.whole));
        return;
    }
    for (std::size_t index = 0; index < fresh.held(); ++index) {
        // rowOf searches the old slots_ through the old positions, so this has to be finished
        // before slots_ is replaced below. A known row keeps the model's slot, which events have
        // kept current since the read.
        if (const std::optional<std::size_t> found = rowOf(fresh[index].id))
            fresh[index] = slots_[*found];
        else
            applyLateEntry(fresh[index], unseen_);
    }
    fresh.show(fresh.held());
    beginResetModel();
    slots_ = std::move(fresh);
    // Every position may have changed, so the lookup is rebuilt from the new slots before
    // endResetModel lets views ask again.
    rowByID_.assign(slots_.size(), idsOf(slots_));
    window_.relaidOut();
    window_.keepPages(std::move(read.whole));
    endResetModel();
    setCounts(countsOf(slots_));
}

// Shows at most 1000 held rows, then returns to the event loop before the next turn, so that a
// long list does not block the GUI. With 2500 rows waiting, the turns bring 1000, 1000 and 500.
// The last turn closes the layout or, if it became outdated, starts another read.
void QueueModel::appendArrivingRows(std::uint64_t refresh)
{
    constexpr std::size_t rowsPerTurn = 1000;
    const std::size_t count = std::min(slots_.held() - slots_.size(), rowsPerTurn);
    if (count > 0) {
        const std::size_t first = slots_.size();
        std::vector<TransferState> arrived;
        arrived.reserve(count);
        // Qt takes the last row inclusively, hence the minus one: the first 1000 rows are 0 to
        // 999.
        beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + count) - 1);
        for (std::size_t index = first; index < first + count; ++index) {
            QueueSlot &slot = slots_[index];
            // The late entry goes in before the state is collected, so the counts take the row as
            // it is shown.
            applyLateEntry(slot, unseen_);
            // The page the read kept whole was settled before these entries were applied.
            if (QueueRow *whole = window_.wholeRow(index))
                applyLateEntry(*whole, unseen_);
            slots_.show(index + 1);
            placeRow(rowByID_, slots_, index);
            arrived.push_back(slot.state);
        }
        endInsertRows();
        // Only the arrived rows are counted: a turn costs its own rows, not the whole queue's.
        QueueCounts counts = counts_;
        counts += countQueueRows(arrived);
        setCounts(counts);
    }
    if (slots_.held() > slots_.size()) {
        // Only the newest refresh goes on: one asked meanwhile replaces what is left.
        QTimer::singleShot(0, this, [this, refresh] {
            if (refresh == refresh_)
                appendArrivingRows(refresh);
        });
        return;
    }
    if (layout_ == Layout::outdated) {
        // Rows an event added while this refresh read: a read from now on has them. Entries kept aside stay
        // for it: they may be newer than what it reads.
        refreshRows();
        return;
    }
    // The state is settled before the signal, because a listener may ask for another refresh, and
    // its layingOut must not be overwritten here. What is still in unseen_ found no row in this
    // layout and is dropped.
    layout_ = Layout::shown;
    unseen_.clear();
    emit rowsLaidOut();
}

void QueueModel::setNotice(std::optional<QString> notice)
{
    if (notice == notice_)
        return;
    notice_ = std::move(notice);
    emit noticeChanged();
}

// Each kind of event is chosen at compile time; the last branch takes conflict questions.
void QueueModel::handleEvent(TransferQueue *queue, const QueueEvent &event)
{
    std::visit(
        [&](const auto &change) {
            using Change = std::decay_t<decltype(change)>;
            if constexpr (std::is_same_v<Change, queueevent::JobChanged>) {
                // try_emplace leaves a known job's state alone, so a repeated event with the same
                // state tells nobody, while a first event always does.
                const auto [place, added] = jobStates_.try_emplace(change.jobID, change.state);
                if (added || place->second != change.state) {
                    place->second = change.state;
                    jobs_->jobChanged(change.jobID, change.state);
                    emit jobStatesChanged();
                }
            } else if constexpr (std::is_same_v<Change, queueevent::EntryChanged>) {
                // The argument is evaluated first: the row already has its new state when
                // QueueJobs hears of the entry, and the state it had before is passed along.
                jobs_->entryChanged(*queue, change.entry, applyEntry(change.entry));
            } else if constexpr (std::is_same_v<Change, queueevent::Progress>) {
                // Progress for an item without a row is dropped, not kept aside as entries are.
                if (const std::optional<std::size_t> found = rowOf(change.itemID))
                    changeRow(*found, [&](QueueRow &row) {
                        row.bytesConfirmed = change.bytesConfirmed;
                        if (change.totalBytes)
                            row.totalBytes = change.totalBytes;
                    });
            } else if constexpr (std::is_same_v<Change, queueevent::EntriesAdded>) {
                // The queue holds the job from now on: a command for every job (pause all, say) given once
                // its rows show, before its enqueue's end has come, reaches it too.
                queues_->hold(change.jobID, queue);
                addRows(queue, change);
            } else if constexpr (std::is_same_v<Change, queueevent::Enqueued>) {
                // `stored` counts from the front of jobIDs: with two ids and one stored, only the
                // first is held by the queue.
                for (std::size_t index = 0; index < change.stored && index < change.jobIDs.size(); ++index)
                    queues_->hold(change.jobIDs[index], queue);
                jobs_->enqueued(change);
            } else {
                jobs_->askConflict(*queue, change);
            }
        },
        event);
}

// Brings new entries into the list at the end of their own queue's rows. During a layout they are
// left to the read that follows, and a batch too long to tell is fetched by a refresh.
void QueueModel::addRows(TransferQueue *queue, const queueevent::EntriesAdded &added)
{
    if (laysOutRows()) {
        // The refresh under way may have read the queues before these entries joined them.
        layout_ = Layout::outdated;
        return;
    }
    if (added.tooManyToTell) {
        // A long job's rows are read as a refresh reads them, a page at a time; the enqueue's end waits for
        // it.
        refreshRows();
        return;
    }
    std::vector<QueueRow> rows;
    rows.reserve(added.entries.size());
    for (const QueueEntry &entry : added.entries) {
        if (rowOf(entry.item.id))
            continue; // a refresh read it already, as it stood then or later
        // An entry told of before its row was made is newer than the one added.
        const auto late = unseen_.find(entry.item.id);
        rows.push_back(QueueRow::of(late == unseen_.end() ? entry : late->second));
        if (late != unseen_.end())
            unseen_.erase(late);
    }
    if (rows.empty())
        return;
    // A queue made since the last layout has no segment yet; without one the loop below would not
    // find it.
    completeSegments(segments_, queues_->routes());
    std::size_t at = 0;
    for (auto &[owner, count] : segments_) {
        // The position is the end of the queue's segment. With segments of 3, 2 and 4 rows, an
        // entry for the second queue goes in at 3 + 2 = 5, before the third queue's rows.
        at += count;
        if (owner.get() == queue) {
            count += rows.size();
            break;
        }
    }
    insertRows(at, std::move(rows));
}

// Puts rows in at any position and keeps slots, lookup, window and counts in step. Slots and
// states are taken first, as the rows themselves are moved into the window.
void QueueModel::insertRows(std::size_t at, std::vector<QueueRow> rows)
{
    const std::size_t count = rows.size();
    const bool appends = at == slots_.size();
    std::vector<QueueSlot> added;
    std::vector<TransferState> states;
    added.reserve(count);
    states.reserve(count);
    for (const QueueRow &row : rows) {
        added.push_back(slotOf(row));
        states.push_back(row.state);
    }
    beginInsertRows({}, static_cast<int>(at), static_cast<int>(at + count) - 1);
    slots_.insert(at, added);
    if (appends) {
        for (std::size_t index = at; index < at + count; ++index)
            placeRow(rowByID_, slots_, index);
    } else {
        // Rows behind the insertion have moved: two rows put in at 5 shift the old row 5 to 7. So
        // all positions are rebuilt, which costs the length of the list, unlike an append.
        rowByID_.assign(slots_.size(), idsOf(slots_));
    }
    window_.inserted(at, std::move(rows), appends);
    endInsertRows();
    QueueCounts counts = counts_;
    counts += countQueueRows(states);
    setCounts(counts);
}

// Returns the state the row had before the entry, or none when it has no row. In that case the
// entry is kept in unseen_, a newer one replacing an older, until addRows or a refresh makes the
// row.
std::optional<TransferState> QueueModel::applyEntry(const QueueEntry &entry)
{
    const std::optional<std::size_t> found = rowOf(entry.item.id);
    if (!found) {
        unseen_.insert_or_assign(entry.item.id, entry);
        return std::nullopt;
    }
    const TransferState before = slots_[*found].state;
    changeRow(*found, [&](QueueRow &row) {
        row.state = entry.state;
        row.bytesConfirmed = entry.bytesConfirmed;
        row.verification = entry.verification;
        row.detail = entry.detail;
        row.attempts = entry.attempts;
    });
    window_.tell(QueueRow::of(entry));
    return before;
}

// Applies `change` to a copy and compares it with the row before, so that only roles that really
// differ are announced. When the row is not held whole, the copy is rebuilt from its slot and only
// the slot is written back.
void QueueModel::changeRow(std::size_t index, const std::function<void(QueueRow &)> &change)
{
    QueueSlot &slot = slots_[index];
    QueueRow *whole = window_.wholeRow(index);
    const QueueRow before = whole ? *whole : keptAt(static_cast<int>(index));
    QueueRow row = before;
    change(row);
    slot = slotOf(row);
    if (whole)
        *whole = row;
    window_.retell(row, whole);
    QList<int> roles;
    if (row.state != before.state)
        roles << stateRole;
    if (row.bytesConfirmed != before.bytesConfirmed)
        roles << bytesConfirmedRole;
    if (row.totalBytes != before.totalBytes)
        roles << totalBytesRole;
    if (row.verification != before.verification)
        roles << verificationRole;
    if (row.detail != before.detail)
        roles << detailRole;
    if (row.fraction() != before.fraction())
        roles << fractionRole;
    // A changed state always adds its role above, so this return never skips the counting below.
    if (roles.isEmpty())
        return;
    const QModelIndex at = createIndex(static_cast<int>(index), 0);
    emit dataChanged(at, at, roles);
    if (row.state == before.state)
        return;
    // The row leaves its old state's counts for its new one's.
    QueueCounts counts = counts_;
    counts -= countOfRow(before.state);
    counts += countOfRow(row.state);
    setCounts(counts);
}

std::optional<std::size_t> QueueModel::rowOf(const Uuid &itemID) const
{
    return rowByID_.find(itemID, idsOf(slots_));
}

void QueueModel::setCounts(QueueCounts counts)
{
    if (counts == counts_)
        return;
    counts_ = counts;
    emit countsChanged(counts_);
}

// Gives only the rows the window holds whole, so the result may be shorter than the list and its
// indices are not row numbers.
std::vector<QueueRow> QueueModel::rows() const
{
    std::vector<QueueRow> whole;
    for (std::size_t index = 0; index < slots_.size(); ++index)
        if (const QueueRow *row = window_.wholeRow(index))
            whole.push_back(*row);
    return whole;
}

const QueueRow *QueueModel::row(const Uuid &id) const
{
    const std::optional<std::size_t> found = rowOf(id);
    return found ? window_.wholeRow(*found) : nullptr;
}

const QueueRow *QueueModel::rowAt(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= slots_.size())
        return nullptr;
    return window_.rowAsked(static_cast<std::size_t>(index));
}

const QueueRow *QueueModel::wholeRowAt(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= slots_.size())
        return nullptr;
    return window_.wholeRow(static_cast<std::size_t>(index));
}

std::optional<Uuid> QueueModel::idAt(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= slots_.size())
        return std::nullopt;
    return slots_[static_cast<std::size_t>(index)].id;
}

std::optional<TransferState> QueueModel::stateAt(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= slots_.size())
        return std::nullopt;
    return slots_[static_cast<std::size_t>(index)].state;
}

// Rebuilds a row from its slot alone; paths, job, operation, verification and detail are not
// filled in from the list. The index is not checked here, so callers must pass one of a shown row.
QueueRow QueueModel::keptAt(int index) const
{
    const QueueSlot &slot = slots_[static_cast<std::size_t>(index)];
    QueueRow row;
    row.id = slot.id;
    applySlot(row, slot);
    return row;
}

// Refreshes a row the caller got elsewhere with what the model knows now. Verification and detail
// change only if the window holds the row whole; otherwise the caller's values stay. False means
// the item has no shown row.
bool QueueModel::bringUpToDate(QueueRow &row) const
{
    const std::optional<std::size_t> found = rowOf(row.id);
    if (!found)
        return false;
    applySlot(row, slots_[*found]);
    if (const QueueRow *known = window_.wholeRow(*found)) {
        row.verification = known->verification;
        row.detail = known->detail;
    }
    return true;
}

std::int64_t QueueModel::rowsIn(TransferState state) const
{
    std::int64_t count = 0;
    for (std::size_t index = 0; index < slots_.size(); ++index)
        count += slots_[index].state == state ? 1 : 0;
    return count;
}

// The share of bytes confirmed over all rows not yet in an end state. With 50 of 100 and 0 of 300
// open and another row finished, it is 50 / 400 = 0.125; the finished one counts on neither side.
std::optional<double> QueueModel::unfinishedProgress() const
{
    std::int64_t confirmed = 0;
    std::int64_t total = 0;
    bool any = false;
    for (std::size_t index = 0; index < slots_.size(); ++index) {
        const QueueSlot &slot = slots_[index];
        if (isTerminal(slot.state))
            continue;
        // A negative size stands for an unknown one, and a single such row makes the whole share
        // unknown.
        if (slot.totalBytes < 0)
            return std::nullopt;
        any = true;
        confirmed = saturatingAdd(confirmed, slot.bytesConfirmed);
        total = saturatingAdd(total, slot.totalBytes);
    }
    // Nothing unfinished, or only empty files, gives no share and avoids dividing by zero.
    if (!any || total < 1)
        return std::nullopt;
    return static_cast<double>(confirmed) / static_cast<double>(total);
}

// The list is flat, so a valid parent has no children. Rows held but not yet shown are not
// counted, as views have not been told of them.
int QueueModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(slots_.size());
}

QVariant QueueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= slots_.size())
        return {};
    // What every row keeps answers without the row whole.
    const QueueSlot &slot = slots_[static_cast<std::size_t>(index.row())];
    const QueueRow kept = keptAt(index.row());
    switch (role) {
    case idRole:
        return QString::fromStdString(slot.id.toString());
    case stateRole:
        return QString::fromUtf8(toString(slot.state));
    case bytesConfirmedRole:
        return QVariant::fromValue<qint64>(slot.bytesConfirmed);
    case totalBytesRole:
        return kept.totalBytes ? QVariant::fromValue<qint64>(*kept.totalBytes) : QVariant();
    case fractionRole:
        return kept.fraction() ? QVariant(*kept.fraction()) : QVariant();
    default:
        break;
    }
    // The remaining roles need the whole row. Until it is there the answer is empty, and the
    // window's callback set in the constructor emits dataChanged for these roles.
    const QueueRow *whole = rowAt(index.row());
    if (!whole)
        return {};
    const QueueRow &row = *whole;
    switch (role) {
    case Qt::DisplayRole:
    case targetPathRole:
        return QString::fromStdString(row.targetPath);
    case sourcePathRole:
        return QString::fromStdString(row.sourcePath);
    case jobIDRole:
        return QString::fromStdString(row.jobID.toString());
    case operationRole:
        return QString::fromUtf8(toString(row.operation));
    case verificationRole:
        return QString::fromUtf8(toString(row.verification));
    case detailRole:
        return optionalText(row.detail);
    default:
        return {};
    }
}

QHash<int, QByteArray> QueueModel::roleNames() const
{
    return {{idRole, "id"},
            {sourcePathRole, "sourcePath"},
            {targetPathRole, "targetPath"},
            {jobIDRole, "jobID"},
            {operationRole, "operation"},
            {stateRole, "state"},
            {bytesConfirmedRole, "bytesConfirmed"},
            {totalBytesRole, "totalBytes"},
            {verificationRole, "verification"},
            {detailRole, "detail"},
            {fractionRole, "fraction"}};
}

} // namespace corvane
