#pragma once

// The threads a transfer queue starts for its item runs. Each runs detached with a stop source of its own;
// the set counts the live ones, so that its owner can stop them all and wait until none is left. A thread
// that finds its queue gone simply ends, so a queue may be dropped by one of its own threads.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>

namespace corvane {

class QueueTasks {
public:
    QueueTasks();
    // Stops every thread and waits for all but the calling one to end.
    ~QueueTasks();

    QueueTasks(const QueueTasks &) = delete;
    QueueTasks &operator=(const QueueTasks &) = delete;

    // Runs `work` with `stop`'s token on a new thread named `label`. Throws std::system_error when no
    // thread can be started. Any thread.
    void start(const std::string &label, std::stop_source stop, std::function<void(std::stop_token)> work);

    // Requests every live thread to stop. Does not wait.
    void stopAll();

    // Blocks until every live thread other than the calling one has ended.
    void waitForAll();

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        std::unordered_map<std::thread::id, std::stop_source> live;
    };

    std::shared_ptr<Shared> shared_;
};

} // namespace corvane
