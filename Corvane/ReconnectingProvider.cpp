/*
 * Lets a worker thread ask a blocking question of a model that lives on another thread and answers
 * with futures. service() and anotherService() differ only in the question they pass to
 * awaitModel, which posts it to the model's thread and sleeps until an answer, an error or a stop
 * arrives. invalidate() posts in the same way but waits for nothing.
 */
#include "Corvane/ReconnectingProvider.h"

#include "Corvane/ConnectionModel.h"
#include "Corvane/ThreadHandOver.h"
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
    return awaitModel(stop, [](ConnectionModel &model, const ConnectionProfile &profile) {
        return model.liveService(profile);
    });
}

std::shared_ptr<FileService> ReconnectingProvider::anotherService(std::stop_token stop)
{
    return awaitModel(stop, [](ConnectionModel &model, const ConnectionProfile &profile) {
        return model.anotherConnection(profile);
    });
}

std::shared_ptr<FileServiceProvider> ReconnectingProvider::forTransfers(const ConnectionProfile &profile,
                                                                        ConnectionModel &model,
                                                                        std::size_t limit,
                                                                        std::chrono::milliseconds linger)
{
    auto live = std::make_shared<ReconnectingProvider>(profile, model);
    if (!ConnectionModel::allowsAnotherConnection(profile))
        return live;
    // The lambda shares ownership of the live provider, so it stays usable for as long as the
    // returned provider may ask for another connection.
    return ConnectionPerRunProvider::make(
        live, [live](std::stop_token stop) { return live->anotherService(stop); }, limit, linger,
        ConnectionPerRunProvider::FirstConnection::lastResort);
}

std::shared_ptr<FileService> ReconnectingProvider::awaitModel(std::stop_token stop, Ask ask)
{
    // What the GUI thread hands back: the model's answer, once it is there.
    struct Wait {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
        std::shared_ptr<FileService> service;
        std::exception_ptr error;
    };
    // Shared rather than on the stack: a stopped caller leaves at once, while the posted work may
    // still write its answer here later.
    auto wait = std::make_shared<Wait>();
    const auto deliver = [wait](std::shared_ptr<FileService> service, std::exception_ptr error) {
        {
            std::lock_guard guard(wait->lock);
            wait->service = std::move(service);
            wait->error = std::move(error);
            wait->done = true;
        }
        wait->changed.notify_all();
    };

    ConnectionModel *model = model_.data();
    if (!model)
        throw stopped();
    // The closure takes copies and not this provider, which may be gone by the time the model's
    // thread runs it.
    postTo(model, [model, profile = profile_, deliver, ask = std::move(ask)] {
        std::optional<ConnectionProfile> current;
        if (model->profileLookup())
            current = model->profileLookup()(profile.id());
        ask(*model, current.value_or(profile))
            .then(model, [deliver](const ConnectionModel::ServiceFuture &done) {
                // result() rethrows what the connect failed with, so success and failure both
                // reach the waiting thread through deliver.
                try {
                    deliver(done.result(), nullptr);
                } catch (...) {
                    deliver(nullptr, std::current_exception());
                }
            });
    });

    // Made before the lock is taken: a stop already requested runs the callback at once.
    std::stop_callback wake(stop, [wait] {
        // Without the lock, a stop could fall between the waiter's check and its sleep, and the
        // wake-up would be lost.
        std::lock_guard inner(wait->lock);
        wait->changed.notify_all();
    });
    // Declared after the stop callback, so it unlocks first on the way out. The callback's
    // destructor waits for a running callback, which itself needs this lock.
    std::unique_lock guard(wait->lock);
    wait->changed.wait(guard, [&] { return wait->done || stop.stop_requested(); });
    // An answer that arrived together with a stop still counts, since done is looked at first.
    if (!wait->done)
        throw stopped();
    if (wait->error)
        std::rethrow_exception(wait->error);
    return wait->service;
}

void ReconnectingProvider::invalidate(const std::shared_ptr<FileService> &service) noexcept
{
    ConnectionModel *model = model_.data();
    if (!model)
        return;
    postTo(model, [model, profile = profile_, service] { model->invalidate(profile, service); });
}

} // namespace corvane
