/*
 * Pins down how an operation that was cut off is judged afterwards from what is seen at its paths.
 * Each test builds an intent for a delete, rename or finalize, fills a PathObservations with what
 * was found, and compares the verdict of IntentReconciler::reconcile: confirmed, not performed, or
 * unresolved with an exact reason text. The parameterized suites are decision tables, one for each
 * kind of mutation, so a change to the rules shows up as a named row. The closing tests cover how
 * paths are matched and how settle carries the same verdict into the intent's state.
 */
#include "TransferCore/Execution/IntentReconciler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Kind = PathObservation::Kind;

const Date oldTime = Date(1'700'000'000s);
// Lies more than 500 seconds after oldTime, so rounding to whole seconds could not make the two
// equal.
const Date newTime = Date(1'700'000'500s + 250us);
const std::string partial = "/data/report.pdf.corvane-part-0F4D2C1A-7B7E-4B36-9C39-2D6E1A52C0DE";
const std::string target = "/data/report.pdf";

// Size and time count only for a present file; for absent and unreadable they are dropped and the
// observation holds no entry. The default size of 100 equals that of `written`, so a plain
// observed(Kind::present) at the target looks like a finished upload.
PathObservation observed(Kind kind, std::optional<std::int64_t> size = 100,
                         std::optional<Date> time = newTime)
{
    if (kind != Kind::present)
        return {kind, std::nullopt};
    return PathObservation::present(RemoteEntry{"x", RemoteEntry::Kind::file, size, time, std::nullopt});
}

// For a finalize, `expected` describes the file that should end up at the target and `replacing`
// the one that stood there before; left out, each means that nothing was recorded. The intent
// starts inFlight, as one whose outcome is still unknown.
OperationIntent intentFor(OperationIntent::Mutation mutation, std::optional<SourceSnapshot> expected = {},
                          std::optional<SourceSnapshot> replacing = {})
{
    return OperationIntent{Uuid::random(), std::move(mutation), expected, replacing,
                           OperationIntent::State::inFlight};
}

const auto unresolved = Reconciliation::unresolved;
// Renames and finalizes share this reason, and one unreadable path out of the two is enough to get
// it.
const std::string unreadableBoth = "the server did not report the state of both paths";

struct DeleteCase {
    const char *label;
    std::optional<PathObservation> path; // none: not observed at all
    Reconciliation expected;
};

class DeleteReconcileTest : public testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteReconcileTest, LooksOnlyAtThePath)
{
    // `expected` describes a different file: a delete is judged by presence alone.
    const auto intent = intentFor(OperationIntent::Delete{target}, SourceSnapshot{1, oldTime, "abc"});
    PathObservations observations;
    // An unrelated path seen as absent. If reconcile took it for the intent's own path, the
    // notObserved row would come out as confirmed.
    observations.set("/elsewhere", PathObservation::absent());
    if (GetParam().path)
        observations.set(target, *GetParam().path);
    EXPECT_EQ(IntentReconciler::reconcile(intent, observations), GetParam().expected);
}

// Expected both for an unreadable path and for one that was never observed: for a delete, no look
// at the path is worth as little as a failed one.
const std::string cannotConfirmDelete = "the path could not be read, so the delete cannot be confirmed";

// Only a path seen as absent confirms the delete. The present row shows 999 bytes where the intent
// expected 1, and still means notPerformed, not a mismatch.
INSTANTIATE_TEST_SUITE_P(
    Rows, DeleteReconcileTest,
    testing::Values(DeleteCase{"present", observed(Kind::present, 999), Reconciliation::notPerformed()},
                    DeleteCase{"absent", PathObservation::absent(), Reconciliation::confirmed()},
                    DeleteCase{"unreadable", PathObservation::unreadable(), unresolved(cannotConfirmDelete)},
                    DeleteCase{"notObserved", std::nullopt, unresolved(cannotConfirmDelete)}),
    [](const auto &info) { return std::string(info.param.label); });

struct RenameCase {
    const char *label;
    Kind from;
    Kind to;
    Reconciliation expected;
};

class RenameReconcileTest : public testing::TestWithParam<RenameCase> {};

// The intent carries no snapshots here, so the two kinds of observation are all the verdict can
// rest on.
TEST_P(RenameReconcileTest, JudgesBothPaths)
{
    const auto intent = intentFor(OperationIntent::Rename{"/a/old name", "/a/new name"});
    PathObservations observations;
    observations.set("/a/old name", observed(GetParam().from));
    observations.set("/a/new name", observed(GetParam().to));
    EXPECT_EQ(IntentReconciler::reconcile(intent, observations), GetParam().expected);
}

const std::string bothExist = "both the source and the destination exist; renaming again would overwrite";
const std::string neitherExists = "neither the source nor the destination exists";

// Exactly one side present settles the matter: at the source it means not moved, at the
// destination moved. Both or neither stays open. An unreadable side outweighs what the other one
// shows: in fromUnreadable the destination is present, yet the source might be there as well,
// which would be the bothPresent case.
INSTANTIATE_TEST_SUITE_P(
    Rows, RenameReconcileTest,
    testing::Values(RenameCase{"bothPresent", Kind::present, Kind::present, unresolved(bothExist)},
                    RenameCase{"notMoved", Kind::present, Kind::absent, Reconciliation::notPerformed()},
                    RenameCase{"moved", Kind::absent, Kind::present, Reconciliation::confirmed()},
                    RenameCase{"bothAbsent", Kind::absent, Kind::absent, unresolved(neitherExists)},
                    RenameCase{"fromUnreadable", Kind::unreadable, Kind::present, unresolved(unreadableBoth)},
                    RenameCase{"toUnreadable", Kind::absent, Kind::unreadable, unresolved(unreadableBoth)},
                    RenameCase{"bothUnreadable", Kind::unreadable, Kind::unreadable,
                               unresolved(unreadableBoth)}),
    [](const auto &info) { return std::string(info.param.label); });

// With equal paths one observation answers for both sides, so the two mixed cases that give
// notPerformed or confirmed cannot arise and the intent stays unresolved either way.
TEST(RenameReconcileTest, SamePathOnBothSidesSeesOneObservation)
{
    const auto intent = intentFor(OperationIntent::Rename{"/a/x", "/a/x"});
    PathObservations observations;
    observations.set("/a/x", observed(Kind::present));
    EXPECT_EQ(IntentReconciler::reconcile(intent, observations), unresolved(bothExist));
    // Setting the same path again replaces the earlier observation; the second verdict depends on
    // that.
    observations.set("/a/x", PathObservation::absent());
    EXPECT_EQ(IntentReconciler::reconcile(intent, observations), unresolved(neitherExists));
}

// A finalize is judged from four inputs: what is seen at the partial path and at the target, the
// snapshot the finished file should match, and the snapshot of the file it was to replace. The
// fields `partial` and `target` are observations, while the constants of the same names are the
// paths they are filed under.
struct FinalizeCase {
    const char *label;
    PathObservation partial;
    PathObservation target;
    std::optional<SourceSnapshot> expected;
    std::optional<SourceSnapshot> replacing;
    Reconciliation verdict;
};

class FinalizeReconcileTest : public testing::TestWithParam<FinalizeCase> {};

// The verdict comes from a chain of questions. An unreadable path leaves it unresolved. A partial
// file still present means notPerformed, unless the target is gone although a previous file was
// recorded there. With the partial gone, the target must exist, its expected size must be known,
// and the observed size must equal it: 99 against 100 fails, and so does no size at all. Last, the
// target must differ from the file it was to replace, or nothing shows that the move took place.
TEST_P(FinalizeReconcileTest, JudgesTheMoveIntoPlace)
{
    const auto intent = intentFor(OperationIntent::FinalizeUpload{partial, target}, GetParam().expected,
                                  GetParam().replacing);
    PathObservations observations;
    observations.set(partial, GetParam().partial);
    observations.set(target, GetParam().target);
    EXPECT_EQ(IntentReconciler::reconcile(intent, observations), GetParam().verdict);
}

// Only the size is recorded, so the target is checked against 100 bytes and no time. Times matter
// solely in the comparison with the previous file.
const SourceSnapshot written{100, std::nullopt, std::nullopt};
// 40 bytes against the 100 of `written`: size alone tells the old file from the new one.
const SourceSnapshot previousOfOtherSize{40, oldTime, std::nullopt};
// The same 100 bytes as `written`, so only the modification time can tell the two files apart.
const SourceSnapshot previousOfSameSize{100, oldTime, std::nullopt};
// Expected when the partial is present, the target is absent and a previous file was recorded.
// Without that record the same observations give notPerformed, as in renameNotDone. The escaped
// bytes at the end are an ellipsis in UTF-8 and must match the reason exactly.
const std::string movedAside =
    "the file being replaced is no longer at the target; it may have been moved aside "
    "under a name ending in .corvane-old-\xE2\x80\xA6";

// In the comparison with the previous file, a missing size or time differs from a known one and
// equals another missing one. So 100 bytes at oldTime against 100 bytes at oldTime is unresolved,
// and so is 100 against 100 with no time on either side. A time on one side only is enough to
// confirm, and so is a previous file without a size, even though both times are oldTime.
INSTANTIATE_TEST_SUITE_P(
    Rows, FinalizeReconcileTest,
    testing::Values(
        // The partial file is still there, so it was not put in place: the replace was cut off before it
        // began, or it failed and put the previous target back. The next attempt decides again.
        FinalizeCase{"interruptedReplaceBothPresent", observed(Kind::present),
                     observed(Kind::present, 40, oldTime), written, previousOfOtherSize,
                     Reconciliation::notPerformed()},
        FinalizeCase{"targetAppearedBesideThePartial", observed(Kind::present), observed(Kind::present),
                     written, std::nullopt, Reconciliation::notPerformed()},
        FinalizeCase{"renameNotDone", observed(Kind::present), PathObservation::absent(), written,
                     std::nullopt, Reconciliation::notPerformed()},
        FinalizeCase{"previousTargetMovedAside", observed(Kind::present), PathObservation::absent(), written,
                     previousOfOtherSize, unresolved(movedAside)},
        FinalizeCase{"bothGone", PathObservation::absent(), PathObservation::absent(), written, std::nullopt,
                     unresolved("the partial file is gone and the target was never written")},
        FinalizeCase{"noExpectedSnapshot", PathObservation::absent(), observed(Kind::present), std::nullopt,
                     std::nullopt, unresolved("the target exists but its expected size was never recorded")},
        FinalizeCase{"expectedWithoutSize", PathObservation::absent(), observed(Kind::present),
                     SourceSnapshot{std::nullopt, newTime, std::nullopt}, std::nullopt,
                     unresolved("the target exists but its expected size was never recorded")},
        FinalizeCase{"targetOfOtherSize", PathObservation::absent(), observed(Kind::present, 99), written,
                     std::nullopt, unresolved("the target exists with an unexpected size")},
        FinalizeCase{"targetWithoutSize", PathObservation::absent(), observed(Kind::present, std::nullopt),
                     written, std::nullopt, unresolved("the target exists with an unexpected size")},
        FinalizeCase{"placedWhereNothingWas", PathObservation::absent(), observed(Kind::present), written,
                     std::nullopt, Reconciliation::confirmed()},
        FinalizeCase{"replacedFileOfOtherSizeWhateverTheTime", PathObservation::absent(),
                     observed(Kind::present, 100, oldTime), written, previousOfOtherSize,
                     Reconciliation::confirmed()},
        FinalizeCase{"replacedFileWithoutSize", PathObservation::absent(),
                     observed(Kind::present, 100, oldTime), written,
                     SourceSnapshot{std::nullopt, oldTime, std::nullopt}, Reconciliation::confirmed()},
        FinalizeCase{"stillLooksLikeThePrevious", PathObservation::absent(),
                     observed(Kind::present, 100, oldTime), written, previousOfSameSize,
                     unresolved("the target still looks like the file it was to replace")},
        FinalizeCase{"stillLooksLikeThePreviousWithoutTimes", PathObservation::absent(),
                     observed(Kind::present, 100, std::nullopt), written,
                     SourceSnapshot{100, std::nullopt, std::nullopt},
                     unresolved("the target still looks like the file it was to replace")},
        FinalizeCase{"sameSizeNewTime", PathObservation::absent(), observed(Kind::present, 100, newTime),
                     written, previousOfSameSize, Reconciliation::confirmed()},
        FinalizeCase{"sameSizeTargetWithoutTime", PathObservation::absent(),
                     observed(Kind::present, 100, std::nullopt), written, previousOfSameSize,
                     Reconciliation::confirmed()},
        FinalizeCase{"sameSizePreviousWithoutTime", PathObservation::absent(),
                     observed(Kind::present, 100, oldTime), written,
                     SourceSnapshot{100, std::nullopt, std::nullopt}, Reconciliation::confirmed()},
        FinalizeCase{"partialPresentTargetUnreadable", observed(Kind::present), PathObservation::unreadable(),
                     written, std::nullopt, unresolved(unreadableBoth)},
        FinalizeCase{"partialUnreadableTargetPresent", PathObservation::unreadable(), observed(Kind::present),
                     written, std::nullopt, unresolved(unreadableBoth)},
        FinalizeCase{"bothUnreadable", PathObservation::unreadable(), PathObservation::unreadable(), written,
                     previousOfSameSize, unresolved(unreadableBoth)}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(IntentReconcilerTest, PathsMatchAsComposedTextOnly)
{
    // The accented letter is one code point here, while the observation below spells it as a plain
    // e followed by a combining accent. Both compose to the same text, so the observation is
    // found.
    const auto intent = intentFor(OperationIntent::Delete{"/docs/Caf\xC3\xA9"});
    PathObservations observations;
    observations.set("/docs/Cafe\xCC\x81", PathObservation::absent());
    EXPECT_EQ(IntentReconciler::reconcile(intent, observations), Reconciliation::confirmed());

    // Letter case and a trailing slash make other paths: the intent's own path was not observed.
    PathObservations others;
    // One path differs in letter case alone, the other in the trailing slash alone. If either were
    // folded into the intent's path, the verdict would be confirmed and a delete nobody had
    // checked would count as done.
    others.set("/docs/CAF\xC3\x89", PathObservation::absent());
    others.set("/docs/Caf\xC3\xA9/", PathObservation::absent());
    EXPECT_EQ(IntentReconciler::reconcile(intent, others), unresolved(cannotConfirmDelete));
}

TEST(IntentReconcilerTest, SettleWritesTheVerdictIntoTheState)
{
    struct Row {
        PathObservation observation;
        OperationIntent::State state;
    };
    // One row for each verdict, since each of the three must end in its own state.
    for (const auto &[observation, state] :
         {Row{PathObservation::absent(), OperationIntent::State::confirmed},
          Row{observed(Kind::present), OperationIntent::State::notPerformed},
          Row{PathObservation::unreadable(), OperationIntent::State::unresolved}}) {
        auto intent = intentFor(OperationIntent::Delete{target});
        // settle changes the intent in place, so a copy is needed to ask reconcile about the
        // intent as it was and to compare the fields afterwards.
        const auto before = intent;
        PathObservations observations;
        observations.set(target, observation);
        const auto verdict = IntentReconciler::settle(intent, observations);
        EXPECT_EQ(verdict, IntentReconciler::reconcile(before, observations));
        EXPECT_EQ(intent.state, state);
        // With the state put back, any difference that remains is a field settle should have left
        // alone.
        intent.state = before.state;
        EXPECT_EQ(intent, before) << "settle changes the state alone";
    }
}

} // namespace
} // namespace corvane
