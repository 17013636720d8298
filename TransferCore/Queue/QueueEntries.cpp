#include "TransferCore/Queue/QueueEntries.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace corvane {

QueueEntries::QueueEntries(ReadItems readItems, PageFrom pageFrom, EntryPaging paging)
    : readItems_(std::move(readItems)), pageFrom_(std::move(pageFrom)), paging_(paging)
{
    paging_.pageSize = std::max<std::size_t>(paging_.pageSize, 1);
}

bool QueueEntries::contains(const Uuid &itemID) const
{
    return whole_.contains(itemID) || small_.contains(itemID);
}

QueueEntries::iterator QueueEntries::find(const Uuid &itemID)
{
    if (const auto found = whole_.find(itemID); found != whole_.end()) {
        touch(itemID);
        return found;
    }
    const auto small = small_.find(itemID);
    if (small == small_.end())
        return whole_.end();
    readIn(small->second.jobID, itemID);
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
    if (const auto found = whole_.find(itemID); found != whole_.end())
        return found->second.state;
    if (const auto found = small_.find(itemID); found != small_.end())
        return found->second.state;
    return std::nullopt;
}

void QueueEntries::add(QueueEntry entry, Stored stored)
{
    const Uuid itemID = entry.item.id;
    const auto [place, added] = whole_.insert_or_assign(itemID, std::move(entry));
    small_.erase(itemID);
    smallDetail_.erase(itemID);
    touch(itemID);
    if (stored == Stored::same && maySmall(place->second))
        makeSmall(place);
}

void QueueEntries::remove(const Uuid &itemID)
{
    whole_.erase(itemID);
    small_.erase(itemID);
    smallDetail_.erase(itemID);
    lastUse_.erase(itemID);
}

std::vector<QueueEntry> QueueEntries::copies(std::span<const Uuid> itemIDs) const
{
    std::vector<QueueEntry> copied;
    copied.reserve(itemIDs.size());
    std::size_t next = 0;
    while (next < itemIDs.size()) {
        if (const auto found = whole_.find(itemIDs[next]); found != whole_.end()) {
            copied.push_back(found->second);
            ++next;
            continue;
        }
        const auto small = small_.find(itemIDs[next]);
        if (small == small_.end()) {
            ++next;
            continue;
        }
        // A run of small entries of one job, read in one page.
        const Uuid &jobID = small->second.jobID;
        std::size_t end = next;
        while (end < itemIDs.size() && end - next < paging_.pageSize) {
            const auto other = small_.find(itemIDs[end]);
            if (other == small_.end() || other->second.jobID != jobID)
                break;
            ++end;
        }
        std::unordered_map<Uuid, TransferItem> read;
        for (TransferItem &item : readItems_(jobID, itemIDs.subspan(next, end - next)))
            read.emplace(item.id, std::move(item));
        for (; next < end; ++next)
            if (const auto item = read.find(itemIDs[next]); item != read.end())
                copied.push_back(wholeOf(small_.at(itemIDs[next]), itemIDs[next], std::move(item->second)));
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
    const std::size_t excess = whole_.size() - paging_.keptWhole;
    const std::size_t count = std::min(excess, candidates.size());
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
    default:
        return false;
    }
}

void QueueEntries::makeSmall(iterator whole)
{
    const QueueEntry &entry = whole->second;
    const Uuid itemID = whole->first;
    small_.insert_or_assign(itemID, Small{entry.item.jobID, entry.bytesConfirmed, entry.attempts,
                                          entry.operation, entry.state, entry.verification});
    if (entry.detail)
        smallDetail_.insert_or_assign(itemID, *entry.detail);
    lastUse_.erase(itemID);
    whole_.erase(whole);
}

QueueEntry QueueEntries::wholeOf(const Small &small, const Uuid &itemID, TransferItem item) const
{
    QueueEntry entry{std::move(item),    small.operation, small.state,   small.bytesConfirmed,
                     small.verification, std::nullopt,    small.attempts};
    if (const auto detail = smallDetail_.find(itemID); detail != smallDetail_.end())
        entry.detail = detail->second;
    return entry;
}

void QueueEntries::readIn(const Uuid &jobID, const Uuid &itemID)
{
    std::vector<Uuid> page;
    for (const Uuid &id : pageFrom_(jobID, itemID, paging_.pageSize))
        if (small_.contains(id))
            page.push_back(id);
    for (TransferItem &item : readItems_(jobID, page)) {
        const auto small = small_.find(item.id);
        if (small == small_.end())
            continue;
        const Uuid id = item.id;
        whole_.insert_or_assign(id, wholeOf(small->second, id, std::move(item)));
        small_.erase(small);
        smallDetail_.erase(id);
        touch(id);
    }
}

} // namespace corvane
