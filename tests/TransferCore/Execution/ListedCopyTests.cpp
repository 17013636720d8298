// A copy's first attempt takes its source's attributes and its target's absence from what the job's listing
// showed, and asks the two sides only what the listing cannot say; whenever something says the listing no
// longer holds (an earlier attempt, a file at the target, a source changed, gone or become a folder) it
// decides on what the two sides hold now, exactly as an attempt without a listing does, and leaves no partial
// file of the stale attempt behind.

#include "tests/TransferCore/Execution/ExecutorTestSupport.h"

#include "TransferCore/Execution/ListingTrust.h"

#include <gmock/gmock.h>

namespace corvane::test {
namespace {

// `change` alters an item that would otherwise be trusted, `targetExpected` is handed on to
// listingUseFor, and `use` is the answer it must give.
struct UseRow {
    const char *name;
    std::function<void(TransferItem &)> change;
    bool targetExpected;
    ListingUse use;

    // GoogleTest finds this function by the argument's type. Without it, a failing row would be
    // printed as the raw bytes of the struct.
    friend void PrintTo(const UseRow &row, std::ostream *out) { *out << row.name; }
};

class ListingUseTest : public testing::TestWithParam<UseRow> {};

TEST_P(ListingUseTest, OnlyAFirstAttemptWithAListingTrustsIt)
{
    TransferItem item = newTransferItem(Uuid::random(), "/from/a", "/to/a");
    // The baseline that qualifies for trust: a listed file of 4 bytes with nothing at the target,
    // on an item as newTransferItem makes it.
    item.listed =
        ListedAttributes{RemoteEntry::Kind::file, 4, std::nullopt, 0644, ListedAttributes::Target::absent};
    GetParam().change(item);
    EXPECT_EQ(listingUseFor(item, GetParam().targetExpected), GetParam().use);
}

const auto unchanged = [](TransferItem &) {};
// The state is captured by value because the returned function runs after this call has ended.
auto inState(TransferState state)
{
    return [state](TransferItem &item) { item.state = state; };
}

// Each row after the first departs from the trusted baseline in a single respect, so one departure
// must be enough for lookAgain, and a failing row points at the condition that was not honoured. A
// verified offset of 4, for instance, rules the listing out even though the item's state is
// untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingUseTest,
    testing::Values(
        UseRow{"firstAttempt", unchanged, false, ListingUse::trusted},
        UseRow{"noListing", [](TransferItem &item) { item.listed.reset(); }, false, ListingUse::lookAgain},
        UseRow{"failedBefore", inState(TransferState::failed), false, ListingUse::lookAgain},
        UseRow{"waitsForARetry", inState(TransferState::retryScheduled), false, ListingUse::lookAgain},
        UseRow{"interruptedWhileTransferring", inState(TransferState::transferring), false,
               ListingUse::lookAgain},
        UseRow{"answeredAfterAConflict", inState(TransferState::needsAttention), false,
               ListingUse::lookAgain},
        UseRow{"resumesFromAVerifiedOffset", [](TransferItem &item) { item.verifiedOffset = 4; }, false,
               ListingUse::lookAgain},
        UseRow{"hasAPartialFile", [](TransferItem &item) { item.partialPath = "/to/a.corvane-part-1"; },
               false, ListingUse::lookAgain},
        UseRow{"replacesAFileExpectedAtTheTarget", unchanged, true, ListingUse::lookAgain}),
    [](const auto &info) { return std::string(info.param.name); });

class ListedCopyTest : public ExecutorTest {
protected:
    // An item whose listing shows the source as it is now and no file at the target.
    TransferItem listedItem(const std::string &name)
    {
        TransferItem item = newTransferItem(job.id, source(name), target(name));
        // The source is read through a separate LocalFileService, not the hooked one, so this look
        // does not show up in the counts that stats() returns.
        item.listed = ListedAttributes::of(LocalFileService().stat(source(name), {}));
        // Set by hand, without looking at the target: the caller has to see to it that no file is
        // there.
        item.listed->target = ListedAttributes::Target::absent;
        store->inner().saveItems(std::span(&item, 1));
        return item;
    }

    std::size_t stats(const HookedFileService &service, const std::string &path) const
    {
        // Counts every matching call recorded so far, not those of the latest run; a test with two
        // runs has to take the difference.
        return std::ranges::count(service.calls.all(), "stat " + path);
    }

    bool partialLeft() const
    {
        // Looks only at the direct entries of the destination folder, which is where these items'
        // targets lie.
        for (const auto &entry : std::filesystem::directory_iterator(to))
            if (entry.path().filename().string().find(".corvane-part-") != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(ListedCopyTest, AListedFirstAttemptAsksEachSideOnceLess)
{
    writeFile(source("a"), "listed data");
    ::chmod(source("a").c_str(), 0750);
    // The same file is copied without its listing first, which gives the count to compare with:
    // two stats on each side.
    TransferItem unlisted = listedItem("a");
    unlisted.listed.reset();

    ASSERT_EQ(run(unlisted).kind, TransferOutcome::Kind::completed);
    EXPECT_EQ(stats(*sourceService, source("a")), 2u);
    EXPECT_EQ(stats(*destinationService, target("a")), 2u);

    // The first copy has to go, or the listing's claim of an absent target would be false and the
    // second run would meet an existing file.
    std::filesystem::remove(target("a"));
    // The counts run on across both attempts: the source stands at 2 here and must stand at 3
    // after the listed run, a difference of 1.
    const std::size_t sourceStatsBefore = stats(*sourceService, source("a"));
    const std::size_t targetStatsBefore = stats(*destinationService, target("a"));
    const TransferItem listed = listedItem("a");
    ASSERT_EQ(run(listed).kind, TransferOutcome::Kind::completed);
    EXPECT_EQ(stats(*sourceService, source("a")) - sourceStatsBefore, 1u) << "the look after reading";
    EXPECT_EQ(stats(*destinationService, target("a")) - targetStatsBefore, 1u)
        << "the look before the move into place";
    EXPECT_EQ(readFile(target("a")), "listed data");
    EXPECT_EQ(std::filesystem::status(target("a")).permissions(), std::filesystem::perms(0750))
        << "the listed mode is the copy's";
    // The attempt uses the listing up: the stored item no longer has one, which listingUseFor
    // answers with lookAgain.
    EXPECT_EQ(store->stored(listed).listed, std::nullopt) << "a later attempt looks again";
}

struct StaleRow {
    const char *name;
    // Run after the listing and before the attempt, with the fixture.
    std::function<void(ListedCopyTest &)> change;
    ConflictPolicy policy;
    TransferOutcome::Kind outcome;
    const char *targetAfter; // what the target holds afterwards, or null when nothing is there

    friend void PrintTo(const StaleRow &row, std::ostream *out) { *out << row.name; }
};

// ListedCopyTest takes no parameter itself, so the interface adds one while its helpers stay
// available to the rows.
class ListedCopyStaleTest : public ListedCopyTest, public testing::WithParamInterface<StaleRow> {};

TEST_P(ListedCopyStaleTest, WhatChangedSinceTheListingIsDecidedAsWithoutOne)
{
    const StaleRow &row = GetParam();
    writeFile(source("a"), "listed data");
    const TransferItem item = listedItem("a");
    // This must come after listedItem: the listing describes the state before the change and is
    // therefore stale when the attempt starts.
    row.change(*this);

    const TransferOutcome outcome = run(item, row.policy);

    EXPECT_EQ(outcome.kind, row.outcome);
    // Checked in both directions, so a row with null also fails when a stray file was left at the
    // target.
    EXPECT_EQ(std::filesystem::exists(target("a")), row.targetAfter != nullptr);
    if (row.targetAfter) {
        EXPECT_EQ(readFile(target("a")), row.targetAfter);
    }
    // Holds for every outcome, the completed ones as well as conflict, skipped, failed and
    // needsAttention.
    EXPECT_FALSE(partialLeft());
}

// A file that turns up at the target is handled by the policy: ask gives a conflict, skip leaves
// it, replace overwrites it. For the rewritten source the listing knows 11 bytes while the file
// now has 22; the copy must hold all 22 and not stop at the listed size. A source that vanished
// fails, and one that became a folder needs attention; neither leaves anything at the target.
INSTANTIATE_TEST_SUITE_P(
    Changes, ListedCopyStaleTest,
    testing::Values(
        StaleRow{"nothing", [](ListedCopyTest &) {}, ConflictPolicy::ask, TransferOutcome::Kind::completed,
                 "listed data"},
        StaleRow{"aFileAppearedAtTheTargetAsked",
                 [](ListedCopyTest &test) { writeFile(test.target("a"), "someone's"); }, ConflictPolicy::ask,
                 TransferOutcome::Kind::conflict, "someone's"},
        StaleRow{"aFileAppearedAtTheTargetSkipped",
                 [](ListedCopyTest &test) { writeFile(test.target("a"), "someone's"); }, ConflictPolicy::skip,
                 TransferOutcome::Kind::skipped, "someone's"},
        StaleRow{"aFileAppearedAtTheTargetReplaced",
                 [](ListedCopyTest &test) { writeFile(test.target("a"), "someone's"); },
                 ConflictPolicy::replace, TransferOutcome::Kind::completed, "listed data"},
        StaleRow{"aFileAppearedAtTheTargetWhileTheDataWasWritten",
                 [](ListedCopyTest &test) {
                     // The file appears only once the writer for the data is open, so a look made
                     // before writing cannot see it. The look before the move into place has to
                     // catch it, or the other file would be overwritten without asking.
                     ExecutorTest::onFirstCall(
                         *test.destinationService, ExecutorTest::When::after, "openWriterWithSize",
                         [&test](const std::string &) { writeFile(test.target("a"), "someone's"); });
                 },
                 ConflictPolicy::ask, TransferOutcome::Kind::conflict, "someone's"},
        StaleRow{"theSourceWasRewritten",
                 [](ListedCopyTest &test) { writeFile(test.source("a"), "rewritten, longer data"); },
                 ConflictPolicy::ask, TransferOutcome::Kind::completed, "rewritten, longer data"},
        StaleRow{"theSourceWentAway", [](ListedCopyTest &test) { std::filesystem::remove(test.source("a")); },
                 ConflictPolicy::ask, TransferOutcome::Kind::failed, nullptr},
        StaleRow{"theSourceBecameAFolder",
                 [](ListedCopyTest &test) {
                     // The file must go first, since a folder cannot be created under a name that
                     // a file still holds.
                     std::filesystem::remove(test.source("a"));
                     std::filesystem::create_directory(test.source("a"));
                 },
                 ConflictPolicy::ask, TransferOutcome::Kind::needsAttention, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane::test
