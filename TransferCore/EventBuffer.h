#pragma once

// The buffer between a producer thread and the one consumer of its events, for streams that end with one
// last event: the producer never waits (the buffer has no bound) and the consumer blocks in `next` until an
// event comes, the stream has ended, or its stop token fires. Safe to use from any thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace corvane {

template <typename Event> class EventBuffer {
public:
    // Adds `event`; `last` says it is the stream's last. Ignored once the consumer has abandoned the stream.
    void push(Event event, bool last)
    {
        {
            const std::lock_guard lock(mutex_);
            if (abandoned_)
                return;
            finished_ = last;
            events_.push_back(std::move(event));
        }
        ready_.notify_all();
    }

    // Blocks until the next event; none once the last event was taken, or when `stop` is requested first
    // (then nothing more is handed out, not even what is already buffered).
    std::optional<Event> next(std::stop_token stop = {})
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, stop, [&] { return !events_.empty() || drained_; });
        if (stop.stop_requested() || events_.empty())
            return std::nullopt;
        Event event = std::move(events_.front());
        events_.pop_front();
        if (finished_ && events_.empty())
            drained_ = true;
        return event;
    }

    // Blocks as `next` does for the first event, then gathers more for at most `gatherFor`, until `most`
    // events or the last one are in hand, so that a consumer that hands events on pays per batch, not per
    // event. Empty once the last event was taken, or when `stop` is requested first.
    std::vector<Event> nextBatch(std::size_t most, std::chrono::steady_clock::duration gatherFor,
                                 std::stop_token stop = {})
    {
        std::vector<Event> batch;
        std::unique_lock lock(mutex_);
        ready_.wait(lock, stop, [&] { return !events_.empty() || drained_; });
        const auto until = std::chrono::steady_clock::now() + gatherFor;
        ready_.wait_until(lock, stop, until, [&] { return events_.size() >= most || finished_; });
        if (stop.stop_requested())
            return batch;
        while (!events_.empty() && batch.size() < most) {
            batch.push_back(std::move(events_.front()));
            events_.pop_front();
        }
        if (finished_ && events_.empty())
            drained_ = true;
        return batch;
    }

    // The consumer is gone: what is buffered is dropped, and so is everything pushed from now on.
    void abandon()
    {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
        events_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable_any ready_;
    std::deque<Event> events_;
    bool finished_ = false;  // the last event is buffered
    bool drained_ = false;   // and the consumer has taken it
    bool abandoned_ = false; // the consumer is gone
};

} // namespace corvane
