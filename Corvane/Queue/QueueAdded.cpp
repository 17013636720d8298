// New rows from the queues' events: an enqueue is one command to the queue's owner, whose EntriesAdded events
// bring the rows (inserted at the end of the queue's segment; a job too long to tell whole is read by a
// refresh) and whose Enqueued event brings the end.

#include "Corvane/Queue/QueueModel.h"

#include "Corvane/Queue/QueueCounts.h"

#include <algorithm>

namespace corvane {

void QueueModel::enqueueJobs(std::vector<TransferQueue::NewJob> jobs, TransferQueue &queue,
                             TransferQueue::StartJobs start,
                             std::function<void(const queueevent::Enqueued &)> done)
{
    if (jobs.empty()) {
        if (done)
            done({}); // nothing to store: the end at once
        return;
    }
    enqueueWaiters_.insert_or_assign(jobs.front().job.id, std::move(done));
    queue.enqueueJobs(std::move(jobs), start);
}

void QueueModel::enqueueJob(TransferJob job, std::vector<TransferItem> items, TransferQueue &queue,
                            std::function<void(const Outcome<void> &)> done)
{
    enqueueJobInChunks(std::move(job), StateStore::oneChunk(std::move(items)), queue, std::move(done));
}

void QueueModel::enqueueJobInChunks(TransferJob job, StateStore::ItemChunks chunks, TransferQueue &queue,
                                    std::function<void(const Outcome<void> &)> done)
{
    std::vector<TransferQueue::NewJob> jobs;
    jobs.push_back({std::move(job), std::move(chunks)});
    enqueueJobs(std::move(jobs), queue, TransferQueue::StartJobs::no,
                [done = std::move(done)](const queueevent::Enqueued &end) {
                    if (done)
                        done(outcomeOf(end));
                });
}

Outcome<void> QueueModel::outcomeOf(const queueevent::Enqueued &end)
{
    auto rethrow = [failure = end.failure](std::stop_token) {
        if (failure)
            std::rethrow_exception(failure);
    };
    return detail::runCaught<void>(rethrow, {});
}

bool QueueModel::laysOutRows() const
{
    return refreshShown_ < refreshesAsked_ || slots_.held() > slots_.size();
}

void QueueModel::completeSegments()
{
    for (const OwnedQueue &owned : queues_) {
        if (std::ranges::none_of(segments_,
                                 [&](const auto &segment) { return segment.first == owned.queue; }))
            segments_.emplace_back(owned.queue, 0);
    }
}

void QueueModel::addRows(TransferQueue *queue, const queueevent::EntriesAdded &added)
{
    // The queue holds the job from now on: a command for every job (pause all, say) given once its rows show,
    // before its enqueue's end has come, reaches it too.
    queueOfJob_.try_emplace(added.jobID, queue);
    if (laysOutRows()) {
        // The refresh under way may have read the queues before these entries joined them.
        rowsMissed_ = true;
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
    completeSegments();
    std::size_t at = 0;
    for (auto &[owner, count] : segments_) {
        at += count;
        if (owner.get() == queue) {
            count += rows.size();
            break;
        }
    }
    insertRows(at, std::move(rows));
}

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
    // The whole rows of the pages from `at` on, which the insertion moves along.
    const std::size_t firstMoved = at / pageSize * pageSize;
    std::vector<std::optional<QueueRow>> moved;
    if (!appends)
        moved = takePagesFrom(firstMoved);
    slots_.insert(at, added);
    if (appends) {
        for (std::size_t index = at; index < at + count; ++index)
            placeRow(index);
    } else {
        // Pages being read no longer match the rows.
        ++layout_;
        rowByID_.assign(slots_.size(), rowIds());
    }
    // Whole where their page is kept up to them, or begins with them while fewer pages than pagesKept are
    // (as a refresh keeps the first pages whole: the rest are read when shown). Rows that were whole and
    // moved stay whole in their new places, so that no row shown loses its names for a while.
    const auto rowFor = [&](std::size_t index) -> std::optional<QueueRow> {
        if (index >= at && index < at + count)
            return std::move(rows[index - at]);
        const std::size_t before = index < at ? index : index - count;
        if (before < firstMoved || before - firstMoved >= moved.size())
            return std::nullopt;
        return std::move(moved[before - firstMoved]);
    };
    const std::size_t end = appends ? at + count : std::min(slots_.size(), firstMoved + moved.size() + count);
    for (std::size_t index = appends ? at : firstMoved; index < end; ++index) {
        std::optional<QueueRow> row = rowFor(index);
        const std::size_t number = index / pageSize;
        auto page = pages_.find(number);
        if (page == pages_.end() && index % pageSize == 0 && pages_.size() < pagesKept)
            page = pages_.emplace(number, std::vector<QueueRow>()).first;
        if (!row || page == pages_.end() || page->second.size() != index % pageSize)
            continue;
        page->second.push_back(std::move(*row));
        pageUses_[number] = ++pageClock_;
    }
    std::erase_if(pages_, [](const auto &page) { return page.second.empty(); });
    std::erase_if(pageUses_, [&](const auto &use) { return !pages_.contains(use.first); });
    endInsertRows();
    QueueCounts counts = counts_;
    counts += countQueueRows(states);
    setCounts(counts);
}

std::vector<std::optional<QueueRow>> QueueModel::takePagesFrom(std::size_t first)
{
    std::vector<std::optional<QueueRow>> taken;
    for (auto page = pages_.lower_bound(first / pageSize); page != pages_.end();) {
        const std::size_t start = page->first * pageSize;
        taken.resize(start - first); // rows of pages not kept: not whole
        for (QueueRow &row : page->second)
            taken.emplace_back(std::move(row));
        pageUses_.erase(page->first);
        page = pages_.erase(page);
    }
    return taken;
}

void QueueModel::dropOldPages()
{
    while (pages_.size() > pagesKept) {
        const auto oldest =
            std::min_element(pageUses_.begin(), pageUses_.end(),
                             [](const auto &a, const auto &b) { return a.second < b.second; });
        pages_.erase(oldest->first);
        pageUses_.erase(oldest);
    }
}

void QueueModel::enqueued(TransferQueue *queue, const queueevent::Enqueued &end)
{
    for (std::size_t index = 0; index < end.stored && index < end.jobIDs.size(); ++index)
        queueOfJob_[end.jobIDs[index]] = queue;
    if (end.jobIDs.empty())
        return;
    const auto waiter = enqueueWaiters_.find(end.jobIDs.front());
    if (waiter == enqueueWaiters_.end())
        return;
    std::function<void(const queueevent::Enqueued &)> done = std::move(waiter->second);
    enqueueWaiters_.erase(waiter);
    if (!done)
        return;
    if (rowsMissed_ || laysOutRows()) {
        // The jobs' rows come with a refresh: the one under way, or the one asked once it ends.
        refreshWaiters_.emplace_back(refreshesAsked_ + (rowsMissed_ ? 1 : 0),
                                     [done = std::move(done), end] { done(end); });
        return;
    }
    done(end);
}

} // namespace corvane
