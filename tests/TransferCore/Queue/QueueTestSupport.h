#pragma once

// What the queue tests share: a clock moved by hand, a state store over a real database that writes down and
// can fail any call, an event log that waits for what a test expects, gates that hold a run at a chosen call
// until the test lets it go (or the run is stopped), and a fixture that runs jobs through a queue between two
// folders of the local disk behind hooked file services.

#include "tests/TransferCore/Execution/ExecutorTestSupport.h"
#include "tests/TransferCore/Execution/HookedFileService.h"

#include "SQLiteStore/SQLiteStateStore.h"
#include "TransferCore/Queue/TransferQueue.h"
#include "TransferCore/Queue/TransferRoute.h"
#include "tests/LocalFS/LocalTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane {

inline void PrintTo(const QueueEntry &entry, std::ostream *out)
{
    *out << toString(entry.state) << " " << entry.item.targetPath << " bytes " << entry.bytesConfirmed
         << " attempts " << entry.attempts << " detail \"" << entry.detail.value_or("<none>") << "\"";
}

namespace test {

// How long a test waits for what it expects before it fails: a guard against a hang, not a speed target.
inline constexpr auto patience = std::chrono::seconds(120);

// Polls `done` until it holds; false after `patience`. For conditions no event announces.
inline bool waitUntil(const std::function<bool()> &done)
{
    return eventually(done, patience);
}

// Closes the queue; its destructor waits for its runs, so what the test made for it (folders, store)
// outlives them.
inline void release(std::unique_ptr<TransferQueue> &queue)
{
    queue.reset();
}

class ManualClock final : public ContinuousClock {
public:
    Instant now() const override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }

    void sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) const override
    {
        std::unique_lock lock(mutex_);
        const Instant deadline = now_ + duration;
        ++sleepers_;
        changed_.notify_all();
        std::condition_variable_any &wake = changed_;
        wake.wait(lock, stop, [&] { return now_ >= deadline; });
        --sleepers_;
        ++wakes_;
        changed_.notify_all();
    }

    void advance(std::chrono::nanoseconds step)
    {
        {
            std::lock_guard lock(mutex_);
            now_ += step;
        }
        changed_.notify_all();
    }

    // Blocks until `count` threads sleep on this clock.
    bool waitForSleepers(int count) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return sleepers_ >= count; });
    }

    // How many threads sleep on this clock now, and how many sleeps on it have ended so far.
    int sleepers() const
    {
        std::lock_guard lock(mutex_);
        return sleepers_;
    }
    int wakes() const
    {
        std::lock_guard lock(mutex_);
        return wakes_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    mutable int sleepers_ = 0;
    mutable int wakes_ = 0;
    Instant now_{std::chrono::hours(1)};
};

// The executor tests' recording store, which also keeps the item state writes of each item.
class QueueStore final : public RecordingStore {
public:
    using RecordingStore::RecordingStore;

    // The item state writes that reached the database for `id`, in order ("queued", "transferring", ...).
    std::vector<std::string> itemStatesWritten(const Uuid &id) const
    {
        std::vector<std::string> states;
        const std::string prefix = id.toString() + " ";
        for (const std::string &write : itemStates_.startingWith(prefix))
            states.push_back(write.substr(prefix.size()));
        return states;
    }

protected:
    void itemStateWritten(const Uuid &id, TransferState state) override
    {
        itemStates_.add(id.toString() + " " + std::string(toString(state)));
    }

private:
    CallLog itemStates_;
};

// Every event a queue published, in order; tests wait on it for the state they expect.
class EventLog {
public:
    explicit EventLog(TransferQueue &queue)
        : token_(queue.subscribe([this](const QueueEvent &event) {
              {
                  std::lock_guard lock(mutex_);
                  events_.push_back(event);
              }
              changed_.notify_all();
          }))
    {}

    std::vector<QueueEvent> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

    // The entries published for `itemID`, in order.
    std::vector<QueueEntry> entriesOf(const Uuid &itemID) const
    {
        std::vector<QueueEntry> found;
        for (const QueueEvent &event : events())
            if (const auto *change = std::get_if<queueevent::EntryChanged>(&event))
                if (change->entry.item.id == itemID)
                    found.push_back(change->entry);
        return found;
    }

    // The states published for the job, in order.
    std::vector<TransferState> jobStates(const Uuid &jobID) const
    {
        std::vector<TransferState> states;
        for (const QueueEvent &event : events())
            if (const auto *change = std::get_if<queueevent::JobChanged>(&event))
                if (change->jobID == jobID)
                    states.push_back(change->state);
        return states;
    }

    // The conflict questions published, in order.
    std::vector<queueevent::ConflictQuestion> questions() const
    {
        std::vector<queueevent::ConflictQuestion> found;
        for (const QueueEvent &event : events())
            if (const auto *question = std::get_if<queueevent::ConflictQuestion>(&event))
                found.push_back(*question);
        return found;
    }

    // Waits until `count` questions were published.
    bool waitForQuestions(std::size_t count) const
    {
        return waitFor([&](const std::vector<QueueEvent> &events) {
            return static_cast<std::size_t>(
                       std::count_if(events.begin(), events.end(), [](const auto &event) {
                           return std::holds_alternative<queueevent::ConflictQuestion>(event);
                       })) >= count;
        });
    }

    // Waits until `done` holds for the events so far; false after `limit`.
    bool waitFor(const std::function<bool(const std::vector<QueueEvent> &)> &done,
                 std::chrono::seconds limit = patience) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return done(events_); });
    }

    // Waits until the job was last published in `state`.
    bool waitForJob(const Uuid &jobID, TransferState state) const
    {
        return waitForJobState(jobID, [state](TransferState last) { return last == state; });
    }

    // Waits until the job was last published completed or needsAttention.
    bool waitForJobSettled(const Uuid &jobID) const
    {
        return waitForJobState(jobID, [](TransferState last) {
            return last == TransferState::completed || last == TransferState::needsAttention;
        });
    }

    // Waits until `count` entries were published for the item.
    bool waitForEntries(const Uuid &itemID, std::size_t count) const
    {
        return waitFor([&](const std::vector<QueueEvent> &events) {
            std::size_t found = 0;
            for (const QueueEvent &event : events)
                if (const auto *change = std::get_if<queueevent::EntryChanged>(&event))
                    found += change->entry.item.id == itemID ? 1 : 0;
            return found >= count;
        });
    }

    // Waits until the item was last published in `state`.
    bool waitForEntry(const Uuid &itemID, TransferState state) const
    {
        return waitFor([&](const std::vector<QueueEvent> &events) {
            for (auto event = events.rbegin(); event != events.rend(); ++event)
                if (const auto *change = std::get_if<queueevent::EntryChanged>(&*event))
                    if (change->entry.item.id == itemID)
                        return change->entry.state == state;
            return false;
        });
    }

private:
    // Waits until `holds` is true of the state the job was last published in. Reads each event once, however
    // many arrive while it waits: a job of 100,000 items publishes as many entries before its own change.
    bool waitForJobState(const Uuid &jobID, const std::function<bool(TransferState)> &holds) const
    {
        std::size_t read = 0;
        std::optional<TransferState> last;
        return waitFor([&](const std::vector<QueueEvent> &events) {
            for (; read < events.size(); ++read)
                if (const auto *change = std::get_if<queueevent::JobChanged>(&events[read]))
                    if (change->jobID == jobID)
                        last = change->state;
            return last && holds(*last);
        });
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<QueueEvent> events_;
    ListenerToken token_;
};

// Holds every run that reaches it while closed; a stopped run leaves it with the cancellation error. Counts
// the runs waiting at it. Open unless closed.
class Gate {
public:
    void close()
    {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void pass(const std::stop_token &stop)
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, stop, [&] { return open_; });
        --waiting_;
        changed_.notify_all();
        if (!open_)
            throw TransferError::cancelled();
    }
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool waitForWaiting(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return waiting_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    int waiting_ = 0;
    bool open_ = true;
};

// A file service that hands every reader opening through a gate: a run waits there until the gate is open
// or the run is stopped.
class GatedFileService final : public FileService {
public:
    explicit GatedFileService(std::shared_ptr<FileService> inner, std::shared_ptr<Gate> gate)
        : inner_(std::move(inner)), gate_(std::move(gate))
    {}

    Capabilities capabilities() const override { return inner_->capabilities(); }
    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override
    {
        return inner_->listDirectory(path, stop);
    }
    RemoteEntry stat(const std::string &path, std::stop_token stop) override
    {
        return inner_->stat(path, stop);
    }
    void makeDirectory(const std::string &path, std::stop_token stop) override
    {
        inner_->makeDirectory(path, stop);
    }
    void remove(const std::string &path, std::stop_token stop) override { inner_->remove(path, stop); }
    void rename(const std::string &from, const std::string &to, std::stop_token stop) override
    {
        inner_->rename(from, to, stop);
    }
    void setModificationTime(Date date, const std::string &path, std::stop_token stop) override
    {
        inner_->setModificationTime(date, path, stop);
    }
    std::string checksum(const std::string &path, std::optional<std::int64_t> limit,
                         std::stop_token stop) override
    {
        return inner_->checksum(path, limit, stop);
    }
    std::unique_ptr<ByteReader> openReader(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override
    {
        gate_->pass(stop);
        return inner_->openReader(path, offset, stop);
    }

private:
    std::shared_ptr<FileService> inner_;
    std::shared_ptr<Gate> gate_;
};

inline const SideLocations thisMachineOnly{Location::thisMachine(), Location::thisMachine()};

// A queue between two folders of the local disk: `from` read through `source` (hooked, its readers opened
// through `gate`), `to` written through `destination` (hooked); a real database; a clock moved by hand;
// jitter 0, so retries wait exactly 1, 2, 4, 8 and 16 seconds.
class QueueTest : public testing::Test {
protected:
    QueueTest()
    {
        std::filesystem::create_directory(from);
        std::filesystem::create_directory(to);
    }

    ~QueueTest() override
    {
        gate->open();
        events.reset();
        release(queue);
    }

    // Builds the queue (asking conflict questions when the test has said so by then) and its event log.
    void start(SchedulerLimits limits = {})
    {
        scheduler = std::make_shared<TransferScheduler>(limits);
        queue = TransferQueue::create(
            scheduler,
            [this](std::shared_ptr<StateStore> queueStore, std::shared_ptr<EventSink> progress) {
                return TransferExecutor::overServices(source, destination, thisMachineOnly,
                                                      std::move(queueStore), std::move(progress),
                                                      configuration);
            },
            store, RetryPolicy(jitter), conflicts, [this] { return networkAvailable.load(); }, clock, paging);
        events = std::make_unique<EventLog>(*queue);
    }

    TransferJob newJob(ConflictPolicy policy = ConflictPolicy::ask,
                       TransferOperation operation = TransferOperation::copy) const
    {
        TransferJob job;
        job.id = Uuid::random();
        job.sourceRoots = {from.string()};
        job.destinationRoot = to.string();
        job.operation = operation;
        job.conflictPolicy = policy;
        job.state = TransferState::queued;
        job.createdAt = currentDate();
        return job;
    }

    // A source file `name` holding `content` and the item that copies it to the same name in `to`.
    TransferItem newItem(const TransferJob &job, const std::string &name, const std::string &content,
                         TransferState state = TransferState::queued)
    {
        writeFile(from / name, content);
        TransferItem item = newTransferItem(job.id, (from / name).string(), (to / name).string(), state);
        item.totalBytes = static_cast<std::int64_t>(content.size());
        return item;
    }

    // A new job enqueued with one item in each of `states`, in order.
    TransferJob enqueuedJob(const std::vector<TransferState> &states)
    {
        const TransferJob job = newJob();
        std::vector<TransferItem> items;
        for (std::size_t index = 0; index < states.size(); ++index)
            items.push_back(newItem(job, "f" + std::to_string(index), "x", states[index]));
        queue->enqueue(job, items).get();
        return job;
    }

    std::string partialOf(const TransferItem &item) const
    {
        return item.targetPath + ".corvane-part-" + item.id.toString();
    }

    // Returns once every event the queue published before the call has reached the log.
    void waitForEventsDelivered() const
    {
        auto delivered = std::make_shared<std::promise<void>>();
        std::future<void> done = delivered->get_future();
        queue->afterEvents([delivered] { delivered->set_value(); });
        done.get();
    }

    QueueEntry entryOf(const TransferItem &item) const
    {
        const std::optional<QueueEntry> found = queue->entry(item.id);
        if (!found)
            throw std::runtime_error("the queue does not know " + item.targetPath);
        return *found;
    }

    test::TempFolder folder;
    std::filesystem::path from = folder / "from";
    std::filesystem::path to = folder / "to";
    std::shared_ptr<QueueStore> store = std::make_shared<QueueStore>(folder / "corvane.sqlite");
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<HookedFileService> source = std::make_shared<HookedFileService>(
        std::make_shared<GatedFileService>(std::make_shared<LocalFileService>(), gate));
    std::shared_ptr<HookedFileService> destination = std::make_shared<HookedFileService>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::atomic<bool> networkAvailable{true};
    TransferQueue::ConflictQuestions conflicts = TransferQueue::ConflictQuestions::notAsked;
    RetryPolicy::Jitter jitter = [](double, double) { return 0.0; };
    ExecutorConfiguration configuration{.chunkSize = 4096, .checkpointInterval = 16384};
    EntryPaging paging; // the application's unless a test keeps fewer entries whole
    std::shared_ptr<TransferScheduler> scheduler;
    std::unique_ptr<TransferQueue> queue;
    std::unique_ptr<EventLog> events;
};

} // namespace test
} // namespace corvane
