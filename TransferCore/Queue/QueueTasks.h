#pragma once

// The threads a transfer queue runs its item runs on. Each run gets a stop source of its own and runs on a
// worker thread of the set: an idle one when there is one, else a new one. A worker that has run a task waits
// for the next one and ends once it has waited idleTimeout without one, or when the set is destroyed, so a
// queue copying many small files starts each run without starting a thread. The set counts the runs given to
// it until each has ended, so that its owner can stop them all and wait until none is left. Every run given
// to the set runs, also one stopped before a worker took it (it sees its token stopped). A worker that finds
// its queue gone simply ends, so a queue may be dropped by one of its own runs.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>

namespace corvane {

class QueueTasks {
public:
    // How long an idle worker waits for a next run before it ends.
    static constexpr std::chrono::milliseconds idleTimeout{2000};

    QueueTasks();
    // Stops every run, waits for all but the calling one to end, and lets the idle workers go.
    ~QueueTasks();

    QueueTasks(const QueueTasks &) = delete;
    QueueTasks &operator=(const QueueTasks &) = delete;

    // Runs `work` with `stop`'s token on a worker thread, which takes the name `label` for it. Throws
    // std::system_error when no worker is idle and no thread can be started (nothing is run then). Any
    // thread.
    void start(const std::string &label, std::stop_source stop, std::function<void(std::stop_token)> work);

    // Requests every run not yet ended to stop. Does not wait.
    void stopAll();

    // Blocks until every run other than the calling thread's own has ended.
    void waitForAll();

    // Worker threads alive now, idle or running. For tests.
    std::int64_t workerCount() const;

private:
    struct Task {
        std::uint64_t id = 0;
        std::string label;
        std::stop_source stop;
        std::function<void(std::stop_token)> work;
    };
    struct Run {
        std::stop_source stop;
        std::optional<std::thread::id> worker; // set once a worker has taken it
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;   // a run has ended
        std::condition_variable waiting; // a task was queued, or the set is closing
        std::unordered_map<std::uint64_t, Run> live;
        std::deque<Task> queued;
        std::uint64_t nextID = 1;
        std::int64_t workers = 0;
        std::int64_t idle = 0;
        bool closing = false;
    };

    static void work(const std::shared_ptr<Shared> &shared);

    std::shared_ptr<Shared> shared_;
};

} // namespace corvane
