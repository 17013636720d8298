/*
 * Decides which queue items may share a run, first by the job's destination and then by the single
 * entry, and builds the run's item list.
 */
#include "TransferCore/Queue/SeveralFiles.h"

namespace corvane {

bool mayRunFilesTogether(const TransferJob &job)
{
    const std::optional<Endpoint> &server = job.destination.location.server;
    return !server || server->transferProtocol == TransferProtocol::sftp;
}

bool mayRunWithOthers(const QueueEntry &entry, bool ranBefore)
{
    const std::optional<ListedAttributes> &listed = entry.item.listed;
    // A missing listing or size rules the item out; a size of exactly 65536 bytes still qualifies,
    // 65537 does not.
    return entry.operation == TransferOperation::copy && entry.state == TransferState::queued && !ranBefore &&
           entry.item.verifiedOffset == 0 && listed && listed->kind == RemoteEntry::Kind::file &&
           listed->target == ListedAttributes::Target::absent && listed->size &&
           *listed->size <= severalFilesSizeLimit;
}

std::vector<Uuid> itemsOfRun(const Uuid &first, std::span<const Uuid> followers)
{
    std::vector<Uuid> items{first};
    items.insert(items.end(), followers.begin(), followers.end());
    return items;
}

} // namespace corvane
