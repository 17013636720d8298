// Several small files in one run of the executor: each ends as it would alone, while their moves into place
// are journalled in one store write before any of them moves, their folder is made durable once after all
// of them moved, and none is recorded completed before that.

#include "tests/TransferCore/Execution/ExecutorTestSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corvane::test {
namespace {

using Kind = TransferOutcome::Kind;
using testing::ElementsAre;

// Writes down the item of every DataWritten, and hands every other event on.
class DataWrittenSink final : public EventSink {
public:
    explicit DataWrittenSink(std::shared_ptr<EventSink> next) : next_(std::move(next)) {}

    void receive(const TransferEvent &event) override
    {
        if (const auto *written = std::get_if<transferevent::DataWritten>(&event)) {
            std::lock_guard lock(mutex_);
            written_.push_back(written->operationID);
            return;
        }
        next_->receive(event);
    }
    std::vector<Uuid> written() const
    {
        std::lock_guard lock(mutex_);
        return written_;
    }

private:
    std::shared_ptr<EventSink> next_;
    mutable std::mutex mutex_;
    std::vector<Uuid> written_;
};

class SeveralFilesRunTest : public ExecutorTest {
protected:
    // Files "0" to "<count - 1>", each listed as it is with no file at its target.
    std::vector<TransferExecutor::SeveralItem> listedFiles(int count)
    {
        std::vector<TransferExecutor::SeveralItem> items;
        for (int index = 0; index < count; ++index) {
            const std::string name = std::to_string(index);
            writeFile(source(name), patternBytes(1000 + static_cast<std::size_t>(index), index));
            TransferItem item = newItem(source(name), target(name));
            item.listed = ListedAttributes::of(LocalFileService().stat(source(name), {}));
            item.listed->target = ListedAttributes::Target::absent;
            items.push_back({item, ConflictPolicy::ask});
        }
        return items;
    }

    std::vector<TransferOutcome> runSeveral(std::span<const TransferExecutor::SeveralItem> items,
                                            std::stop_token stop = {},
                                            TransferDirection direction = TransferDirection::upload)
    {
        return TransferExecutor::overServices(sourceService, destinationService, locations, store,
                                              dataWritten, configuration)
            .executeSeveral(items, TransferOperation::copy, direction, stop);
    }

    std::vector<Kind> kinds(const std::vector<TransferOutcome> &outcomes) const
    {
        std::vector<Kind> found;
        for (const TransferOutcome &outcome : outcomes)
            found.push_back(outcome.kind);
        return found;
    }

    std::shared_ptr<DataWrittenSink> dataWritten = std::make_shared<DataWrittenSink>(sink);
};

TEST_F(SeveralFilesRunTest, JournalsTheMovesOnceSyncsTheFolderOnceAndRecordsCompletedLast)
{
    const auto items = listedFiles(4);
    destinationService->writtenSyncedTogether = true;
    // One log of the store's calls and the destination's, in the order they were made.
    CallLog order;
    store->before = [&](const std::string &call) { order.add("store " + call); };
    destinationService->before = [&](std::string_view call, const std::string &) {
        order.add(std::string(call));
    };

    const std::vector<TransferOutcome> outcomes = runSeveral(items);

    EXPECT_THAT(kinds(outcomes),
                ElementsAre(Kind::completed, Kind::completed, Kind::completed, Kind::completed));
    for (const auto &several : items)
        EXPECT_EQ(sha256sum(several.item.targetPath), sha256sum(several.item.sourcePath));
    const std::vector<std::string> calls = order.all();
    const auto first = [&](const std::string &call) {
        return std::ranges::find(calls, call) - calls.begin();
    };
    const auto last = [&](const std::string &call) {
        return calls.rend() - std::ranges::find(calls.rbegin(), calls.rend(), call) - 1;
    };
    EXPECT_EQ(std::ranges::count(calls, "store saveIntents 4"), 1);
    EXPECT_EQ(std::ranges::count(calls, "store saveIntent inFlight"), 0);
    EXPECT_EQ(std::ranges::count(calls, "makeNameDurable"), 1) << "one folder, made durable once";
    EXPECT_EQ(std::ranges::count(calls, "makeWrittenDurable"), 1) << "their data made durable at once";
    EXPECT_LT(last("finish"), first("makeWrittenDurable"));
    EXPECT_LT(first("makeWrittenDurable"), first("store saveIntents 4"))
        << "every file's data is durable before";
    EXPECT_LT(first("store saveIntents 4"), first("rename")) << "every move is journalled before any";
    EXPECT_LT(last("rename"), first("makeNameDurable"));
    const auto completed = std::ranges::find_if(calls, [](const std::string &call) {
        return call.starts_with("store updateItemProgress completed");
    });
    EXPECT_LT(first("makeNameDurable"), completed - calls.begin()) << "completed only once durable";
    EXPECT_THAT(dataWritten->written(), ElementsAre(items.front().item.id)) << "said once, for the first";
    EXPECT_TRUE(store->inner().openIntents().empty());
    for (const auto &several : items)
        EXPECT_EQ(store->stored(several.item).state, TransferState::completed);
}

struct OneFileRow {
    const char *name;
    std::function<void(SeveralFilesRunTest &)> change; // after the listing, before the run; file "1" is hit
    Kind outcome;                                      // file "1"'s
    const char *targetAfter; // what file "1"'s target holds afterwards, or null when nothing is there

    friend void PrintTo(const OneFileRow &row, std::ostream *out) { *out << row.name; }
};

class SeveralFilesOneFileTest : public SeveralFilesRunTest, public testing::WithParamInterface<OneFileRow> {};

TEST_P(SeveralFilesOneFileTest, EndsThatFileAloneAndTheOthersArrive)
{
    const OneFileRow &row = GetParam();
    const auto items = listedFiles(3);
    row.change(*this);

    const std::vector<TransferOutcome> outcomes = runSeveral(items);

    EXPECT_THAT(kinds(outcomes), ElementsAre(Kind::completed, row.outcome, Kind::completed));
    for (const std::size_t index : {0u, 2u})
        EXPECT_EQ(sha256sum(items[index].item.targetPath), sha256sum(items[index].item.sourcePath));
    EXPECT_EQ(std::filesystem::exists(target("1")), row.targetAfter != nullptr);
    if (row.targetAfter) {
        EXPECT_EQ(readFile(target("1")), row.targetAfter);
    }
    EXPECT_EQ(store->stored(items[0].item).state, TransferState::completed);
    EXPECT_TRUE(store->inner().openIntents().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeveralFilesOneFileTest,
    testing::Values(OneFileRow{"theSourceWentAway",
                               [](SeveralFilesRunTest &test) { std::filesystem::remove(test.source("1")); },
                               Kind::failed, nullptr},
                    OneFileRow{"aFileAppearedAtTheTarget",
                               [](SeveralFilesRunTest &test) { writeFile(test.target("1"), "someone's"); },
                               Kind::conflict, "someone's"},
                    OneFileRow{
                        "theSourceWasRewritten",
                        [](SeveralFilesRunTest &test) { writeFile(test.source("1"), "rewritten data"); },
                        Kind::completed, "rewritten data"},
                    OneFileRow{"itsWriterFails",
                               [](SeveralFilesRunTest &test) {
                                   test.destinationService->before = [](std::string_view call,
                                                                        const std::string &path) {
                                       if (call == "openWriterWithSize" &&
                                           path.find("/1.corvane-part-") != std::string::npos)
                                           throw TransferError(TransferErrorCategory::localFilesystem,
                                                               std::nullopt, "no space");
                                   };
                               },
                               Kind::failed, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// A step that every file of the run takes together, failing before any file is moved.
struct NothingMovedRow {
    const char *name;
    std::function<void(SeveralFilesRunTest &)> fail;

    friend void PrintTo(const NothingMovedRow &row, std::ostream *out) { *out << row.name; }
};

class SeveralFilesNothingMovedTest : public SeveralFilesRunTest,
                                     public testing::WithParamInterface<NothingMovedRow> {};

TEST_P(SeveralFilesNothingMovedTest, EveryFileFailsAndNoneIsMovedOrLeftJournalled)
{
    const auto items = listedFiles(3);
    GetParam().fail(*this);

    const std::vector<TransferOutcome> outcomes = runSeveral(items);

    EXPECT_THAT(kinds(outcomes), ElementsAre(Kind::failed, Kind::failed, Kind::failed));
    for (const auto &several : items) {
        EXPECT_FALSE(std::filesystem::exists(several.item.targetPath));
        EXPECT_EQ(store->stored(several.item).state, TransferState::failed);
    }
    EXPECT_TRUE(destinationService->calls.startingWith("rename").empty());
    EXPECT_TRUE(store->inner().openIntents().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SeveralFilesNothingMovedTest,
    testing::Values(NothingMovedRow{"theWrittenFilesCannotBeMadeDurable",
                                    [](SeveralFilesRunTest &test) {
                                        test.destinationService->writtenSyncedTogether = true;
                                        test.destinationService->before = [](std::string_view call,
                                                                             const std::string &) {
                                            if (call == "makeWrittenDurable")
                                                throw TransferError(TransferErrorCategory::localFilesystem,
                                                                    std::nullopt, "input/output error");
                                        };
                                    }},
                    NothingMovedRow{"theJournalCannotBeWritten",
                                    [](SeveralFilesRunTest &test) { test.storeRefuses("saveIntents"); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SeveralFilesRunTest, AStopEndsEveryFileNotYetMovedAsCancelled)
{
    const auto items = listedFiles(3);
    std::stop_source stop;
    // Stopped once the first file's data is written and synced.
    destinationService->after = [&](std::string_view call, const std::string &) {
        if (call == "finish")
            stop.request_stop();
    };

    const std::vector<TransferOutcome> outcomes = runSeveral(items, stop.get_token());

    EXPECT_THAT(kinds(outcomes), ElementsAre(Kind::cancelled, Kind::cancelled, Kind::cancelled));
    EXPECT_TRUE(destinationService->calls.startingWith("rename").empty());
    for (const auto &several : items)
        EXPECT_EQ(store->stored(several.item).state, TransferState::cancelled);
}

struct StepsAtOnceRow {
    const char *name;
    TransferDirection direction;
    bool sideBySide; // whether the files' writers are opened side by side

    friend void PrintTo(const StepsAtOnceRow &row, std::ostream *out) { *out << row.name; }
};

class SeveralFilesStepsAtOnceTest : public SeveralFilesRunTest,
                                    public testing::WithParamInterface<StepsAtOnceRow> {};

TEST_P(SeveralFilesStepsAtOnceTest, OpensTheWritersSideBySideOnlyForAnUpload)
{
    const StepsAtOnceRow &row = GetParam();
    const auto items = listedFiles(4);
    std::mutex mutex;
    std::condition_variable changed;
    int opening = 0;
    int mostAtOnce = 0;
    destinationService->before = [&](std::string_view call, const std::string &) {
        if (call != "openWriterWithSize")
            return;
        std::unique_lock lock(mutex);
        mostAtOnce = std::max(mostAtOnce, ++opening);
        changed.notify_all();
        // Side by side, the first open is still under way when a second one begins; in turn, none is.
        if (row.sideBySide)
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return mostAtOnce >= 2; });
    };
    destinationService->after = [&](std::string_view call, const std::string &) {
        if (call == "openWriterWithSize") {
            const std::lock_guard lock(mutex);
            --opening;
        }
    };

    const std::vector<TransferOutcome> outcomes = runSeveral(items, {}, row.direction);

    EXPECT_THAT(kinds(outcomes),
                ElementsAre(Kind::completed, Kind::completed, Kind::completed, Kind::completed));
    for (const auto &several : items)
        EXPECT_EQ(sha256sum(several.item.targetPath), sha256sum(several.item.sourcePath));
    if (row.sideBySide)
        EXPECT_GE(mostAtOnce, 2);
    else
        EXPECT_EQ(mostAtOnce, 1);
    EXPECT_THAT(dataWritten->written(), ElementsAre(items.front().item.id));
    EXPECT_TRUE(store->inner().openIntents().empty());
}

INSTANTIATE_TEST_SUITE_P(Directions, SeveralFilesStepsAtOnceTest,
                         testing::Values(StepsAtOnceRow{"upload", TransferDirection::upload, true},
                                         StepsAtOnceRow{"download", TransferDirection::download, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane::test
