// The queue model's readers of every row: what the arriving lists, the volumes' ejection and the transfer
// activity ask of the whole queue.

#include "Corvane/Queue/QueueModel.h"
#include "TransferCore/FileTools/SaturatingSum.h"
#include "TransferCore/PathText.h"

namespace corvane {

std::vector<QueueModel::QueueRoute> QueueModel::routes() const
{
    return {queues_.begin(), queues_.end()};
}

void QueueModel::visitEntries(const std::vector<QueueRoute> &routes, const std::stop_token &stop,
                              const std::function<void(const QueueRoute &, const QueueEntry &)> &visit)
{
    constexpr std::size_t pageSize = 4096;
    for (const QueueRoute &route : routes) {
        for (std::size_t first = 0; !stop.stop_requested(); first += pageSize) {
            const std::vector<QueueEntry> page = route.queue->orderedEntries(first, pageSize);
            for (const QueueEntry &entry : page)
                visit(route, entry);
            if (page.size() < pageSize)
                break;
        }
    }
}

void QueueModel::readArrivingRows(std::string folder, std::optional<std::string> destinationKey,
                                  QObject *receiver, std::function<void(std::vector<QueueRow>)> done) const
{
    if (!destinationKey) {
        done({});
        return;
    }
    runInBackground(
        receiver,
        [routes = routes(), folder = std::move(folder),
         key = std::move(*destinationKey)](std::stop_token stop) {
            std::vector<QueueRow> found;
            visitEntries(routes, stop, [&](const QueueRoute &route, const QueueEntry &entry) {
                if (route.destinationKey == key &&
                    entry.operation != TransferOperation::removeAtDestination &&
                    PathText::folderOf(entry.item.targetPath) == folder)
                    found.push_back(QueueRow::of(entry));
            });
            return found;
        },
        [model = QPointer(this), done = std::move(done)](Outcome<std::vector<QueueRow>> outcome) {
            std::vector<QueueRow> arriving;
            if (outcome.succeeded() && model)
                for (QueueRow &row : outcome.value())
                    if (model->bringUpToDate(row) && !isTerminal(row.state))
                        arriving.push_back(std::move(row));
            done(std::move(arriving));
        });
}

void QueueModel::readBusyLocalPaths(QObject *receiver,
                                    std::function<void(Outcome<std::vector<std::string>>)> done) const
{
    struct Busy {
        Uuid itemID;
        std::string path;
    };
    runInBackground(
        receiver,
        [routes = routes()](std::stop_token stop) {
            std::vector<Busy> found;
            visitEntries(routes, stop, [&](const QueueRoute &route, const QueueEntry &entry) {
                if (isTerminal(entry.state))
                    return;
                if (route.sourceIsLocal)
                    found.push_back({entry.item.id, entry.item.sourcePath});
                if (route.targetIsLocal)
                    found.push_back({entry.item.id, entry.item.targetPath});
            });
            return found;
        },
        [model = QPointer(this), done = std::move(done)](Outcome<std::vector<Busy>> outcome) {
            if (!outcome.succeeded() || !model) {
                done(outcome.succeeded() ? Outcome<std::vector<std::string>>::success({})
                                         : Outcome<std::vector<std::string>>::failure(outcome.error()));
                return;
            }
            std::vector<std::string> busy;
            for (Busy &path : outcome.value())
                if (const std::optional<std::size_t> found = model->rowOf(path.itemID);
                    found && !isTerminal(model->slots_[*found].state))
                    busy.push_back(std::move(path.path));
            done(Outcome<std::vector<std::string>>::success(std::move(busy)));
        });
}

bool QueueModel::bringUpToDate(QueueRow &row) const
{
    const std::optional<std::size_t> found = rowOf(row.id);
    if (!found)
        return false;
    applySlot(row, slots_[*found]);
    if (const QueueRow *known = wholeRow(*found)) {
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

std::optional<double> QueueModel::unfinishedProgress() const
{
    std::int64_t confirmed = 0;
    std::int64_t total = 0;
    bool any = false;
    for (std::size_t index = 0; index < slots_.size(); ++index) {
        const QueueSlot &slot = slots_[index];
        if (isTerminal(slot.state))
            continue;
        if (slot.totalBytes < 0)
            return std::nullopt;
        any = true;
        confirmed = saturatingAdd(confirmed, slot.bytesConfirmed);
        total = saturatingAdd(total, slot.totalBytes);
    }
    if (!any || total < 1)
        return std::nullopt;
    return static_cast<double>(confirmed) / static_cast<double>(total);
}

} // namespace corvane
