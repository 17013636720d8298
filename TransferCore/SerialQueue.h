#pragma once

// One named worker thread that runs submitted tasks one after the other, in submission order. Used where the
// order of calls matters, such as every library call of one SSH connection.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

namespace corvane {

class SerialQueue {
public:
    // Starts the worker thread, named after `label` (the OS keeps its first 15 bytes; label() keeps it
    // whole).
    explicit SerialQueue(std::string label);

    // Runs every task already submitted, then stops the thread. Blocks until it has stopped; must not be
    // called from a task of this queue.
    ~SerialQueue();

    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    const std::string &label() const { return label_; }

    // Queues `task` and returns at once; the future gives its result or rethrows what it threw. Safe from any
    // thread. A task that waits for the future of a later task of the same queue deadlocks it.
    template <typename F> auto submit(F &&task) -> std::future<std::invoke_result_t<std::decay_t<F>>>
    {
        using Result = std::invoke_result_t<std::decay_t<F>>;
        auto packaged = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(task));
        auto future = packaged->get_future();
        enqueue([packaged] { (*packaged)(); });
        return future;
    }

private:
    void enqueue(std::function<void()> task);
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace corvane
