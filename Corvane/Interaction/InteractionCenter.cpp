#include "Corvane/Interaction/InteractionCenter.h"

#include "Corvane/Threads/ThreadHandOver.h"

#include <QMetaObject>
#include <QPromise>
#include <QThread>

#include <functional>
#include <utility>

namespace corvane {

// One suspended ask. Resumed exactly once: by its answer, or with `cancelled` when it is dropped unanswered
// (the broker went away with it in a list or in a posted call).
struct InteractionCenter::Asker {
    Asker(InteractionRequest request, std::optional<QString> server, std::stop_token stop)
        : request(std::move(request)), server(std::move(server)), stop(std::move(stop))
    {
        promise.start();
    }
    ~Asker() { resume(answer::Cancelled{}); }

    Asker(const Asker &) = delete;
    Asker &operator=(const Asker &) = delete;

    void resume(InteractionAnswer answer)
    {
        if (resumed)
            return;
        resumed = true;
        // Waits for a stop reaction running on another thread, which only posts a call.
        onStop.reset();
        promise.addResult(std::move(answer));
        promise.finish();
    }

    const InteractionRequest request;
    const std::optional<QString> server;
    const std::stop_token stop;
    QPromise<InteractionAnswer> promise;
    bool resumed = false;
    bool hasWaited = false; // it has been in the waiting list, so its stop is looked at on its turn
    std::optional<std::stop_callback<std::function<void()>>> onStop; // while its question is up
};

InteractionCenter::InteractionCenter(QObject *parent) : QObject(parent) {}

InteractionCenter::~InteractionCenter()
{
    // Askers held by calls still posted to this object are answered when Qt drops those calls.
    auto current = std::move(continuation_);
    auto waiters = std::move(waiting_);
    if (current)
        current->resume(answer::Cancelled{});
    for (const auto &waiter : waiters)
        waiter->resume(answer::Cancelled{});
}

QFuture<InteractionAnswer> InteractionCenter::ask(InteractionRequest request, std::optional<QString> server,
                                                  std::stop_token stop)
{
    auto asker = std::make_shared<Asker>(std::move(request), std::move(server), std::move(stop));
    QFuture<InteractionAnswer> future = asker->promise.future();
    if (QThread::currentThread() == thread())
        takeTurn(std::move(asker));
    else
        postTo(this, [this, asker = std::move(asker)]() mutable { takeTurn(std::move(asker)); });
    return future;
}

void InteractionCenter::close()
{
    closed_ = true;
    if (pending_)
        finish(answer::Cancelled{});
    for (const auto &waiter : std::exchange(waiting_, {}))
        waiter->resume(answer::Cancelled{});
}

void InteractionCenter::answer(InteractionAnswer answer, std::int64_t token)
{
    if (token != token_ || !pending_)
        return;
    finish(std::move(answer));
}

void InteractionCenter::takeTurn(std::shared_ptr<Asker> asker)
{
    if (closed_) {
        asker->resume(answer::Cancelled{});
        return;
    }
    if (asker->hasWaited && asker->stop.stop_requested()) {
        if (!pending_)
            wakeFirstWaiter();
        asker->resume(answer::Cancelled{});
        return;
    }
    if (pending_) {
        asker->hasWaited = true;
        waiting_.push_back(std::move(asker));
        return;
    }

    const std::int64_t token = token_ + 1;
    // A stop, even one requested before now, ends this question only while it is still the one up.
    asker->onStop.emplace(asker->stop, [this, token] {
        postTo(this, [this, token] {
            if (token_ == token && pending_)
                finish(answer::Cancelled{});
        });
    });
    continuation_ = asker;
    publish(asker->request, asker->server, token);
}

void InteractionCenter::finish(InteractionAnswer answer)
{
    auto asker = std::move(continuation_);
    continuation_.reset();
    publish(std::nullopt, std::nullopt, token_ + 1);
    if (asker)
        asker->resume(std::move(answer));
    wakeFirstWaiter();
}

void InteractionCenter::wakeFirstWaiter()
{
    if (waiting_.empty())
        return;
    auto waiter = std::move(waiting_.front());
    waiting_.pop_front();
    QMetaObject::invokeMethod(
        this, [this, waiter = std::move(waiter)]() mutable { takeTurn(std::move(waiter)); },
        Qt::QueuedConnection);
}

void InteractionCenter::publish(std::optional<InteractionRequest> request, std::optional<QString> server,
                                std::int64_t token)
{
    const bool requestChanged = pending_ != request;
    const bool serverChanged = pendingServer_ != server;
    const bool tokenMoved = token_ != token;
    pending_ = std::move(request);
    pendingServer_ = std::move(server);
    token_ = token;
    if (requestChanged)
        emit pendingChanged();
    if (serverChanged)
        emit pendingServerChanged();
    if (tokenMoved)
        emit tokenChanged();
}

} // namespace corvane
