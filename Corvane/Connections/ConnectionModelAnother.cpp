// The connection model's further connections: one more signed-in SFTP connection to a saved server for a
// transfer, made with what the run already knows and never with a question.

#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Connections/TransferConnections.h"
#include "Corvane/Threads/Background.h"

#include <QPromise>

namespace corvane {

ConnectionModel::ServiceFuture ConnectionModel::anotherConnection(const ConnectionProfile &profile)
{
    auto promise = std::make_shared<QPromise<std::shared_ptr<FileService>>>();
    promise->start();
    ServiceFuture future = promise->future();
    const BackgroundTask work = runInBackground(
        this,
        [profile, transfers = transfers_](std::stop_token stop) {
            return transfers->another(profile, std::move(stop));
        },
        [this, promise](Outcome<std::shared_ptr<FileService>> outcome) {
            // One that cancelAll() has ended already is not ended again.
            if (std::erase_if(further_, [&](const Further &further) { return further.promise == promise; }) ==
                0)
                return;
            if (outcome.succeeded())
                promise->addResult(outcome.value());
            else
                promise->setException(std::make_exception_ptr(outcome.error()));
            promise->finish();
        });
    further_.push_back(Further{promise, work});
    return future;
}

} // namespace corvane
