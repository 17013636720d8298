/*
 * Hands workers a server's live service from a table shared with the model, or throws an exception
 * carrying a wait when the table has none. The connect is posted to the model's thread, and its
 * end comes back through a ConnectEnd that the posted work and the wait own together. That end
 * brings success or a failure but no service, so the woken caller has to call service() again.
 */
#include "Corvane/Connections/ReconnectingProvider.h"

#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Connections/TransferConnections.h"
#include "Corvane/Threads/ThreadHandOver.h"
#include "TransferCore/TransferError.h"

#include <mutex>
#include <optional>
#include <vector>

namespace corvane {

namespace {

// The end of one connect the model makes, told to every wait for it: at once to one that comes after.
class ConnectEnd {
public:
    // Calls `ready` on the caller's own thread when the connect has already ended; otherwise end()
    // calls it later, on the thread that ends the connect.
    void add(ServiceNotReady::Ready ready)
    {
        std::unique_lock guard(lock_);
        if (!ended_) {
            waiting_.push_back(std::move(ready));
            return;
        }
        // Copied out and unlocked first, so that `ready` may come back into this object without
        // blocking on the lock.
        const std::exception_ptr failure = *ended_;
        guard.unlock();
        ready(failure);
    }

    void end(std::exception_ptr failure)
    {
        std::vector<ServiceNotReady::Ready> waiting;
        {
            // Setting the result and emptying the list under one lock means a concurrent add()
            // either lands in this batch or sees the result, so no wait is lost or told twice.
            std::lock_guard guard(lock_);
            ended_ = failure;
            waiting.swap(waiting_);
        }
        for (const ServiceNotReady::Ready &ready : waiting)
            ready(failure);
    }

private:
    std::mutex lock_;
    // Two levels of empty: no value means still connecting, while a value holding a null pointer
    // means the connect succeeded.
    std::optional<std::exception_ptr> ended_;
    std::vector<ServiceNotReady::Ready> waiting_;
};

} // namespace

ReconnectingProvider::ReconnectingProvider(ConnectionProfile profile, ConnectionModel &model)
    : profile_(std::move(profile)), model_(&model), connections_(model.transferConnections())
{}

std::shared_ptr<FileService> ReconnectingProvider::service(std::stop_token)
{
    // The token goes unused because nothing here blocks: the table is read or the connect is
    // posted.
    if (auto live = connections_->live(profile_.id()))
        return live;
    throw connectOnModel();
}

std::shared_ptr<FileService> ReconnectingProvider::anotherService(std::stop_token stop)
{
    return connections_->another(profile_, std::move(stop));
}

std::shared_ptr<FileServiceProvider> ReconnectingProvider::forTransfers(const ConnectionProfile &profile,
                                                                        ConnectionModel &model,
                                                                        std::size_t limit,
                                                                        std::chrono::milliseconds linger)
{
    auto live = std::make_shared<ReconnectingProvider>(profile, model);
    if (!TransferConnections::allowsAnother(profile))
        return live;
    // The lambda holds `live` by shared pointer, so the provider lasts as long as anything that
    // may still ask it for another connection.
    return ConnectionPerRunProvider::make(
        live, [live](std::stop_token stop) { return live->anotherService(stop); }, limit, linger,
        ConnectionPerRunProvider::FirstConnection::lastResort);
}

ServiceNotReady ReconnectingProvider::connectOnModel() const
{
    ConnectionModel *model = model_.data();
    if (!model)
        throw TransferError::cancelled(); // the application quits
    const auto end = std::make_shared<ConnectEnd>();
    // Captures a copy of the profile, not `this`, since the provider may be gone when the model's
    // thread gets to this.
    postTo(model, [model, profile = profile_, end] {
        std::optional<ConnectionProfile> current;
        if (model->profileLookup())
            current = model->profileLookup()(profile.id());
        // Joins a connect under way for the profile, else connects; ends at once when the model has it live.
        model->liveService(current.value_or(profile))
            .then(model, [end](const ConnectionModel::ServiceFuture &done) {
                // result() is called only to rethrow a failed connect's exception; the service it
                // yields is dropped, as the waiting caller reads it from the table.
                try {
                    done.result();
                    end->end(nullptr);
                } catch (...) {
                    end->end(std::current_exception()); // passed on to every wait for this connect
                }
            });
    });
    const std::string reason =
        "waiting for the connection to " + ConnectionModel::promptLabel(profile_).toStdString();
    return ServiceNotReady(reason, [end](ServiceNotReady::Ready ready) { end->add(std::move(ready)); });
}

void ReconnectingProvider::invalidate(const std::shared_ptr<FileService> &service) noexcept
{
    // Dropped here at once, so that no worker takes it again while the model hears of it.
    connections_->drop(profile_.id(), service);
    ConnectionModel *model = model_.data();
    if (!model)
        return;
    // The captured pointer keeps the service alive until the model has handled the call.
    postTo(model, [model, profile = profile_, service] { model->invalidate(profile, service); });
}

} // namespace corvane
