/*
 * Answers questions about the whole queue by scanning the entries of every route on the background
 * helper, then checking the matches against the model. Both readers copy the routes before the
 * work starts, so the scan never touches the model. The scan picks candidates by route and entry.
 * Back in the completion callback, bringUpToDate drops or refreshes each candidate, because its
 * state may have changed since it was read.
 */
#include "Corvane/Queue/QueueReaders.h"

#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/TransferQueues.h"
#include "TransferCore/PathText.h"

#include <QPointer>

namespace corvane {

namespace {

// Calls `visit` with every entry of `routes`, in row order, a page at a time; stops early once `stop` is
// requested. Background only.
void visitEntries(const std::vector<QueueRoute> &routes, const std::stop_token &stop,
                  const std::function<void(const QueueRoute &, const QueueEntry &)> &visit)
{
    constexpr std::size_t readSize = 4096;
    for (const QueueRoute &route : routes) {
        // The stop is looked at between pages, so a page already read is visited to its end, and
        // after a stop the remaining routes are passed over without a read.
        for (std::size_t first = 0; !stop.stop_requested(); first += readSize) {
            const std::vector<QueueEntry> page = route.queue->orderedEntries(first, readSize);
            for (const QueueEntry &entry : page)
                visit(route, entry);
            // A short page ends the queue: with 5,000 entries the reads start at 0 and 4,096, and
            // the second brings 904. A queue of exactly 4,096 takes a second, empty read to end.
            if (page.size() < readSize)
                break;
        }
    }
}

} // namespace

void readArrivingRows(const QueueModel &model, std::string folder, std::optional<std::string> destinationKey,
                      QObject *receiver, std::function<void(std::vector<QueueRow>)> done)
{
    // Here `done` runs before this function returns, unlike the background path.
    if (!destinationKey) {
        done({});
        return;
    }
    runInBackground(
        receiver,
        [routes = model.transferQueues().routes(), folder = std::move(folder),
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
        [model = QPointer(&model), done = std::move(done)](Outcome<std::vector<QueueRow>> outcome) {
            // A failed read or a model that is gone leaves this empty, so the caller cannot tell
            // either from no arrivals.
            std::vector<QueueRow> arriving;
            if (outcome.succeeded() && model)
                for (QueueRow &row : outcome.value())
                    if (model->bringUpToDate(row) && !isTerminal(row.state))
                        arriving.push_back(std::move(row));
            done(std::move(arriving));
        });
}

void readBusyLocalPaths(const QueueModel &model, QObject *receiver,
                        std::function<void(Outcome<std::vector<std::string>>)> done)
{
    struct Busy {
        Uuid itemID;
        std::string path;
    };
    runInBackground(
        receiver,
        [routes = model.transferQueues().routes()](std::stop_token stop) {
            std::vector<Busy> found;
            visitEntries(routes, stop, [&](const QueueRoute &route, const QueueEntry &entry) {
                if (isTerminal(entry.state))
                    return;
                // When both ends are local, one entry gives two paths under the same id, source
                // first.
                if (route.sourceIsLocal)
                    found.push_back({entry.item.id, entry.item.sourcePath});
                if (route.targetIsLocal)
                    found.push_back({entry.item.id, entry.item.targetPath});
            });
            return found;
        },
        [model = QPointer(&model), done = std::move(done)](Outcome<std::vector<Busy>> outcome) {
            // A failed read stays a failure, so it is not taken for "nothing busy"; a model that
            // is gone gives an empty success.
            if (!outcome.succeeded() || !model) {
                done(outcome.succeeded() ? Outcome<std::vector<std::string>>::success({})
                                         : Outcome<std::vector<std::string>>::failure(outcome.error()));
                return;
            }
            std::vector<std::string> busy;
            for (Busy &path : outcome.value()) {
                // Only the id is filled in: the state tested below comes from the model.
                QueueRow row;
                row.id = path.itemID;
                if (model->bringUpToDate(row) && !isTerminal(row.state))
                    busy.push_back(std::move(path.path));
            }
            done(Outcome<std::vector<std::string>>::success(std::move(busy)));
        });
}

} // namespace corvane
