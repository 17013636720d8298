#include "Corvane/Connections/ReconnectingProvider.h"

#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Threads/ThreadHandOver.h"
#include "TransferCore/TransferError.h"

#include <condition_variable>
#include <mutex>

namespace corvane {

namespace {

TransferError stopped()
{
    return TransferError(TransferErrorCategory::cancelled, std::nullopt, "cancelled");
}

} // namespace

ReconnectingProvider::ReconnectingProvider(ConnectionProfile profile, ConnectionModel &model)
    : profile_(std::move(profile)), model_(&model)
{}

std::shared_ptr<FileService> ReconnectingProvider::service(std::stop_token stop)
{
    auto answer = askModel(
        stop,
        [](ConnectionModel &model, const ConnectionProfile &profile) { return model.liveService(profile); },
        Unfinished::handedBack);
    if (auto *pending = std::get_if<ConnectionModel::ServiceFuture>(&answer))
        throw notReady(std::move(*pending));
    return std::get<std::shared_ptr<FileService>>(std::move(answer));
}

std::shared_ptr<FileService> ReconnectingProvider::anotherService(std::stop_token stop)
{
    // Nothing is asked on such a connect: it is waited for.
    return std::get<std::shared_ptr<FileService>>(askModel(
        stop,
        [](ConnectionModel &model, const ConnectionProfile &profile) {
            return model.anotherConnection(profile);
        },
        Unfinished::awaited));
}

std::shared_ptr<FileServiceProvider> ReconnectingProvider::forTransfers(const ConnectionProfile &profile,
                                                                        ConnectionModel &model,
                                                                        std::size_t limit,
                                                                        std::chrono::milliseconds linger)
{
    auto live = std::make_shared<ReconnectingProvider>(profile, model);
    if (!ConnectionModel::allowsAnotherConnection(profile))
        return live;
    return ConnectionPerRunProvider::make(
        live, [live](std::stop_token stop) { return live->anotherService(stop); }, limit, linger,
        ConnectionPerRunProvider::FirstConnection::lastResort);
}

std::variant<std::shared_ptr<FileService>, ConnectionModel::ServiceFuture>
ReconnectingProvider::askModel(std::stop_token stop, Ask ask, Unfinished unfinished)
{
    using Answer = std::variant<std::shared_ptr<FileService>, ConnectionModel::ServiceFuture>;
    // What the GUI thread hands back: the model's answer, once it is there.
    struct Wait {
        std::mutex lock;
        std::condition_variable changed;
        std::optional<Answer> answer;
        std::exception_ptr error;
    };
    auto wait = std::make_shared<Wait>();
    const auto deliver = [wait](Answer answer, std::exception_ptr error) {
        {
            std::lock_guard guard(wait->lock);
            wait->answer = std::move(answer);
            wait->error = std::move(error);
        }
        wait->changed.notify_all();
    };

    ConnectionModel *model = model_.data();
    if (!model)
        throw stopped();
    postTo(model, [model, profile = profile_, deliver, ask = std::move(ask), unfinished] {
        std::optional<ConnectionProfile> current;
        if (model->profileLookup())
            current = model->profileLookup()(profile.id());
        auto future = ask(*model, current.value_or(profile));
        if (unfinished == Unfinished::handedBack && !future.isFinished()) {
            deliver(future, nullptr);
            return;
        }
        future.then(model, [deliver](const ConnectionModel::ServiceFuture &done) {
            try {
                deliver(done.result(), nullptr);
            } catch (...) {
                deliver(nullptr, std::current_exception());
            }
        });
    });

    // Made before the lock is taken: a stop already requested runs the callback at once.
    std::stop_callback wake(stop, [wait] {
        std::lock_guard inner(wait->lock);
        wait->changed.notify_all();
    });
    std::unique_lock guard(wait->lock);
    wait->changed.wait(guard, [&] { return wait->answer || stop.stop_requested(); });
    if (!wait->answer)
        throw stopped();
    if (wait->error)
        std::rethrow_exception(wait->error);
    return std::move(*wait->answer);
}

ServiceNotReady ReconnectingProvider::notReady(ConnectionModel::ServiceFuture pending) const
{
    const std::string reason =
        "waiting for the connection to " + ConnectionModel::promptLabel(profile_).toStdString();
    return ServiceNotReady(reason, [model = model_, pending](ServiceNotReady::Ready ready) {
        ConnectionModel *owner = model.data();
        if (!owner)
            return; // the application quits
        // The future's continuation is set where the model lives.
        postTo(owner, [owner, pending, ready = std::move(ready)]() mutable {
            pending.then(owner, [ready](const ConnectionModel::ServiceFuture &done) {
                try {
                    done.result();
                    ready(nullptr);
                } catch (...) {
                    ready(std::current_exception());
                }
            });
        });
    });
}

void ReconnectingProvider::invalidate(const std::shared_ptr<FileService> &service) noexcept
{
    ConnectionModel *model = model_.data();
    if (!model)
        return;
    postTo(model, [model, profile = profile_, service] { model->invalidate(profile, service); });
}

} // namespace corvane
