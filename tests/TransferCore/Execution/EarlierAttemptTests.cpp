// A move into place that fails or is cut off is judged by what its two paths hold: at once when the rename
// reports a failure, and at the start of the item's next run when the run was cut off (a stop during the
// rename, a database that could not record the result). A copy found in place completes without copying
// again; a move found in place stops, since its source was never removed; a move seen not to have happened
// runs again normally.

#include "tests/TransferCore/Execution/ExecutorTestSupport.h"

#include <gmock/gmock.h>

namespace corvane::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using When = ExecutorTest::When;

class EarlierAttemptTest : public ExecutorTest {
public:
    EarlierAttemptTest() { writeFile(source("data.bin"), patternBytes(40000)); }

    std::string finalizeRow(const TransferItem &item, std::string_view state) const
    {
        return R"({"finalizeUpload":{"partial":")" + executor().partialPath(item) + R"(","target":")" +
               item.targetPath + R"("},"location":{"thisMachine":{}}} )" + std::string(state);
    }

    // A first run that leaves its finalize intent open: the result of the move into place is never recorded.
    TransferItem placedButNotRecorded(TransferOperation operation)
    {
        const TransferItem item = newItem(source("data.bin"), target("data.bin"));
        storeRefuses("saveIntent confirmed");
        EXPECT_EQ(run(item, ConflictPolicy::ask, operation).kind, TransferOutcome::Kind::needsAttention);
        EXPECT_THAT(intentRows(), ElementsAre(finalizeRow(item, "inFlight")));
        return nextRun(item);
    }

    // A first run stopped while the partial file was being moved into place.
    TransferItem stoppedDuringTheRename()
    {
        const TransferItem item = newItem(source("data.bin"), target("data.bin"));
        std::stop_source stop;
        onFirstCall(*destinationService, When::before, "rename", [&](const std::string &) {
            stop.request_stop();
            throw TransferError::cancelled();
        });
        EXPECT_EQ(run(item, ConflictPolicy::ask, TransferOperation::copy, stop.get_token()),
                  TransferOutcome::cancelled());
        EXPECT_THAT(intentRows(), ElementsAre(finalizeRow(item, "inFlight")))
            << "nothing is looked at after a stop: the intent stays open";
        return nextRun(item);
    }

    // The item as the queue hands it to its next run, with fresh records of what that run does.
    TransferItem nextRun(const TransferItem &item)
    {
        const TransferItem reloaded = store->stored(item);
        store->before = nullptr;
        destinationService->before = nullptr;
        store->calls.clear();
        sourceService->calls.clear();
        sink = std::make_shared<RecordingSink>(reloaded.state);
        return reloaded;
    }
};

TEST_F(EarlierAttemptTest, CopyFoundInPlaceCompletesWithoutCopyingAgain)
{
    const TransferItem item = placedButNotRecorded(TransferOperation::copy);

    EXPECT_EQ(run(item), TransferOutcome::completed(VerificationLevel::sizeChecked));

    EXPECT_THAT(sourceService->calls.all(), IsEmpty()) << "the source is not even looked at";
    EXPECT_THAT(sink->events(), ElementsAre("preparing", "completed", "finished sizeChecked"));
    EXPECT_THAT(store->calls.all(),
                ElementsAre("updateItemState preparing", "openIntents", "unresolvedIntents",
                            "saveIntent confirmed", "updateItemProgress completed 40000 sizeChecked"));
    EXPECT_THAT(intentRows(), ElementsAre(finalizeRow(item, "confirmed")));
}

// A run of several files reads the intents once for all of its files and finds the earlier one the same.
TEST_F(EarlierAttemptTest, CopyFoundInPlaceInARunOfSeveralFilesCompletesWithoutCopyingAgain)
{
    const TransferItem item = placedButNotRecorded(TransferOperation::copy);
    const TransferExecutor::SeveralItem items[] = {{item, ConflictPolicy::ask}};

    EXPECT_THAT(executor().executeSeveral(items, TransferOperation::copy, TransferDirection::upload, {}),
                ElementsAre(TransferOutcome::completed(VerificationLevel::sizeChecked)));

    EXPECT_THAT(sourceService->calls.all(), IsEmpty()) << "the source is not even looked at";
    EXPECT_THAT(intentRows(), ElementsAre(finalizeRow(item, "confirmed")));
}

TEST_F(EarlierAttemptTest, MoveFoundInPlaceStopsWithBothCopies)
{
    const TransferItem item = placedButNotRecorded(TransferOperation::move);

    EXPECT_EQ(run(item, ConflictPolicy::ask, TransferOperation::move),
              TransferOutcome::needsAttention(target("data.bin") + " arrived in an earlier attempt, but " +
                                              source("data.bin") +
                                              " was not removed; both copies still exist"));

    EXPECT_TRUE(std::filesystem::exists(source("data.bin")));
    EXPECT_EQ(sha256sum(target("data.bin")), sha256sum(source("data.bin")));
    EXPECT_THAT(
        store->calls.startingWith("updateItem"),
        ElementsAre("updateItemState preparing", "updateItemProgress needsAttention 40000 sizeChecked"));
    EXPECT_THAT(sourceService->calls.all(), IsEmpty());
}

TEST_F(EarlierAttemptTest, MoveIntoPlaceCutOffBeforeItHappenedRunsAgainNormally)
{
    const TransferItem item = stoppedDuringTheRename();

    EXPECT_EQ(run(item), TransferOutcome::completed(VerificationLevel::sizeChecked));

    EXPECT_EQ(sha256sum(target("data.bin")), sha256sum(source("data.bin")));
    EXPECT_THAT(intentRows(), ElementsAre(finalizeRow(item, "notPerformed"), finalizeRow(item, "confirmed")));
}

TEST_F(EarlierAttemptTest, MoveIntoPlaceThatCannotBeJudgedStopsForTheUser)
{
    const TransferItem item = stoppedDuringTheRename();
    std::filesystem::remove(executor().partialPath(item)); // someone cleaned up in between

    EXPECT_EQ(run(item),
              TransferOutcome::needsAttention(target("data.bin") +
                                              ": the partial file is gone and the target was never written"));

    EXPECT_THAT(intentRows(), ElementsAre(finalizeRow(item, "unresolved")));
    EXPECT_THAT(sourceService->calls.all(), IsEmpty());
    EXPECT_THAT(sink->events(), ElementsAre("preparing", "needsAttention"));
}

TEST_F(EarlierAttemptTest, LostConnectionWhileLookingLeavesTheIntentOpen)
{
    const TransferItem item = stoppedDuringTheRename();
    destinationService->before = [](std::string_view call, const std::string &) {
        if (call == "stat")
            throw TransferError(TransferErrorCategory::network, std::nullopt, "the connection was lost",
                                TransferSide::source);
    };

    EXPECT_EQ(run(item), TransferOutcome::failed(TransferErrorCategory::network, "the connection was lost"));
    EXPECT_THAT(intentRows(), ElementsAre(finalizeRow(item, "inFlight")));
}

TEST_F(EarlierAttemptTest, RenameReportingAFailureAfterItHappenedCompletes)
{
    const TransferItem item = newItem(source("data.bin"), target("data.bin"));
    onFirstCall(*destinationService, When::after, "rename", [](const std::string &) {
        throw TransferError(TransferErrorCategory::protocolFailure, std::nullopt, "no answer to the rename");
    });

    EXPECT_EQ(run(item), TransferOutcome::completed(VerificationLevel::sizeChecked));
    EXPECT_THAT(intentRows(), ElementsAre(finalizeRow(item, "confirmed")));
    EXPECT_EQ(sha256sum(target("data.bin")), sha256sum(source("data.bin")));
}

TEST_F(EarlierAttemptTest, RenameRacedByAnotherWriterFailsWithItsOwnErrorAndKeepsBothFiles)
{
    const TransferItem item = newItem(source("data.bin"), target("data.bin"));
    onFirstCall(*destinationService, When::before, "rename",
                [this](const std::string &) { writeFile(target("data.bin"), "written by someone else"); });

    const TransferOutcome outcome = run(item);

    EXPECT_EQ(outcome.kind, TransferOutcome::Kind::failed);
    EXPECT_EQ(outcome.category, TransferErrorCategory::localFilesystem);
    EXPECT_EQ(outcome.text, "a file or folder of that name already exists. Choose another name.");
    EXPECT_EQ(readFile(target("data.bin")), "written by someone else");
    EXPECT_EQ(std::filesystem::file_size(executor().partialPath(item)), 40000u);
    EXPECT_THAT(intentRows(), ElementsAre(finalizeRow(item, "notPerformed")));
}

} // namespace
} // namespace corvane::test
