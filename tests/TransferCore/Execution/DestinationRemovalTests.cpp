// Deleting listed entries at the destination on the local disk: only what still matches the listing, never a
// folder, only where the service says it can delete, always under an intent; a deletion that reports a
// failure is judged by whether the entry is still there.

#include "tests/TransferCore/Execution/ExecutorTestSupport.h"

#include <gmock/gmock.h>

namespace corvane::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Sets up one listed file at the destination and runs removals against it through the real local
// service, which the tests bend with hooks. A test builds an item with listed() or newItem(),
// passes it to remove(), then compares the outcome with the disk, the intent rows and the recorded
// calls. The file has to be changed, or a hook set, before remove() is called, because the run
// finishes inside that call.
class DestinationRemovalTest : public ExecutorTest {
public:
    DestinationRemovalTest()
    {
        // The text is exactly 12 bytes long, the size that listed() puts in its snapshot, so the
        // two have to change together.
        writeFile(target("old.log"), "twelve bytes");
        setModified(target("old.log"), 1'600'000'000, 500'000'000);
    }

    // An item listing old.log as it is now (or with `snapshot` when given).
    TransferItem listed(std::optional<SourceSnapshot> snapshot = std::nullopt)
    {
        // The source path is empty because a removal concerns the destination alone.
        TransferItem item = newItem("", target("old.log"));
        // The snapshot is built from constants and not read from the disk. A test may therefore
        // alter old.log before calling listed() and still get an item that describes the original
        // file. The half second appears here as 500'000 microseconds and in the constructor as
        // 500'000'000 nanoseconds.
        item.snapshot = snapshot ? snapshot
                                 : SourceSnapshot{12,
                                                  Date(std::chrono::seconds(1'600'000'000)) +
                                                      std::chrono::microseconds(500'000),
                                                  std::nullopt};
        return item;
    }

    TransferOutcome remove(const TransferItem &item)
    {
        return run(item, ConflictPolicy::ask, TransferOperation::removeAtDestination);
    }

    std::string deleteRow(std::string_view state) const
    {
        // Gives the intent's JSON, a space and the state, so deleteRow("confirmed") ends in
        // {"thisMachine":{}}} confirmed. The tests compare the whole text, so a change in the
        // stored JSON's key order or spacing fails them.
        return R"({"delete":{"path":")" + target("old.log") + R"("},"location":{"thisMachine":{}}} )" +
               std::string(state);
    }
};

TEST_F(DestinationRemovalTest, EntryThatStillMatchesTheListingIsDeletedUnderAnIntent)
{
    const TransferItem item = listed();
    EXPECT_EQ(remove(item), TransferOutcome::completed(VerificationLevel::unverified));
    EXPECT_FALSE(std::filesystem::exists(target("old.log")));
    EXPECT_THAT(intentRows(), ElementsAre(deleteRow("confirmed")));
    // The "finished" event appears only when this run saw its own deletion succeed; the tests for
    // an entry already gone and for a deletion that reported a failure expect the list to end at
    // "completed".
    EXPECT_THAT(sink->events(),
                ElementsAre("preparing", "removingTarget", "completed", "finished unverified"));
    EXPECT_EQ(store->stored(item).state, TransferState::completed);
}

TEST_F(DestinationRemovalTest, EntryAlreadyGoneCountsAsDoneWithoutAnIntent)
{
    // The file goes before the run starts, so the run finds nothing to compare with the snapshot.
    std::filesystem::remove(target("old.log"));
    EXPECT_EQ(remove(listed()), TransferOutcome::completed(VerificationLevel::unverified));
    EXPECT_THAT(intentRows(), IsEmpty());
    // This is the full list of store calls, so it also shows that no intent was saved, not even
    // one closed again later.
    EXPECT_THAT(store->calls.all(), ElementsAre("updateItemState preparing", "updateItemState removingTarget",
                                                "updateItemProgress completed 0 unverified"));
    EXPECT_THAT(sink->events(), ElementsAre("preparing", "removingTarget", "completed"));
}

TEST_F(DestinationRemovalTest, ItemWithoutASnapshotIsDeletedWhateverItLooksLikeNow)
{
    // Bypasses listed() so that the item carries no size or time to compare; the deletion then
    // goes ahead without that check.
    TransferItem item = newItem("", target("old.log"));
    EXPECT_EQ(remove(item), TransferOutcome::completed(VerificationLevel::unverified));
    EXPECT_FALSE(std::filesystem::exists(target("old.log")));
}

// The rows are built when the tests are registered, before a fixture exists. Both the setup and
// the expected text are therefore functions, called once the test has its own paths.
struct RefusalRow {
    const char *name;
    std::function<TransferItem(DestinationRemovalTest &)> arrange;
    std::function<std::string(const std::string &path)> reason;

    friend void PrintTo(const RefusalRow &row, std::ostream *out) { *out << row.name; }
};

class DestinationRemovalRefusalTest : public DestinationRemovalTest,
                                      public testing::WithParamInterface<RefusalRow> {};

TEST_P(DestinationRemovalRefusalTest, NothingIsDeletedThatIsNotKnownToBeTheListedEntry)
{
    const TransferItem item = GetParam().arrange(*this);
    EXPECT_EQ(remove(item), TransferOutcome::needsAttention(GetParam().reason(item.targetPath)));
    // This holds for each row, including those whose item points at another path: old.log must
    // survive them too.
    EXPECT_TRUE(std::filesystem::exists(target("old.log")));
    // Only the "folder" row creates logs. Looking at the file inside it shows that the folder was
    // not emptied either.
    if (std::filesystem::exists(target("logs"))) {
        EXPECT_TRUE(std::filesystem::exists(target("logs/today.log")));
    }
    // A refusal has to come before the intent is written: no delete call is made and no intent row
    // is left for a later run to judge.
    EXPECT_THAT(destinationService->calls.startingWith("remove"), IsEmpty());
    EXPECT_THAT(intentRows(), IsEmpty());
    EXPECT_EQ(store->stored(item).state, TransferState::needsAttention);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, DestinationRemovalRefusalTest,
    testing::Values(
        RefusalRow{"modifiedAMicrosecondLater",
                   [](DestinationRemovalTest &scene) {
                       // 500'001'000 ns is 500'001 microseconds against the 500'000 listed, so a
                       // difference of one microsecond is enough to refuse.
                       setModified(scene.target("old.log"), 1'600'000'000, 500'001'000);
                       return scene.listed();
                   },
                   [](const std::string &path) {
                       return path + " changed since the list was made and was not deleted";
                   }},
        RefusalRow{"grown",
                   [](DestinationRemovalTest &scene) {
                       TransferItem item = scene.listed();
                       writeFile(scene.target("old.log"), "thirteen bytes");
                       // Puts back the listed time after the rewrite, so only the size differs: 14
                       // bytes against 12.
                       setModified(scene.target("old.log"), 1'600'000'000, 500'000'000);
                       return item;
                   },
                   [](const std::string &path) {
                       return path + " changed since the list was made and was not deleted";
                   }},
        RefusalRow{"unreadable",
                   [](DestinationRemovalTest &scene) {
                       // old.log is a plain file, so nothing can be looked up beneath it. That
                       // failure must not be taken for an entry already gone, which would count as
                       // done.
                       return scene.newItem("", scene.target("old.log") + "/inside");
                   },
                   [](const std::string &path) {
                       return path +
                              " could not be read, so it is not known whether it is still the file that was "
                              "listed";
                   }},
        RefusalRow{
            "folder",
            [](DestinationRemovalTest &scene) {
                std::filesystem::create_directory(scene.target("logs"));
                writeFile(scene.target("logs/today.log"), "kept");
                // No snapshot is given, so the refusal comes from the entry being a folder and not
                // from a mismatch with the listing.
                return scene.newItem("", scene.target("logs"));
            },
            [](const std::string &path) { return path + " is a folder, so it was not deleted as a file"; }},
        RefusalRow{"deletingUnknown",
                   [](DestinationRemovalTest &scene) {
                       Capabilities capabilities = LocalFileService().capabilities();
                       // Only this one capability is changed and the file still matches its
                       // listing. Support that is merely unknown is thus refused, and not tried
                       // out.
                       capabilities.values[Capability::remove] = Support::unknown;
                       scene.destinationService->capabilitiesShown = capabilities;
                       return scene.listed();
                   },
                   [](const std::string &path) { return "this server does not support deleting " + path; }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DestinationRemovalTest, DeletionReportingAFailureAfterItHappenedCompletesWithoutFinishedEvent)
{
    // The hook runs after the real deletion, so the error arrives when the file is already gone.
    // The check that follows finds no entry and the intent is confirmed.
    onFirstCall(*destinationService, When::after, "remove", [](const std::string &) {
        throw TransferError(TransferErrorCategory::protocolFailure, std::nullopt, "no answer");
    });
    EXPECT_EQ(remove(listed()), TransferOutcome::completed(VerificationLevel::unverified));
    EXPECT_THAT(intentRows(), ElementsAre(deleteRow("confirmed")));
    EXPECT_THAT(sink->events(), ElementsAre("preparing", "removingTarget", "completed"));
}

TEST_F(DestinationRemovalTest, DeletionThatDidNotHappenFailsWithItsErrorOnTheDestination)
{
    // Throwing before the real call leaves the file in place. The run sees it there, closes the
    // intent as notPerformed and passes on the original category and text.
    destinationService->before = [](std::string_view call, const std::string &path) {
        if (call == "remove")
            throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt, "refused " + path);
    };
    EXPECT_EQ(remove(listed()), TransferOutcome::failed(TransferErrorCategory::permissionDenied,
                                                        "refused " + target("old.log")));
    EXPECT_TRUE(std::filesystem::exists(target("old.log")));
    EXPECT_THAT(intentRows(), ElementsAre(deleteRow("notPerformed")));
}

TEST_F(DestinationRemovalTest, DeletionWhoseOutcomeCannotBeSeenStopsForTheUser)
{
    // The flag lives in the lambda, which is why it is mutable. Lookups made before the deletion
    // succeed, so the run gets as far as deleting; those made after it fail.
    destinationService->before = [failed = false](std::string_view call, const std::string &path) mutable {
        if (call == "remove") {
            failed = true;
            throw TransferError(TransferErrorCategory::network, std::nullopt, "the connection was lost");
        }
        if (call == "stat" && failed)
            throw TransferError(TransferErrorCategory::network, std::nullopt,
                                "the connection was lost " + path);
    };
    EXPECT_EQ(remove(listed()),
              TransferOutcome::needsAttention(
                  target("old.log") + ": the path could not be read, so the delete cannot be confirmed"));
    // The row is neither confirmed nor notPerformed, since the run could not learn which of the
    // two is true.
    EXPECT_THAT(intentRows(), ElementsAre(deleteRow("unresolved")));
}

TEST_F(DestinationRemovalTest, IntentThatCannotBeSavedStopsBeforeAnythingIsDeleted)
{
    // The intent has to be stored before the deletion starts. If it could be skipped, a run cut
    // off midway would leave no trace of what it was doing.
    storeRefuses("saveIntent");
    EXPECT_EQ(remove(listed()),
              TransferOutcome::failed(TransferErrorCategory::localFilesystem, "disk I/O error"));
    EXPECT_TRUE(std::filesystem::exists(target("old.log")));
    EXPECT_THAT(destinationService->calls.startingWith("remove"), IsEmpty());
}

} // namespace
} // namespace corvane::test
