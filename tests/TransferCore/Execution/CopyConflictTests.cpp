// What a copy does about a file already at its target, by policy, on the local disk: ask stops with the
// comparison the user is shown, skip leaves the target alone, replace and a newer source replace it in one
// step, keep-both writes under the first free name and stores the item with it; a copy that expects a file
// there and finds none writes nothing.

#include "tests/TransferCore/Execution/ExecutorTestSupport.h"

#include <gmock/gmock.h>

namespace corvane::test {
namespace {

using testing::ElementsAre;

// Whole seconds since the epoch, from which the tests derive the target's time by subtraction, so
// the age in a row is exact.
constexpr std::int64_t sourceTime = 1'700'000'000;

struct PolicyRow {
    const char *name;
    ConflictPolicy policy;
    // With 3 the target is dated sourceTime - 3 and the source wins under replaceIfNewer; with -3
    // the target is dated later and the item is skipped; with 2 the gap lies within the tolerance
    // and the user is asked.
    std::int64_t targetAgeSeconds; // how much older the existing target is than the source (negative: newer)
    TransferOutcome::Kind outcome;
    const char *targetAfter; // what data.txt holds afterwards
    const char *keptCopy;    // what "data 2.txt" holds afterwards, or null when it must not exist
    std::vector<std::string> events;

    // GoogleTest finds this by argument lookup and prints the row's name in its messages instead
    // of the raw bytes of the struct.
    friend void PrintTo(const PolicyRow &row, std::ostream *out) { *out << row.name; }
};

// The complete event sequence of a successful copy, shared by the rows that end in completed,
// keep-both included. The 10 in the progress event is the length of "new data\n\n": eight
// characters and two newlines. Changing that text means changing this list.
const std::vector<std::string> replaced{"preparing",  "transferring", "progress 10/10",      "verifying",
                                        "finalizing", "completed",    "finished sizeChecked"};

// Serves both the table test and the single tests below. GetParam() may be called only in the
// TEST_P body, as a TEST_F test has no row.
class CopyConflictTest : public ExecutorTest, public testing::WithParamInterface<PolicyRow> {};

TEST_P(CopyConflictTest, PolicyDecidesWhatHappensToTheExistingTarget)
{
    const PolicyRow &row = GetParam();
    writeFile(source("data.txt"), "new data\n\n");
    // The date has to be set after the content, because writing the file gives it a new
    // modification time. The same order holds for the target below.
    setModified(source("data.txt"), sourceTime);
    writeFile(target("data.txt"), "old");
    setModified(target("data.txt"), sourceTime - row.targetAgeSeconds);
    const TransferItem item = newItem(source("data.txt"), target("data.txt"));

    const TransferOutcome outcome = run(item, row.policy);

    EXPECT_EQ(outcome.kind, row.outcome);
    EXPECT_EQ(readFile(target("data.txt")), row.targetAfter);
    // Ties the second file to the row in both directions: it must exist when a kept copy is
    // expected and must be missing otherwise.
    EXPECT_EQ(std::filesystem::exists(target("data 2.txt")), row.keptCopy != nullptr);
    if (row.keptCopy) {
        EXPECT_EQ(readFile(target("data 2.txt")), row.keptCopy);
    }
    std::vector<std::string> events;
    // The temporary folder's path is known only at run time, so rows write TARGET and the real
    // path is filled in here before the lists are compared.
    for (const std::string &event : row.events)
        events.push_back(substituted(event, "TARGET", target("data.txt")));
    EXPECT_EQ(sink->events(), events);
    // Counting the folder's entries catches a leftover under any name: one file is expected, or
    // two when both are kept. This holds for the rows that stop or skip as well as for those that
    // complete.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(to), {}), row.keptCopy ? 2 : 1)
        << "no partial file is left behind";
}

// The replace row has a target 60 s newer than the source and still overwrites it, since that
// policy does not weigh dates. Asking and skipping both end right after "preparing", without a
// transfer event.
INSTANTIATE_TEST_SUITE_P(
    Policies, CopyConflictTest,
    testing::Values(PolicyRow{"ask",
                              ConflictPolicy::ask,
                              60,
                              TransferOutcome::Kind::conflict,
                              "old",
                              nullptr,
                              {"preparing", "interaction TARGET", "needsAttention"}},
                    PolicyRow{"skip",
                              ConflictPolicy::skip,
                              60,
                              TransferOutcome::Kind::skipped,
                              "old",
                              nullptr,
                              {"preparing", "cancelled"}},
                    PolicyRow{"replace", ConflictPolicy::replace, -60, TransferOutcome::Kind::completed,
                              "new data\n\n", nullptr, replaced},
                    PolicyRow{"replaceIfNewerWithANewerSource", ConflictPolicy::replaceIfNewer, 3,
                              TransferOutcome::Kind::completed, "new data\n\n", nullptr, replaced},
                    PolicyRow{"replaceIfNewerWithAnOlderSource",
                              ConflictPolicy::replaceIfNewer,
                              -3,
                              TransferOutcome::Kind::skipped,
                              "old",
                              nullptr,
                              {"preparing", "cancelled"}},
                    PolicyRow{"replaceIfNewerWithinTheTolerance",
                              ConflictPolicy::replaceIfNewer,
                              2,
                              TransferOutcome::Kind::conflict,
                              "old",
                              nullptr,
                              {"preparing", "interaction TARGET", "needsAttention"}},
                    PolicyRow{"keepBoth", ConflictPolicy::keepBoth, 60, TransferOutcome::Kind::completed,
                              "old", "new data\n\n", replaced}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CopyConflictTest, AskStopsWithTheSizesAndDatesOfBothSides)
{
    writeFile(source("data.txt"), "new data\n\n");
    setModified(source("data.txt"), sourceTime);
    writeFile(target("data.txt"), "old");
    setModified(target("data.txt"), sourceTime - 60);
    const TransferItem item = newItem(source("data.txt"), target("data.txt"));

    const Date sourceDate = Date(std::chrono::seconds(sourceTime));
    // The sizes are those of the two texts, 10 bytes for the new data and 3 for "old", and the
    // dates lie 60 s apart, so both sides can be told from each other in the result.
    EXPECT_EQ(run(item, ConflictPolicy::ask),
              TransferOutcome::conflict(
                  target("data.txt"),
                  ConflictComparison{10, sourceDate, 3, sourceDate - std::chrono::seconds(60)}));
    EXPECT_EQ(store->stored(item).state, TransferState::needsAttention);
    // The question must come before the source is opened for reading, so no data is moved while
    // the user has not decided.
    EXPECT_THAT(sourceService->calls.startingWith("openReader"), testing::IsEmpty());
}

TEST_F(CopyConflictTest, KeepBothStoresTheItemUnderTheFreeNameAndWritesItsPartialThere)
{
    writeFile(source("report.pdf"), "the new report");
    writeFile(target("report.pdf"), "the old report");
    // Takes number 2 although its case differs from the wanted name. The disk alone might let
    // "report 2.pdf" stand beside it, but the name search treats them as the same, so the copy
    // goes to "report 3.pdf".
    writeFile(target("Report 2.PDF"), "an older copy");
    TransferItem item = newItem(source("report.pdf"), target("report.pdf"));
    item.verifiedOffset = 5; // whatever an earlier attempt at the old name confirmed is not carried over
    // Saving through the inner store keeps this preparation out of the recorded calls, which are
    // expected below to hold exactly two saves.
    store->inner().saveItems(std::span(&item, 1));

    EXPECT_EQ(run(item, ConflictPolicy::keepBoth),
              TransferOutcome::completed(VerificationLevel::sizeChecked));

    EXPECT_EQ(readFile(target("report 3.pdf")), "the new report");
    EXPECT_EQ(readFile(target("report.pdf")), "the old report");
    const TransferItem after = store->stored(item);
    EXPECT_EQ(after.targetPath, target("report 3.pdf"));
    // The partial's name is built from the new target, not the old one, and ends in the item's id.
    EXPECT_EQ(after.partialPath, target("report 3.pdf") + ".corvane-part-" + item.id.toString());
    // The "@0" is the starting offset: the 5 bytes confirmed earlier belonged to a partial under
    // the old name, so the writer has to start from the beginning.
    EXPECT_THAT(destinationService->calls.startingWith("openWriterWithSize"),
                ElementsAre("openWriterWithSize " + *after.partialPath + " @0"));
    EXPECT_THAT(store->calls.startingWith("saveItems"), ElementsAre("saveItems", "saveItems"))
        << "once for the free name, once for the attempt";
}

TEST_F(CopyConflictTest, KeepBothOverAnAbsentTargetListsNothingAndKeepsTheName)
{
    writeFile(source("report.pdf"), "the new report");
    EXPECT_EQ(run(newItem(source("report.pdf"), target("report.pdf")), ConflictPolicy::keepBoth).kind,
              TransferOutcome::Kind::completed);
    EXPECT_EQ(readFile(target("report.pdf")), "the new report");
    // Without something at the target there is no conflict, so the folder is not listed and the
    // name gets no number, unlike a direct call of freeName, which would answer with number 2.
    EXPECT_THAT(destinationService->calls.startingWith("listDirectory"), testing::IsEmpty());
}

// A copy that expects a file at its target (a guarded replace) and finds none writes nothing there: the
// file was removed since the copy was planned, and writing it would bring it back. Another item runs as ever.
TEST_F(CopyConflictTest, ExpectedTargetThatIsGoneStopsBeforeAnythingIsWritten)
{
    writeFile(source("notes.txt"), "mine");
    const TransferItem guarded = newItem(source("notes.txt"), target("notes.txt"));
    const TransferItem other = newItem(source("notes.txt"), target("other.txt"));
    auto expected = std::make_shared<ExpectedTargets>();
    // Only the guarded item's id is registered. The other item has an absent target too, which
    // makes it the control for the second run.
    expected->expect(guarded.id);
    TransferExecutor guardedExecutor = executor();
    guardedExecutor.expectTargetsFrom(expected);

    // Under replace an absent target would normally let the copy proceed; the registered
    // expectation is what turns it into a stop.
    EXPECT_EQ(guardedExecutor.execute(guarded, ConflictPolicy::replace, TransferOperation::copy,
                                      TransferDirection::upload, {}),
              TransferOutcome::needsAttention(target("notes.txt") +
                                              " is no longer there, so nothing was written in its place"));
    EXPECT_FALSE(std::filesystem::exists(target("notes.txt")));
    // The prefix also matches "openWriterWithSize", so neither way of opening a writer goes
    // unnoticed.
    EXPECT_THAT(destinationService->calls.startingWith("openWriter"), testing::IsEmpty());
    EXPECT_EQ(store->stored(guarded).state, TransferState::needsAttention);

    // Runs on the same executor after the stop, so it also shows that a refused item does not hold
    // back the next one.
    EXPECT_EQ(
        guardedExecutor
            .execute(other, ConflictPolicy::replace, TransferOperation::copy, TransferDirection::upload, {})
            .kind,
        TransferOutcome::Kind::completed);
}

} // namespace
} // namespace corvane::test
