#pragma once

// What the executor tests share: a real state-store database behind a store that records every call and can
// be made to fail one, an event sink that writes every event down, local files with known contents, and a
// fixture that runs items through an executor over two hooked local file services.

#include "tests/TransferCore/Execution/HookedFileService.h"

#include "SQLiteStore/SQLiteStateStore.h"
#include "TransferCore/Execution/TransferExecutor.h"
#include "TransferCore/Stores/StateStore.h"
#include "tests/LocalFS/LocalTestSupport.h"
#include "tests/SQLiteStore/SqliteCli.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane {

inline void PrintTo(const TransferOutcome &outcome, std::ostream *out)
{
    static constexpr const char *kinds[] = {"completed", "conflict", "needsAttention",
                                            "failed",    "skipped",  "cancelled"};
    *out << kinds[static_cast<int>(outcome.kind)];
    if (outcome.kind == TransferOutcome::Kind::completed)
        *out << "(" << toString(outcome.verification) << ")";
    if (outcome.kind == TransferOutcome::Kind::failed)
        *out << "(" << toString(outcome.category) << ")";
    if (!outcome.text.empty())
        *out << " \"" << outcome.text << "\"";
}

namespace test {

// A new item of job `jobID` from `sourcePath` to `targetPath` in `state`.
inline TransferItem newTransferItem(const Uuid &jobID, std::string sourcePath, std::string targetPath,
                                    TransferState state = TransferState::queued)
{
    TransferItem item;
    item.id = Uuid::random();
    item.jobID = jobID;
    item.sourcePath = std::move(sourcePath);
    item.targetPath = std::move(targetPath);
    item.state = state;
    return item;
}

// A store over a real database that writes every call but purgeFinished down before passing it on: the bare
// name, with the state written where there is one and the offset and level of a progress write
// ("updateItemState preparing", "updateItemProgress transferring 8388608 unverified", "saveIntent inFlight",
// "saveItems", "loadJobs", ...). A test makes any call fail by throwing from `before`, which sees the same
// text; a refused call is not written down.
class RecordingStore : public StateStore {
public:
    explicit RecordingStore(const std::filesystem::path &database) : inner_(database) {}

    std::function<void(const std::string &call)> before;

    CallLog calls;

    SQLiteStateStore &inner() { return inner_; }

    // The item as the database holds it now (read past the record).
    TransferItem stored(const TransferItem &item)
    {
        for (const TransferItem &candidate : inner_.loadItems(item.jobID))
            if (candidate.id == item.id)
                return candidate;
        throw std::runtime_error("the item is not stored");
    }

    void saveJob(const TransferJob &job) override
    {
        note("saveJob");
        inner_.saveJob(job);
    }
    void updateJobState(const Uuid &id, TransferState state) override
    {
        note("updateJobState " + std::string(toString(state)));
        inner_.updateJobState(id, state);
    }
    std::vector<TransferJob> loadJobs() override
    {
        note("loadJobs");
        return inner_.loadJobs();
    }
    std::vector<TransferJob> loadFinishedJobs() override { return inner_.loadFinishedJobs(); }
    int purgeFinished(Date before) override { return inner_.purgeFinished(before); }
    void saveItems(std::span<const TransferItem> items) override
    {
        note("saveItems");
        inner_.saveItems(items);
    }
    // Written down as "saveItems": one write of every chunk.
    void saveItemChunks(const ItemChunks &next, const ChunkWritten &written) override
    {
        note("saveItems");
        inner_.saveItemChunks(next, written);
    }
    void updateItemProgress(const Uuid &id, TransferState state, std::int64_t verifiedOffset,
                            VerificationLevel level) override
    {
        note("updateItemProgress " + std::string(toString(state)) + " " + std::to_string(verifiedOffset) +
             " " + std::string(toString(level)));
        itemStateWritten(id, state);
        inner_.updateItemProgress(id, state, verifiedOffset, level);
    }
    void updateItemState(const Uuid &id, TransferState state) override
    {
        note("updateItemState " + std::string(toString(state)));
        itemStateWritten(id, state);
        inner_.updateItemState(id, state);
    }
    std::vector<TransferItem> loadItems(const Uuid &jobID) override
    {
        note("loadItems");
        return inner_.loadItems(jobID);
    }
    std::vector<TransferItem> loadItemPage(const Uuid &jobID, std::span<const Uuid> itemIDs) override
    {
        note("loadItemPage");
        return inner_.loadItemPage(jobID, itemIDs);
    }
    void saveIntent(const OperationIntent &intent) override
    {
        note("saveIntent " + std::string(toString(intent.state)));
        inner_.saveIntent(intent);
    }
    // Written down as "saveIntents <count>".
    void saveIntents(std::span<const OperationIntent> intents) override
    {
        note("saveIntents " + std::to_string(intents.size()));
        inner_.saveIntents(intents);
    }
    std::vector<OperationIntent> openIntents() override
    {
        note("openIntents");
        return inner_.openIntents();
    }
    std::vector<OperationIntent> unresolvedIntents() override
    {
        note("unresolvedIntents");
        return inner_.unresolvedIntents();
    }

protected:
    // Told of each item state write (a progress write included) once it is written down, before it is
    // passed on.
    virtual void itemStateWritten(const Uuid &, TransferState) {}

private:
    void note(const std::string &call)
    {
        if (before)
            before(call);
        calls.add(call);
    }

    SQLiteStateStore inner_;
};

// Writes every event down: "preparing", "progress 8388608/20000000" (or "/?"), "interaction <path>",
// "finished sizeChecked"; a state change as the state moved to, after checking that it names the item's
// starting state as the state moved from.
class RecordingSink final : public EventSink {
public:
    explicit RecordingSink(TransferState startState = TransferState::queued) : startState_(startState) {}

    std::function<void(const TransferEvent &)> onEvent;

    void receive(const TransferEvent &event) override
    {
        std::string line;
        if (std::holds_alternative<transferevent::DataWritten>(event))
            return; // only the queue's scheduler acts on it
        if (const auto *change = std::get_if<transferevent::StateChanged>(&event)) {
            EXPECT_EQ(change->from, startState_) << "every event names the state the run began in";
            line = toString(change->to);
        } else if (const auto *progress = std::get_if<transferevent::Progress>(&event)) {
            line = "progress " + std::to_string(progress->bytesConfirmed) + "/" +
                   (progress->totalBytes ? std::to_string(*progress->totalBytes) : "?");
        } else if (const auto *question = std::get_if<transferevent::InteractionRequired>(&event)) {
            line = "interaction " + std::get<interaction::ResolveConflict>(question->request).path;
        } else {
            line = "finished " + std::string(toString(std::get<transferevent::Finished>(event).verification));
        }
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(line));
        }
        if (onEvent)
            onEvent(event);
    }

    std::vector<std::string> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    TransferState startState_;
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// `size` bytes that differ from one call to the next (a fixed-seed generator, so failures repeat).
inline std::string patternBytes(std::size_t size, unsigned seed = 1)
{
    std::mt19937_64 generator(seed);
    std::string bytes(size, '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

// What sha256sum prints for the file (the digest alone).
inline std::string sha256sum(const std::filesystem::path &path)
{
    const CommandOutput output = runCommand({"sha256sum", path.string()});
    if (output.exitCode != 0)
        throw std::runtime_error("sha256sum failed on " + path.string());
    return output.standardOutput.substr(0, 64);
}

// Sets the file's content modification time to `seconds` since 1970 and `nanoseconds`.
inline void setModified(const std::filesystem::path &path, std::int64_t seconds, long nanoseconds = 0)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

inline std::int64_t modifiedNanoseconds(const std::filesystem::path &path)
{
    struct stat attributes {};
    EXPECT_EQ(::lstat(path.c_str(), &attributes), 0) << path;
    return std::int64_t{attributes.st_mtim.tv_sec} * 1'000'000'000 + attributes.st_mtim.tv_nsec;
}

// Runs items through an executor from the `from` folder to the `to` folder, both on the local disk behind
// hooked services, with a recording store and sink. Small chunk sizes unless a test sets its own.
class ExecutorTest : public testing::Test {
public:
    ExecutorTest()
    {
        std::filesystem::create_directory(from);
        std::filesystem::create_directory(to);
        store->inner().saveJob(job);
    }

    std::string source(const std::string &name) const { return (from / name).string(); }
    std::string target(const std::string &name) const { return (to / name).string(); }

    // A new item of the job from `sourcePath` to `targetPath`, stored as the queue stores it.
    TransferItem newItem(const std::string &sourcePath, const std::string &targetPath,
                         TransferState state = TransferState::queued)
    {
        const TransferItem item = newTransferItem(job.id, sourcePath, targetPath, state);
        store->inner().saveItems(std::span(&item, 1));
        return item;
    }

    TransferExecutor executor() const
    {
        return TransferExecutor::overServices(sourceService, destinationService, locations, store, sink,
                                              configuration);
    }

    TransferOutcome run(const TransferItem &item, ConflictPolicy policy = ConflictPolicy::ask,
                        TransferOperation operation = TransferOperation::copy, std::stop_token stop = {})
    {
        return executor().execute(item, policy, operation, TransferDirection::upload, stop);
    }

    // After the `count`th chunk read from the source, `action` runs (once).
    void afterSourceChunk(int count, std::function<void()> action)
    {
        sourceService->after = [count, action, seen = 0](std::string_view call, const std::string &) mutable {
            if (call == "read" && ++seen == count)
                action();
        };
    }

    enum class When { before, after };

    // Before or after the first `callName` on `service`, `action` runs with the call's path (once).
    static void onFirstCall(HookedFileService &service, When when, std::string callName,
                            std::function<void(const std::string &)> action)
    {
        auto hook = [callName, action, done = false](std::string_view call, const std::string &path) mutable {
            if (call == callName && !done) {
                done = true;
                action(path);
            }
        };
        (when == When::before ? service.before : service.after) = hook;
    }

    // Makes the store refuse the `occurrence`th call that starts with `prefix`, as a full disk would.
    void storeRefuses(std::string prefix, int occurrence = 1)
    {
        store->before = [prefix, occurrence, seen = 0](const std::string &call) mutable {
            if (call.starts_with(prefix) && ++seen == occurrence)
                throw std::runtime_error("disk I/O error");
        };
    }

    // What sqlite3 reads from the intents table: "<mutation> <state>" per row, in the order first saved.
    std::vector<std::string> intentRows() const
    {
        std::vector<std::string> rows;
        std::istringstream in(
            sqliteCli(database, "SELECT mutation || ' ' || state FROM intents ORDER BY rowid"));
        for (std::string line; std::getline(in, line);)
            rows.push_back(line);
        return rows;
    }

    test::TempFolder folder;
    std::filesystem::path database = folder / "corvane.sqlite";
    std::filesystem::path from = folder / "from";
    std::filesystem::path to = folder / "to";
    std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>(database);
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<HookedFileService> sourceService = std::make_shared<HookedFileService>();
    std::shared_ptr<HookedFileService> destinationService = std::make_shared<HookedFileService>();
    SideLocations locations{Location::thisMachine(), Location::thisMachine()};
    ExecutorConfiguration configuration{
        .chunkSize = 4096, .checkpointInterval = 16384, .partialSuffix = "corvane-part"};
    TransferJob job = [this] {
        TransferJob made;
        made.id = Uuid::random();
        made.destinationRoot = to.string();
        made.createdAt = currentDate();
        return made;
    }();
};

} // namespace test
} // namespace corvane
