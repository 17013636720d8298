/*
 * Keeps each entry either whole in a hash map or reduced to its record and an optional detail
 * line, and moves entries between the two forms. find brings a small entry back through readIn,
 * together with items that follow it in its job; add and trim go the other way through makeSmall.
 * records_ and order_ share their indices, so they grow and shrink together, and a record's whole
 * flag must agree with whether whole_ holds the item.
 */
#include "TransferCore/Queue/QueueEntries.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace corvane {

QueueEntries::QueueEntries(ReadItems readItems, EntryPaging paging)
    : readItems_(std::move(readItems)), paging_(paging)
{
    // With a page size of 0, copies would gather an empty run and never move past a small entry.
    paging_.pageSize = std::max<std::size_t>(paging_.pageSize, 1);
}

QueueEntries::iterator QueueEntries::find(const Uuid &itemID)
{
    if (const auto found = whole_.find(itemID); found != whole_.end()) {
        touch(itemID);
        return found;
    }
    const std::optional<Index> index = order_.find(itemID);
    if (!index)
        return whole_.end();
    readIn(*index);
    // The read may have rehashed whole_, so the item is looked up afresh. It can still be absent
    // when the store did not give it.
    const auto found = whole_.find(itemID);
    if (found != whole_.end())
        touch(itemID);
    return found;
}

QueueEntry &QueueEntries::at(const Uuid &itemID)
{
    const auto found = find(itemID);
    if (found == whole_.end())
        throw std::out_of_range("the queue holds no entry of the item");
    return found->second;
}

std::optional<TransferState> QueueEntries::state(const Uuid &itemID) const
{
    const std::optional<Index> index = order_.find(itemID);
    if (!index)
        return std::nullopt;
    return stateAt(*index);
}

TransferState QueueEntries::stateAt(Index index) const
{
    const Record &record = records_[index];
    if (record.whole)
        return whole_.at(order_.idAt(index)).state;
    return static_cast<TransferState>(record.state);
}

bool QueueEntries::add(QueueEntry entry, Stored stored)
{
    const Uuid itemID = entry.item.id;
    if (!order_.add(itemID, entry.item.jobID))
        return false;
    // A new record starts with its whole flag set, which matches the insertion that follows;
    // makeSmall overwrites it when the entry may be small at once.
    records_.emplace_back();
    const auto place = whole_.insert_or_assign(itemID, std::move(entry)).first;
    touch(itemID);
    if (stored == Stored::same && maySmall(place->second))
        makeSmall(place);
    return true;
}

void QueueEntries::forgetLast(std::size_t count)
{
    // Clamped so that the subtractions below cannot wrap. With 5 entries and a count of 2, indices
    // 3 and 4 are forgotten. order_ is shortened last, since the loop still needs its ids.
    count = std::min(count, order_.size());
    for (std::size_t index = order_.size() - count; index < order_.size(); ++index) {
        const Uuid &itemID = order_.idAt(static_cast<Index>(index));
        whole_.erase(itemID);
        smallDetail_.erase(itemID);
        lastUse_.erase(itemID);
    }
    records_.resize(records_.size() - count);
    order_.forgetLast(count);
}

std::vector<QueueEntry> QueueEntries::copies(Index first, std::size_t count) const
{
    const std::size_t begin = std::min<std::size_t>(first, order_.size());
    // Both ends stay within the order: with 10 entries, first 8 and count 5 give 8 to 10, and a
    // first past the end gives an empty result. Taking the minimum before adding keeps a huge
    // count from overflowing.
    const std::size_t end = begin + std::min(count, order_.size() - begin);
    std::vector<QueueEntry> copied;
    copied.reserve(end - begin);
    std::vector<Uuid> page;
    for (std::size_t next = begin; next < end;) {
        if (records_[next].whole) {
            copied.push_back(whole_.at(order_.idAt(static_cast<Index>(next))));
            ++next;
            continue;
        }
        // A run of small entries of one job, read in one page.
        const Uuid &jobID = order_.jobAt(static_cast<Index>(next));
        std::size_t last = next;
        page.clear();
        // The run ends at a full page, a whole entry or an item of another job, as one read covers
        // one job only. The first item passes all these tests, so the run holds at least one.
        while (last < end && page.size() < paging_.pageSize && !records_[last].whole &&
               order_.jobAt(static_cast<Index>(last)) == jobID)
            page.push_back(order_.idAt(static_cast<Index>(last++)));
        std::unordered_map<Uuid, TransferItem> read;
        for (TransferItem &item : readItems_(jobID, page))
            read.emplace(item.id, std::move(item));
        // Matched by id, so the order of the result does not depend on the order of the read. next
        // also moves past items that were not given, which lets the outer loop end.
        for (; next < last; ++next)
            if (const auto item = read.find(order_.idAt(static_cast<Index>(next))); item != read.end())
                copied.push_back(wholeOf(static_cast<Index>(next), std::move(item->second)));
    }
    return copied;
}

void QueueEntries::trim(const std::function<bool(const Uuid &)> &pinned)
{
    if (whole_.size() <= 2 * paging_.keptWhole)
        return;
    std::vector<std::pair<std::uint64_t, Uuid>> candidates;
    for (const auto &[itemID, entry] : whole_)
        if (maySmall(entry) && !pinned(itemID))
            candidates.emplace_back(lastUse_[itemID], itemID);
    // With keptWhole at 2048, nothing happens up to 4096 whole entries; at 4097 the excess is
    // 2049. Fewer become small when too few candidates are left.
    const std::size_t excess = whole_.size() - paging_.keptWhole;
    const std::size_t count = std::min(excess, candidates.size());
    // Only splits the candidates, so that the lowest use numbers come first in no particular
    // order, which costs less than a full sort. When count is the number of candidates, the
    // position is the end and nothing needs moving.
    std::ranges::nth_element(candidates, candidates.begin() + static_cast<std::ptrdiff_t>(count));
    for (std::size_t index = 0; index < count; ++index)
        makeSmall(whole_.find(candidates[index].second));
}

bool QueueEntries::maySmall(const QueueEntry &entry)
{
    switch (entry.state) {
    case TransferState::queued:
    case TransferState::paused:
    case TransferState::completed:
    case TransferState::needsAttention:
    case TransferState::failed:
    case TransferState::cancelled:
        return true;
    // A state not listed above keeps its entry whole, and so would one added later.
    default:
        return false;
    }
}

void QueueEntries::makeSmall(iterator whole)
{
    const QueueEntry &entry = whole->second;
    const Uuid itemID = whole->first;
    const std::optional<Index> index = order_.find(itemID);
    if (!index)
        return; // every whole entry is in the order
    // The entry counts in 64 bits and the record in 32: 3000000000 runs are kept as 2147483647,
    // and a negative count as 0.
    constexpr std::int64_t mostAttempts = std::numeric_limits<std::int32_t>::max();
    records_[*index] =
        Record{entry.bytesConfirmed,
               static_cast<std::int32_t>(std::clamp<std::int64_t>(entry.attempts, 0, mostAttempts)),
               static_cast<std::uint8_t>(entry.state),
               static_cast<std::uint8_t>(entry.operation),
               static_cast<std::uint8_t>(entry.verification),
               false};
    // No old line can linger when there is no detail now, because readIn removed it when the entry
    // last became whole.
    if (entry.detail)
        smallDetail_.insert_or_assign(itemID, *entry.detail);
    lastUse_.erase(itemID);
    // Comes last, because entry refers into the element erased here.
    whole_.erase(whole);
}

QueueEntry QueueEntries::wholeOf(Index index, TransferItem item) const
{
    const Record &record = records_[index];
    QueueEntry entry{std::move(item),
                     static_cast<TransferOperation>(record.operation),
                     static_cast<TransferState>(record.state),
                     record.bytesConfirmed,
                     static_cast<VerificationLevel>(record.verification),
                     std::nullopt,
                     record.attempts};
    // The id is read from entry.item, since item has been moved from by now.
    if (const auto detail = smallDetail_.find(entry.item.id); detail != smallDetail_.end())
        entry.detail = detail->second;
    return entry;
}

void QueueEntries::readIn(Index index)
{
    if (records_[index].whole)
        return;
    const Uuid &jobID = order_.jobAt(index);
    const std::span<const Index> jobItems = order_.jobItems(jobID);
    const std::size_t first = order_.positionInJob(index);
    // The page starts at the item asked for and does not reach back: with a page size of 256,
    // position 300 of a job of 400 covers 300 to 399. Items already whole are left out, so fewer
    // may be read.
    const std::size_t last = first + std::min(paging_.pageSize, jobItems.size() - first);
    std::vector<Uuid> page;
    for (std::size_t position = first; position < last; ++position)
        if (!records_[jobItems[position]].whole)
            page.push_back(order_.idAt(jobItems[position]));
    for (TransferItem &item : readItems_(jobID, page)) {
        const std::optional<Index> read = order_.find(item.id);
        // Replacing a whole entry would overwrite its live fields with those of a record that is
        // no longer kept up.
        if (!read || records_[*read].whole)
            continue;
        const Uuid id = item.id;
        whole_.insert_or_assign(id, wholeOf(*read, std::move(item)));
        records_[*read].whole = true;
        smallDetail_.erase(id);
        touch(id);
    }
}

} // namespace corvane
