#include "Corvane/Queue/QueueModel.h"

#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Queue/FolderDates.h"
#include "Corvane/Queue/QueueGuardRelease.h"
#include "Corvane/Threads/Background.h"
#include "Corvane/Threads/ThreadHandOver.h"
#include "LocalFS/LocalFileService.h"
#include "TransferCore/EnumText.h"
#include "TransferCore/PathText.h"
#include "TransferCore/Queue/RetryPolicy.h"
#include "TransferCore/Queue/TransferScheduler.h"
#include "TransferCore/SideKey.h"

#include <QFuture>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace corvane {

namespace {

bool isEndState(TransferState state)
{
    return state == TransferState::completed || state == TransferState::failed ||
           state == TransferState::cancelled;
}

} // namespace

QueueRow QueueRow::of(const QueueEntry &entry)
{
    QueueRow row;
    row.id = entry.item.id;
    row.sourcePath = entry.item.sourcePath;
    row.targetPath = entry.item.targetPath;
    row.jobID = entry.item.jobID;
    row.totalBytes = entry.item.totalBytes;
    row.operation = entry.operation;
    row.state = entry.state;
    row.bytesConfirmed = entry.bytesConfirmed;
    row.verification = entry.verification;
    row.detail = entry.detail;
    row.attempts = entry.attempts;
    return row;
}

namespace {

// A row keeps what events told of its item while the refresh read the queues.
template <class Row> void applyLateEntry(Row &row, const std::unordered_map<Uuid, QueueEntry> &unseen)
{
    const auto late = unseen.find(row.id);
    if (late == unseen.end())
        return;
    row.state = late->second.state;
    row.bytesConfirmed = late->second.bytesConfirmed;
    if constexpr (std::is_same_v<Row, QueueRow>) {
        row.verification = late->second.verification;
        row.detail = late->second.detail;
        row.attempts = late->second.attempts;
    }
}

QVariant optionalText(const std::optional<std::string> &text)
{
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

} // namespace

QueueSide QueueSide::thisMachine()
{
    return {std::make_shared<StaticFileServiceProvider>(std::make_shared<LocalFileService>()),
            Place::thisMachine()};
}

std::optional<double> QueueRow::fraction() const
{
    if (!totalBytes || *totalBytes < 1)
        return std::nullopt;
    return std::min(1.0, static_cast<double>(bytesConfirmed) / static_cast<double>(*totalBytes));
}

QueueModel::QueueModel(std::shared_ptr<StateStore> store, InteractionCenter *interactions,
                       NetworkProbe isNetworkAvailable, QObject *parent)
    : QAbstractListModel(parent), store_(std::move(store)), interactions_(interactions),
      isNetworkAvailable_(std::move(isNetworkAvailable)),
      expectedTargets_(std::make_shared<ExpectedTargets>()),
      // A folder's new time is a change to the folder that holds it, as a finished copy's file is.
      folderDates_(new FolderDates(
          [this](const Uuid &jobID, const std::string &folder) {
              if (onItemFinished_)
                  onItemFinished_(jobID, folder, folder, TransferOperation::copy);
          },
          this))
{
    const QueueSide local = QueueSide::thisMachine();
    makeQueue(routeKey(local, local), local, local);
}

QueueModel::~QueueModel()
{
    // No listener may post to the model from here on; then the queues close (their runs are stopped and
    // their open questions dropped). Calls already posted die with the model.
    for (OwnedQueue &owned : queues_)
        owned.listening.unsubscribe();
    queues_.clear();
}

std::string QueueModel::routeKey(const QueueSide &source, const QueueSide &destination)
{
    return source.key() + ">" + destination.key();
}

void QueueModel::makeQueue(const std::string &key, const QueueSide &source, const QueueSide &destination)
{
    const SideLocations locations{source.place.location, destination.place.location};
    std::shared_ptr<TransferQueue> queue = TransferQueue::create(
        std::make_shared<TransferScheduler>(schedulerLimits),
        [&](std::shared_ptr<StateStore> queueStore, std::shared_ptr<EventSink> progress) {
            TransferExecutor executor(source.provider, destination.provider, locations, std::move(queueStore),
                                      std::move(progress));
            executor.expectTargetsFrom(expectedTargets_);
            return executor;
        },
        store_, RetryPolicy::uniform(), TransferQueue::ConflictQuestions::asked, isNetworkAvailable_);
    TransferQueue *raw = queue.get();
    // The listener runs on the queue's event thread; the queued call keeps the queue's order, and Qt drops
    // it when the model is destroyed before it runs (the token is released before that).
    ListenerToken listening = queue->subscribe([this, raw](const QueueEvent &event) {
        postTo(this, [this, raw, event] { handleEvent(raw, event); });
    });
    queueForRoute_.emplace(key, queues_.size());
    OwnedQueue &owned = queues_.emplace_back();
    owned.queue = std::move(queue);
    owned.sourceKey = source.key();
    owned.destinationKey = destination.key();
    owned.sourceIsLocal = source.key() == localSideKey;
    owned.targetIsLocal = destination.key() == localSideKey;
    owned.listening = std::move(listening);
}

TransferQueue &QueueModel::routeQueue(const QueueSide &source, const QueueSide &destination)
{
    const std::string key = routeKey(source, destination);
    if (!queueForRoute_.contains(key))
        makeQueue(key, source, destination);
    return *queues_[queueForRoute_.at(key)].queue;
}

void QueueModel::afterEventsApplied(std::function<void()> done)
{
    // Each queue's call comes after the listener above has re-posted that queue's earlier events, and is
    // posted after them in turn; the last of them calls `done`.
    const auto remaining = std::make_shared<std::size_t>(queues_.size());
    const auto shared = std::make_shared<std::function<void()>>(std::move(done));
    const QPointer<QueueModel> self(this);
    for (OwnedQueue &owned : queues_) {
        owned.queue->afterEvents([self, remaining, shared] {
            postToApplication([self, remaining, shared] {
                if (self && --*remaining == 0)
                    (*shared)();
            });
        });
    }
}

std::vector<TransferQueue *> QueueModel::queues() const
{
    std::vector<TransferQueue *> all;
    for (const OwnedQueue &owned : queues_)
        all.push_back(owned.queue.get());
    return all;
}

std::optional<std::pair<std::string, std::string>> QueueModel::sidesOfJob(const Uuid &jobID) const
{
    const auto held = queueOfJob_.find(jobID);
    if (held == queueOfJob_.end())
        return std::nullopt;
    for (const OwnedQueue &owned : queues_)
        if (owned.queue.get() == held->second)
            return std::pair(owned.sourceKey, owned.destinationKey);
    return std::nullopt;
}

std::string QueueModel::destinationKey(const TransferQueue &queue) const
{
    for (const OwnedQueue &owned : queues_)
        if (owned.queue.get() == &queue)
            return owned.destinationKey;
    return {};
}

void QueueModel::refreshRows(std::function<void()> done)
{
    const std::uint64_t refresh = ++refreshesAsked_;
    if (done)
        refreshWaiters_.emplace_back(refresh, std::move(done));
    std::vector<std::shared_ptr<TransferQueue>> current;
    for (const OwnedQueue &owned : queues_)
        current.push_back(owned.queue);
    runInBackground(
        this,
        [current](std::stop_token) {
            // A page at a time, so that the queue's copies of a long list are never all held at once; only
            // the first pages are kept whole.
            constexpr std::size_t readSize = 4096;
            RefreshRead read;
            for (const auto &queue : current) {
                std::size_t count = 0;
                for (std::size_t first = 0;; first += readSize) {
                    const std::vector<QueueEntry> page = queue->orderedEntries(first, readSize);
                    for (const QueueEntry &entry : page) {
                        QueueRow row = QueueRow::of(entry);
                        read.rows.append(slotOf(row));
                        if (const std::size_t index = read.rows.held() - 1; index < pageSize * pagesKept)
                            read.whole[index / pageSize].push_back(std::move(row));
                    }
                    count += page.size();
                    if (page.size() < readSize)
                        break;
                }
                read.segments.emplace_back(queue, count);
            }
            return read;
        },
        [this, refresh](Outcome<RefreshRead> outcome) {
            // A read that ends after a later one has nothing newer to show.
            if (refresh < refreshShown_)
                return;
            refreshShown_ = refresh;
            slots_.dropUnshown();
            if (outcome.succeeded())
                assignRows(std::move(outcome.value()));
            appendArrivingRows();
        });
}

void QueueModel::assignRows(RefreshRead read)
{
    QueueSlots &fresh = read.rows;
    segments_ = std::move(read.segments);
    completeSegments(); // the queues made since the read began
    // The usual refresh only appends (new jobs come last): then the rows already shown stay where they are
    // and the new ones arrive in turns.
    bool appends = fresh.held() >= slots_.size();
    for (std::size_t index = 0; appends && index < slots_.size(); ++index)
        appends = slots_[index].id == fresh[index].id;
    if (appends) {
        // The rows shown keep what the model knows of them; the read becomes the list.
        for (std::size_t index = 0; index < slots_.size(); ++index)
            fresh[index] = slots_[index];
        fresh.show(slots_.size());
        slots_ = std::move(fresh);
        rowByID_.reserve(slots_.held(), rowIds());
        keepPages(std::move(read.whole));
        return;
    }
    for (std::size_t index = 0; index < fresh.held(); ++index) {
        if (const std::optional<std::size_t> found = rowOf(fresh[index].id))
            fresh[index] = slots_[*found];
        else
            applyLateEntry(fresh[index], unseen_);
    }
    fresh.show(fresh.held());
    beginResetModel();
    ++layout_;
    slots_ = std::move(fresh);
    rowByID_.assign(slots_.size(), rowIds());
    pages_.clear();
    pageUses_.clear();
    keepPages(std::move(read.whole));
    endResetModel();
    recount();
}

void QueueModel::appendArrivingRows()
{
    constexpr std::size_t rowsPerTurn = 1000;
    const std::size_t count = std::min(slots_.held() - slots_.size(), rowsPerTurn);
    if (count > 0) {
        const std::size_t first = slots_.size();
        std::vector<TransferState> arrived;
        arrived.reserve(count);
        beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + count) - 1);
        for (std::size_t index = first; index < first + count; ++index) {
            QueueSlot &slot = slots_[index];
            applyLateEntry(slot, unseen_);
            slots_.show(index + 1);
            placeRow(index);
            arrived.push_back(slot.state);
        }
        endInsertRows();
        // Only the arrived rows are counted: a turn costs its own rows, not the whole queue's.
        QueueCounts counts = counts_;
        counts += countQueueRows(arrived);
        setCounts(counts);
    }
    if (slots_.held() > slots_.size()) {
        // Only the newest refresh goes on: one that comes meanwhile replaces what is left.
        QTimer::singleShot(0, this, [this, refresh = refreshShown_] {
            if (refresh == refreshShown_)
                appendArrivingRows();
        });
        return;
    }
    finishRefresh();
}

void QueueModel::finishRefresh()
{
    if (rowsMissed_ && refreshShown_ == refreshesAsked_) {
        // Rows an event added while this refresh read: a read from now on has them.
        rowsMissed_ = false;
        refreshRows();
    }
    // Entries kept aside stay for a refresh still reading: they may be newer than what it reads.
    if (refreshShown_ == refreshesAsked_)
        unseen_.clear();
    std::vector<std::function<void()>> done;
    std::erase_if(refreshWaiters_, [&](auto &waiter) {
        if (waiter.first > refreshShown_)
            return false;
        done.push_back(std::move(waiter.second));
        return true;
    });
    for (const auto &call : done)
        call();
}

void QueueModel::setNotice(std::optional<QString> notice)
{
    if (notice == notice_)
        return;
    notice_ = std::move(notice);
    emit noticeChanged();
}

void QueueModel::handleEvent(TransferQueue *queue, const QueueEvent &event)
{
    std::visit(
        [&](const auto &change) {
            using Change = std::decay_t<decltype(change)>;
            if constexpr (std::is_same_v<Change, queueevent::JobChanged>) {
                const auto [place, added] = jobStates_.try_emplace(change.jobID, change.state);
                if (added || place->second != change.state) {
                    place->second = change.state;
                    if (isEndState(change.state))
                        policyOfGuardedJob_.erase(change.jobID);
                    folderDates_->jobChanged(change.jobID, change.state);
                    emit jobStatesChanged();
                    followRestoreNotice();
                    checkWaiters();
                }
            } else if constexpr (std::is_same_v<Change, queueevent::EntryChanged>) {
                applyEntry(queue, change.entry);
            } else if constexpr (std::is_same_v<Change, queueevent::Progress>) {
                if (const std::optional<std::size_t> found = rowOf(change.itemID))
                    changeRow(*found, [&](QueueRow &row) {
                        row.bytesConfirmed = change.bytesConfirmed;
                        if (change.totalBytes)
                            row.totalBytes = change.totalBytes;
                    });
            } else if constexpr (std::is_same_v<Change, queueevent::EntriesAdded>) {
                addRows(queue, change);
            } else if constexpr (std::is_same_v<Change, queueevent::Enqueued>) {
                enqueued(queue, change);
            } else {
                askConflict(queue, change);
            }
        },
        event);
}

void QueueModel::applyEntry(TransferQueue *queue, const QueueEntry &entry)
{
    // A failed item may be retried, under its guard; a completed or cancelled one never runs again.
    if (entry.state == TransferState::completed || entry.state == TransferState::cancelled)
        releaseGuard(guards_, *expectedTargets_, entry.item, destinationKey(*queue));
    const std::optional<std::size_t> found = rowOf(entry.item.id);
    if (!found) {
        unseen_.insert_or_assign(entry.item.id, entry);
        if (isEndState(entry.state))
            reportFinished(QueueRow::of(entry), entry.operation);
        return;
    }
    const TransferState before = slots_[*found].state;
    changeRow(*found, [&](QueueRow &row) {
        row.state = entry.state;
        row.bytesConfirmed = entry.bytesConfirmed;
        row.verification = entry.verification;
        row.detail = entry.detail;
        row.attempts = entry.attempts;
    });
    tell(QueueRow::of(entry));
    // A cancelled item's partial file goes only after its run has ended: the queue tells of the entry again
    // then, and its folders are reported again.
    if (isEndState(entry.state) && (!isEndState(before) || entry.state == TransferState::cancelled))
        reportFinished(QueueRow::of(entry), entry.operation);
}

void QueueModel::reportFinished(const QueueRow &row, TransferOperation operation)
{
    if (onItemFinished_)
        onItemFinished_(row.jobID, row.sourcePath, row.targetPath, operation);
}

void QueueModel::changeRow(std::size_t index, const std::function<void(QueueRow &)> &change)
{
    QueueSlot &slot = slots_[index];
    QueueRow *whole = wholeRow(index);
    const QueueRow before = whole ? *whole : keptAt(static_cast<int>(index));
    QueueRow row = before;
    change(row);
    slot = slotOf(row);
    if (whole)
        *whole = row;
    if (const auto told = told_.find(row.id); told != told_.end() && &told->second != whole)
        told->second = row;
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

void QueueModel::recount()
{
    std::vector<TransferState> states;
    states.reserve(slots_.size());
    for (std::size_t index = 0; index < slots_.size(); ++index)
        states.push_back(slots_[index].state);
    setCounts(countQueueRows(states));
}

void QueueModel::setCounts(QueueCounts counts)
{
    if (counts == counts_)
        return;
    counts_ = counts;
    emit countsChanged(counts_);
}

void QueueModel::askConflict(TransferQueue *queue, const queueevent::ConflictQuestion &question)
{
    const std::uint64_t questionID = question.questionID;
    if (std::optional<ConflictDecision> decision; answersItself(queue, question, decision)) {
        queue->answerConflict(questionID, decision);
        return;
    }
    if (interactions_.isNull()) {
        queue->answerConflict(questionID, std::nullopt);
        return;
    }
    interactions_
        ->ask(interaction::ResolveConflict{question.path, ConflictPolicy::ask, question.comparison},
              std::nullopt)
        .then(this, [queue, questionID](const InteractionAnswer &answer) {
            std::optional<ConflictDecision> decision;
            if (const auto *chosen = std::get_if<answer::Conflict>(&answer))
                decision = ConflictDecision(chosen->policy, chosen->applyToRestOfJob ? ApplyToRestOfJob::yes
                                                                                     : ApplyToRestOfJob::no);
            queue->answerConflict(questionID, decision);
        });
}

std::vector<Uuid> QueueModel::forEachJob(void (TransferQueue::*command)(const Uuid &))
{
    // Every job the model stored or restored; not every row need be whole to know them.
    std::vector<Uuid> acted;
    for (const auto &[jobID, queue] : queueOfJob_) {
        (queue->*command)(jobID);
        acted.push_back(jobID);
    }
    return acted;
}

void QueueModel::pauseAll()
{
    forEachJob(&TransferQueue::pauseJob);
}

void QueueModel::pauseAllAndWait(std::function<void()> paused)
{
    waitForJobs(forEachJob(&TransferQueue::pauseJob), this, std::move(paused));
}

void QueueModel::resumeAll()
{
    forEachJob(&TransferQueue::resumeJob);
}

void QueueModel::retryFailed()
{
    forEachJob(&TransferQueue::retryJob);
}

void QueueModel::cancelAll()
{
    forEachJob(&TransferQueue::cancelJob);
}

void QueueModel::requeueWaitingForNetwork()
{
    for (const OwnedQueue &owned : queues_)
        owned.queue->networkBecameAvailable();
}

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
