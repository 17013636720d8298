/*
 * Delivers queue events to the subscribed listeners, one call at a time, on a single forwarder
 * thread. yield and afterDelivered append to the same buffer and wake that thread, so a
 * handed-over call runs after the events buffered before it. Each event goes to the listeners
 * found when its turn comes, outside the shared mutex but under the listener's own calling mutex,
 * on which unsubscribe waits. The thread co-owns the shared state, so it does not need the channel
 * object to go on.
 */
#include "TransferCore/Queue/QueueEventChannel.h"

#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/ThreadName.h"

#include <atomic>
#include <utility>
#include <variant>
#include <vector>

namespace corvane {

namespace {

// One subscribed listener. The forwarder holds `calling` for each call and calls only while `active`.
struct Subscriber {
    explicit Subscriber(QueueEventChannel::Listener listener) : listener(std::move(listener)) {}
    QueueEventChannel::Listener listener;
    std::atomic<bool> active{true};
    std::mutex calling;
};

} // namespace

struct ListenerToken::Shared {
    // Guards the other fields here; it is not held while a listener or a handed-over call runs.
    std::mutex mutex;
    std::condition_variable wake;
    // Events, and the calls handed over after them (afterDelivered), in order.
    std::deque<std::variant<QueueEvent, std::function<void()>>> buffered;
    bool finished = false;
    std::map<std::uint64_t, std::shared_ptr<Subscriber>> listeners;
    std::uint64_t nextID = 1;
    std::thread::id forwarderID;
};

ListenerToken::ListenerToken(ListenerToken &&other) noexcept
    : shared_(std::move(other.shared_)), id_(std::exchange(other.id_, 0))
{}

ListenerToken &ListenerToken::operator=(ListenerToken &&other) noexcept
{
    if (this != &other) {
        // Ends the subscription held so far, which may wait for a running call, before the other
        // token's is taken over.
        unsubscribe();
        shared_ = std::move(other.shared_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void ListenerToken::unsubscribe()
{
    const std::shared_ptr<Shared> shared = shared_.lock();
    shared_.reset();
    if (!shared)
        return;
    std::shared_ptr<Subscriber> subscriber;
    bool onForwarder = false;
    {
        std::lock_guard lock(shared->mutex);
        if (const auto found = shared->listeners.find(id_); found != shared->listeners.end()) {
            subscriber = found->second;
            shared->listeners.erase(found);
        }
        onForwarder = shared->forwarderID == std::this_thread::get_id();
    }
    if (!subscriber)
        return;
    // Erasing the listener is not enough, as the forwarder may already have it in its copied list.
    // The flag must change before the wait below: the forwarder tests it after taking calling, so
    // it either sees false or is waited for.
    subscriber->active = false;
    // A call in progress ends before this returns; later ones see the listener inactive. From within a
    // listener (on the forwarder) there is nothing to wait for: no other call is in progress.
    if (!onForwarder)
        std::lock_guard wait(subscriber->calling);
}

QueueEventChannel::QueueEventChannel() : shared_(std::make_shared<ListenerToken::Shared>())
{
    // Held while the thread starts, so the forwarder cannot get past its first lock, and so cannot
    // call a listener, before forwarderID is set.
    std::lock_guard lock(shared_->mutex);
    forwarder_ = std::thread([shared = shared_] { forward(shared); });
    shared_->forwarderID = forwarder_.get_id();
}

QueueEventChannel::~QueueEventChannel()
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->finished = true;
    }
    shared_->wake.notify_all();
    // The last owner may let go of the channel within a listener, and a thread cannot join itself.
    // Detached, it carries on with its own hold on the shared state.
    if (forwarder_.get_id() == std::this_thread::get_id())
        forwarder_.detach();
    else
        forwarder_.join();
}

void QueueEventChannel::yield(QueueEvent event)
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->buffered.push_back(std::move(event));
    }
    shared_->wake.notify_one();
}

void QueueEventChannel::afterDelivered(std::function<void()> then)
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->buffered.emplace_back(std::move(then));
    }
    shared_->wake.notify_one();
}

ListenerToken QueueEventChannel::subscribe(Listener listener)
{
    std::lock_guard lock(shared_->mutex);
    const std::uint64_t id = shared_->nextID++;
    shared_->listeners.emplace(id, std::make_shared<Subscriber>(std::move(listener)));
    return ListenerToken(shared_, id);
}

void QueueEventChannel::forward(const std::shared_ptr<ListenerToken::Shared> &shared)
{
    setCurrentThreadName("app.corvane.queue.events");
    for (;;) {
        std::unique_lock lock(shared->mutex);
        shared->wake.wait(lock, [&] { return shared->finished || !shared->buffered.empty(); });
        // finished alone does not end the thread: what is still buffered is delivered first, and a
        // joining destructor waits for that.
        if (shared->buffered.empty())
            return;
        auto handed = std::move(shared->buffered.front());
        shared->buffered.pop_front();
        // Unlocked before any call out, so that a listener may itself yield, subscribe or
        // unsubscribe without blocking on this mutex.
        lock.unlock();
        if (auto *then = std::get_if<std::function<void()>>(&handed)) {
            // An exception that left the thread's function would end the whole process.
            try {
                (*then)();
            } catch (...) {
                logCurrentFailure("TransferQueue", "a call after the queue's events failed");
            }
            continue;
        }
        const QueueEvent &event = std::get<QueueEvent>(handed);

        // Copied at delivery, so a listener that subscribes while an event is still buffered
        // receives it too. The shared pointers keep a subscriber alive when it is unsubscribed
        // during the round.
        std::vector<std::shared_ptr<Subscriber>> subscribers;
        {
            std::lock_guard pick(shared->mutex);
            for (const auto &[id, subscriber] : shared->listeners)
                subscribers.push_back(subscriber);
        }
        for (const auto &subscriber : subscribers) {
            std::lock_guard call(subscriber->calling);
            if (!subscriber->active)
                continue;
            // A listener must not throw; one that does loses only its own call, which is written down.
            try {
                subscriber->listener(event);
            } catch (...) {
                logCurrentFailure("TransferQueue", "a queue event listener failed");
            }
        }
    }
}

} // namespace corvane
