#pragma once

// Delivers a queue's events to its listeners outside the queue's lock: the queue hands each event over
// without waiting (the buffer has no bound), and one forwarding thread passes the events on, one at a time
// and in the order they were handed over, to every listener subscribed at that moment. A slow listener delays
// later events but never the queue, and no event is lost.

#include "TransferCore/Queue/QueueEntry.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace corvane {

// Keeps one listener subscribed; dropping it (or unsubscribe) ends the subscription. Move-only.
class ListenerToken {
public:
    ListenerToken() = default;
    ListenerToken(ListenerToken &&other) noexcept;
    ListenerToken &operator=(ListenerToken &&other) noexcept;
    ListenerToken(const ListenerToken &) = delete;
    ListenerToken &operator=(const ListenerToken &) = delete;
    ~ListenerToken() { unsubscribe(); }

    // After it returns the listener is not called again; unless called from within the listener itself, it
    // waits for a call in progress to end.
    void unsubscribe();

private:
    friend class QueueEventChannel;
    struct Shared;
    ListenerToken(std::weak_ptr<Shared> shared, std::uint64_t id) : shared_(std::move(shared)), id_(id) {}

    std::weak_ptr<Shared> shared_;
    std::uint64_t id_ = 0;
};

class QueueEventChannel {
public:
    // Called on the channel's forwarding thread, never with a queue's lock held.
    using Listener = std::function<void(const QueueEvent &)>;

    // Starts the forwarding thread, named "app.corvane.queue.events".
    QueueEventChannel();
    // Finishes the channel: what was handed over before is still delivered, then the thread ends. Waits for
    // that, unless it runs on the forwarding thread itself (a listener that drops the last owner).
    ~QueueEventChannel();

    QueueEventChannel(const QueueEventChannel &) = delete;
    QueueEventChannel &operator=(const QueueEventChannel &) = delete;

    // Hands one event over for delivery; never waits for a listener. Any thread.
    void yield(QueueEvent event);

    // Calls `then` on the forwarding thread once every event handed over before has been passed to the
    // listeners. Any thread.
    void afterDelivered(std::function<void()> then);

    // Adds a listener for the events handed over from now on. Any thread.
    [[nodiscard]] ListenerToken subscribe(Listener listener);

private:
    // The forwarding thread's loop; it holds the shared part itself, so a detached forwarder outlives the
    // channel.
    static void forward(const std::shared_ptr<ListenerToken::Shared> &shared);

    std::shared_ptr<ListenerToken::Shared> shared_;
    std::thread forwarder_;
};

} // namespace corvane
