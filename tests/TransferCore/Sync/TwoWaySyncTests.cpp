/*
 * Tests two-way sync from the decision for a single path to the record kept after a run. classify
 * compares each side's snapshot with its own half of a baseline entry, and plan does so for two
 * listings and a baseline. work turns planned actions and conflict resolutions into copy and
 * removal lists, staleEntries finds entries whose files no longer match the plan, and newBaseline
 * builds the record for the next run. Snapshots are built around one fixed instant, so no outcome
 * depends on the clock.
 */
#include "TransferCore/Sync/TwoWaySyncPlan.h"
#include "TransferCore/Sync/TwoWaySyncWork.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace corvane::TwoWaySync {

// GoogleTest finds PrintTo through argument-dependent lookup, which does not search the unnamed
// namespace below, so this overload has to stay outside it. Kinds are printed as enum numbers,
// sides by name.
void PrintTo(const Action &action, std::ostream *out)
{
    *out << "kind " << static_cast<int>(action.kind) << " side " << toString(action.side) << " conflict "
         << static_cast<int>(action.conflict.kind) << "/" << toString(action.conflict.deletedOn);
}

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

const Date noon = Date(1'700'000'000s);
constexpr auto left = Side::left;
constexpr auto right = Side::right;

Snapshot at(std::optional<std::int64_t> size, std::optional<Date> time = noon)
{
    return Snapshot{size, time};
}

// The 2.0 is the time tolerance in seconds. blocked holds removals back even when propagates is
// true.
Options withDeletions(bool propagates, bool blocked = false)
{
    return Options{"", "", propagates, 2.0, blocked};
}

struct ClassifyCase {
    const char *label;
    std::optional<Snapshot> left;
    std::optional<Snapshot> right;
    // Without an entry the path counts as never synced, and the two sides can only be compared
    // with each other: equal sizes and times within the tolerance are adopted, while two missing
    // sizes are a conflict.
    std::optional<BaselineEntry> baseline;
    Options options;
    Action expected;
};

class TwoWayClassifyTest : public testing::TestWithParam<ClassifyCase> {};

// Checks each row as written and again with the sides exchanged, so a rule that works for only one
// side fails without a second row.
TEST_P(TwoWayClassifyTest, DecidesThePath)
{
    const auto &row = GetParam();
    EXPECT_EQ(classify(row.left, row.right, row.baseline, row.options), row.expected);
    // The table is symmetric: mirrored sides give the mirrored action.
    std::optional<BaselineEntry> mirroredBaseline;
    if (row.baseline)
        mirroredBaseline = BaselineEntry{row.baseline->right, row.baseline->left};
    Action mirrored = row.expected;
    mirrored.side = otherSide(mirrored.side);
    // These kinds have no direction and carry left in both orientations, so the flip above is
    // undone for them.
    if (mirrored.kind == Action::Kind::conflict || mirrored.kind == Action::Kind::adopt ||
        mirrored.kind == Action::Kind::unchanged)
        mirrored.side = left;
    if (mirrored.conflict.kind == Conflict::Kind::changedAndDeleted)
        mirrored.conflict.deletedOn = otherSide(mirrored.conflict.deletedOn);
    EXPECT_EQ(classify(row.right, row.left, mirroredBaseline, row.options), mirrored);
}

// The usual last synced state. Against it at(10) is untouched and at(11) is changed.
const BaselineEntry sameAsNoon{at(10), at(10)};

// In the expected actions copy names the side copied from, remove the side that loses its file,
// and keep the side where the file is missing. With both files present, a missing size is not
// taken as a change. After a deletion it is not taken as proof that the survivor is untouched
// either, so with propagation on the result is a conflict and not a removal. The tolerance bound
// is inclusive: 2s past noon is unchanged, 2500ms is a change. Blocking is decided first, so size
// 11 against 10 gives keep there and a conflict when not blocked.
INSTANTIATE_TEST_SUITE_P(
    Rows, TwoWayClassifyTest,
    testing::Values(
        ClassifyCase{"goneFromBothSides", std::nullopt, std::nullopt, sameAsNoon, {}, Action::adopt()},
        ClassifyCase{"neverSeenAnywhere", std::nullopt, std::nullopt, std::nullopt, {}, Action::adopt()},
        ClassifyCase{"newOnTheRight", std::nullopt, at(10), std::nullopt, {}, Action::copy(right)},
        ClassifyCase{"newOnTheLeft", at(10), std::nullopt, std::nullopt, withDeletions(true),
                     Action::copy(left)},
        ClassifyCase{"deletedButBlockedOutranksAChange", at(11), std::nullopt, sameAsNoon,
                     withDeletions(true, true), Action::keep(right)},
        ClassifyCase{"deletedAndChangedIsAConflict", at(11), std::nullopt, sameAsNoon, withDeletions(false),
                     Action::conflictOf(Conflict::changedAndDeleted(right))},
        ClassifyCase{"deletedAndUntouchedIsRemoved", at(10, noon + 2s), std::nullopt, sameAsNoon,
                     withDeletions(true), Action::remove(left)},
        ClassifyCase{"deletedAndUntouchedIsKeptWithoutPropagation", at(10), std::nullopt, sameAsNoon,
                     withDeletions(false), Action::keep(right)},
        ClassifyCase{"deletedWhileTheSurvivorHasNoSizeIsAConflict", at(std::nullopt), std::nullopt,
                     sameAsNoon, withDeletions(true), Action::conflictOf(Conflict::changedAndDeleted(right))},
        ClassifyCase{"deletedWhileTheSurvivorHasNoTimeIsAConflict", at(10, std::nullopt), std::nullopt,
                     sameAsNoon, withDeletions(true), Action::conflictOf(Conflict::changedAndDeleted(right))},
        ClassifyCase{"deletedWhileTheBaselineHasNoSizeIsAConflict", at(10), std::nullopt,
                     BaselineEntry{at(std::nullopt), at(10)}, withDeletions(true),
                     Action::conflictOf(Conflict::changedAndDeleted(right))},
        ClassifyCase{"deletedWhileTheBaselineHasNoTimeIsAConflict", at(10), std::nullopt,
                     BaselineEntry{at(10, std::nullopt), at(10)}, withDeletions(true),
                     Action::conflictOf(Conflict::changedAndDeleted(right))},
        ClassifyCase{"doubtWithoutPropagationIsKept", at(std::nullopt), std::nullopt, sameAsNoon,
                     withDeletions(false), Action::keep(right)},
        ClassifyCase{"deletedComparesWithItsOwnHalf", at(10), std::nullopt, BaselineEntry{at(10), at(99)},
                     withDeletions(true), Action::remove(left)},
        ClassifyCase{
            "firstRunAlikeWithinTheTolerance", at(10), at(10, noon + 1s), std::nullopt, {}, Action::adopt()},
        ClassifyCase{
            "firstRunAlikeWithATimeMissing", at(10, std::nullopt), at(10), std::nullopt, {}, Action::adopt()},
        ClassifyCase{"firstRunDifferentSizes",
                     at(10),
                     at(11),
                     std::nullopt,
                     {},
                     Action::conflictOf(Conflict::differentOnBothSides())},
        ClassifyCase{"firstRunSizesMissing",
                     at(std::nullopt),
                     at(std::nullopt),
                     std::nullopt,
                     {},
                     Action::conflictOf(Conflict::differentOnBothSides())},
        ClassifyCase{"firstRunTimesApart",
                     at(10),
                     at(10, noon + 3s),
                     std::nullopt,
                     {},
                     Action::conflictOf(Conflict::differentOnBothSides())},
        ClassifyCase{
            "unchangedAtTheToleranceBound", at(10, noon + 2s), at(10), sameAsNoon, {}, Action::unchanged()},
        ClassifyCase{"unchangedWithoutASize", at(std::nullopt), at(10), sameAsNoon, {}, Action::unchanged()},
        ClassifyCase{
            "changedJustPastTheBound", at(10, noon + 2500ms), at(10), sameAsNoon, {}, Action::copy(left)},
        ClassifyCase{"changedOnTheRight", at(10), at(12), sameAsNoon, {}, Action::copy(right)},
        ClassifyCase{"eachSideAgainstItsOwnHalf",
                     at(10),
                     at(20),
                     BaselineEntry{at(10), at(20)},
                     {},
                     Action::unchanged()},
        ClassifyCase{
            "bothChangedAlike", at(12, noon + 1h), at(12, noon + 1h + 1s), sameAsNoon, {}, Action::adopt()},
        ClassifyCase{"bothChangedDifferently",
                     at(12),
                     at(13),
                     sameAsNoon,
                     {},
                     Action::conflictOf(Conflict::changedOnBothSides())}),
    [](const auto &info) { return std::string(info.param.label); });

// The defaults agree with sameAsNoon, so a file built from root and path alone counts as untouched
// since the last sync.
PlannedFile file(const std::string &root, std::string relative, std::optional<std::int64_t> size = 10,
                 std::optional<Date> time = noon)
{
    // Braced initialisers are evaluated from left to right, so the full path is built before
    // relative is moved away. Parentheses would not guarantee that order.
    return PlannedFile{root + "/" + relative, std::move(relative), size, time, std::nullopt};
}

std::vector<std::pair<std::string, Action>> actionsOf(const std::vector<Entry> &entries)
{
    std::vector<std::pair<std::string, Action>> actions;
    for (const Entry &entry : entries)
        actions.emplace_back(entry.relativePath, entry.action);
    return actions;
}

TEST(TwoWayPlanTest, MergesBothListingsAndTheBaselineInPathOrder)
{
    // The accented name is decomposed on the left (e followed by U+0301) but precomposed on the
    // right and in the baseline. All three have to meet in one entry, which shows the left
    // spelling. Matched byte by byte, the left file would look new and the right one deleted on
    // the left, giving a copy and a removal.
    const std::vector<PlannedFile> lefts{file("/a", "x/y.txt"), file("/a", "both.txt"),
                                         file("/a", "cafe\u0301")};
    const std::vector<PlannedFile> rights{file("/b", "both.txt", 10, noon + 1s), file("/b", "caf\u00e9"),
                                          file("/b", "only-right.md")};
    // gone.txt is in neither listing and still gets an entry, so that its record can be dropped
    // after the run. skipped.tmp matches the *.tmp pattern below and gets none.
    const Baseline baseline{{"gone.txt", sameAsNoon}, {"skipped.tmp", sameAsNoon}, {"caf\u00e9", sameAsNoon}};
    const auto entries = plan(lefts, rights, "/a/", "/b", baseline, Options{"", "*.tmp", true, 2.0, false});
    EXPECT_EQ(actionsOf(entries), (std::vector<std::pair<std::string, Action>>{
                                      {"both.txt", Action::adopt()},
                                      {"cafe\u0301", Action::unchanged()},
                                      {"gone.txt", Action::adopt()},
                                      {"only-right.md", Action::copy(right)},
                                      {"x/y.txt", Action::copy(left)},
                                  }));
    // The indices follow the sorted list above. The missing side still gets a path, since that is
    // where the copy will be written, while fileOnSide gives nothing for it.
    const Entry &onlyRight = entries[3];
    EXPECT_EQ(onlyRight.leftPath, "/a/only-right.md");
    EXPECT_EQ(onlyRight.rightPath, "/b/only-right.md");
    EXPECT_EQ(onlyRight.fileOnSide(right), (Entry::File{"/b/only-right.md", at(10)}));
    EXPECT_EQ(onlyRight.fileOnSide(left), std::nullopt);
    EXPECT_EQ(entries[4].rightPath, "/b/x/y.txt");
    EXPECT_EQ(entries[2].leftPath, "/a/gone.txt");
    EXPECT_TRUE(plan({}, {}, "/a", "/b", {}, {}).empty());
}

// Taken separately, the two spellings mean a new file on the left and one deleted there, that is,
// a copy and a removal. On a file system that ignores case both names are the same file on the
// right, so the removal would destroy what the copy wrote. The old name is therefore kept although
// propagation is on.
TEST(TwoWayPlanTest, ACaseOnlyRenameIsNeverACopyAndADeletionOfOneFile)
{
    // "notes.txt" was renamed "Notes.txt" on the left; the right still has the old name.
    const std::vector<PlannedFile> lefts{file("/a", "Notes.txt")};
    const std::vector<PlannedFile> rights{file("/b", "notes.txt")};
    const Baseline baseline{{"notes.txt", sameAsNoon}};
    EXPECT_EQ(actionsOf(plan(lefts, rights, "/a", "/b", baseline, withDeletions(true))),
              (std::vector<std::pair<std::string, Action>>{{"Notes.txt", Action::copy(left)},
                                                           {"notes.txt", Action::keep(left)}}));
    // An unrelated removal still goes ahead.
    const std::vector<PlannedFile> moreRights{file("/b", "notes.txt"), file("/b", "other.txt")};
    // other.txt has no counterpart on the left that differs only in case, so it is removed as
    // usual. It sorts third, hence index 2 below.
    const Baseline more{{"notes.txt", sameAsNoon}, {"other.txt", sameAsNoon}};
    EXPECT_EQ(actionsOf(plan(lefts, moreRights, "/a", "/b", more, withDeletions(true)))[2],
              (std::pair<std::string, Action>{"other.txt", Action::remove(right)}));
}

Entry entryWith(std::string path, Action action)
{
    return Entry{std::move(path), action, at(10), at(11), "/a/" + path, "/b/" + path};
}

struct ResolutionCase {
    const char *label;
    Action action;
    // Absent means the conflict is undecided, which has the same effect as skip.
    std::optional<Resolution> resolution;
    Strings where; // which list of the work holds the entry, if any
};

class TwoWayWorkTest : public testing::TestWithParam<ResolutionCase> {};

Strings listsHolding(const Work &work)
{
    Strings lists;
    if (!work.copiesToRight.empty())
        lists.push_back("copiesToRight");
    if (!work.copiesToLeft.empty())
        lists.push_back("copiesToLeft");
    if (!work.removalsFromRight.empty())
        lists.push_back("removalsFromRight");
    if (!work.removalsFromLeft.empty())
        lists.push_back("removalsFromLeft");
    return lists;
}

TEST_P(TwoWayWorkTest, PutsTheEntryInOneListAtMost)
{
    const std::vector<Entry> plan{entryWith("x.txt", GetParam().action)};
    Resolutions resolutions;
    if (GetParam().resolution)
        resolutions["x.txt"] = *GetParam().resolution;
    const Work result = work(plan, resolutions);
    EXPECT_EQ(listsHolding(result), GetParam().where);
    EXPECT_EQ(result.isEmpty(), GetParam().where.empty());
}

const Action deletedOnLeft = Action::conflictOf(Conflict::changedAndDeleted(left));
const Action deletedOnRight = Action::conflictOf(Conflict::changedAndDeleted(right));

// A copy is listed under its destination, so copy(left) lands in copiesToRight. A resolution
// counts only for conflicts: keep and unchanged stay out of the lists even with one set. Keeping a
// side means making the other side match it, deletion included. For a file deleted on the left,
// keepLeft therefore removes the right file and keepRight copies it back to the left.
INSTANTIATE_TEST_SUITE_P(
    Rows, TwoWayWorkTest,
    testing::Values(
        ResolutionCase{"copyFromLeft", Action::copy(left), std::nullopt, {"copiesToRight"}},
        ResolutionCase{"copyFromRight", Action::copy(right), std::nullopt, {"copiesToLeft"}},
        ResolutionCase{"removeOnRight", Action::remove(right), std::nullopt, {"removalsFromRight"}},
        ResolutionCase{"removeOnLeft", Action::remove(left), std::nullopt, {"removalsFromLeft"}},
        ResolutionCase{"keep", Action::keep(left), Resolution::keepLeft, {}},
        ResolutionCase{"adopt", Action::adopt(), std::nullopt, {}},
        ResolutionCase{"unchangedIgnoresAResolution", Action::unchanged(), Resolution::keepRight, {}},
        ResolutionCase{
            "undecidedConflict", Action::conflictOf(Conflict::differentOnBothSides()), std::nullopt, {}},
        ResolutionCase{
            "skippedConflict", Action::conflictOf(Conflict::changedOnBothSides()), Resolution::skip, {}},
        ResolutionCase{"differentKeepLeft",
                       Action::conflictOf(Conflict::differentOnBothSides()),
                       Resolution::keepLeft,
                       {"copiesToRight"}},
        ResolutionCase{"changedBothKeepRight",
                       Action::conflictOf(Conflict::changedOnBothSides()),
                       Resolution::keepRight,
                       {"copiesToLeft"}},
        ResolutionCase{"deletedOnLeftKeepLeft", deletedOnLeft, Resolution::keepLeft, {"removalsFromRight"}},
        ResolutionCase{"deletedOnLeftKeepRight", deletedOnLeft, Resolution::keepRight, {"copiesToLeft"}},
        ResolutionCase{"deletedOnLeftSkip", deletedOnLeft, Resolution::skip, {}},
        ResolutionCase{"deletedOnRightKeepLeft", deletedOnRight, Resolution::keepLeft, {"copiesToRight"}},
        ResolutionCase{
            "deletedOnRightKeepRight", deletedOnRight, Resolution::keepRight, {"removalsFromLeft"}}),
    [](const auto &info) { return std::string(info.param.label); });

// The entry's path is decomposed and the resolution's key precomposed, yet the choice has to be
// found. If it were missed, the conflict would count as undecided and nothing would be copied.
TEST(TwoWayWorkTest, ResolutionsAreFoundUnderCanonicalEquivalence)
{
    const std::vector<Entry> plan{
        entryWith("cafe\u0301", Action::conflictOf(Conflict::differentOnBothSides()))};
    EXPECT_EQ(work(plan, {{"caf\u00e9", Resolution::keepRight}}).copiesToLeft.size(), 1U);
    EXPECT_EQ(toString(Resolution::keepLeft), "keepLeft");
    EXPECT_EQ(parseEnum<Resolution>("keepBoth"), std::nullopt);
    EXPECT_EQ(parseEnum<Side>("right"), right);
}

// An entry is stale when either side differs from its planned snapshot, and a planned absence
// counts too. The copies from the left expect no file on the right, so e turns stale once one
// appears there, although its left side still matches.
TEST(TwoWayStaleTest, EitherSideNoLongerAsPlannedMakesTheEntryStale)
{
    const std::vector<Entry> plan{
        Entry{"a", Action::copy(left), at(10), std::nullopt, "/a/a", "/b/a"},
        Entry{"b", Action::copy(left), at(10), std::nullopt, "/a/b", "/b/b"},
        Entry{"c", Action::copy(left), at(10), std::nullopt, "/a/c", "/b/c"},
        Entry{"d", Action::copy(right), std::nullopt, at(10), "/a/d", "/b/d"},
        Entry{"e", Action::copy(left), at(10), std::nullopt, "/a/e", "/b/e"},
        Entry{"f", Action::copy(left), at(10), std::nullopt, "/a/f", "/b/f"},
    };
    const std::map<std::string, Snapshot> lefts{
        {"a", at(10, noon + 1s)}, // within the tolerance
        {"b", at(10, noon + 3s)}, // beyond it
        {"c", at(11)},            // other size
        {"e", at(10)},            // fine, but appeared on the right below
        {"f", at(std::nullopt)},  // size no longer known: not a difference
    };
    const std::map<std::string, Snapshot> rights{{"e", at(1)}}; // d vanished, e appeared
    Strings stale;
    for (const Entry &entry : staleEntries(plan, lefts, rights, 2.0))
        stale.push_back(entry.relativePath);
    EXPECT_EQ(stale, (Strings{"b", "c", "d", "e"}));
}

// Both sides are listed under the same root, which is neither /a nor /b, so the tests below can
// pass only if files are matched by relative path.
PlannedFile listed(std::string relative, std::optional<std::int64_t> size, std::optional<Date> time = noon)
{
    return PlannedFile{"/x/" + relative, std::move(relative), size, time, std::nullopt};
}

// The source half of a copy comes from the plan and the destination half from the listing after
// the run, while an adopted file takes both halves from the listings. Where no sync can be shown
// the old entry stays. Paths gone from both sides, here gone.txt and removed.txt, lose their
// entry.
TEST(TwoWayNewBaselineTest, RecordsWhatTheRunDidAndKeepsTheRest)
{
    const Baseline old{{"copied.txt", sameAsNoon},  {"failed.txt", sameAsNoon},   {"adopted.txt", sameAsNoon},
                       {"gone.txt", sameAsNoon},    {"sizeless.txt", sameAsNoon}, {"kept.txt", sameAsNoon},
                       {"removed.txt", sameAsNoon}, {"pulled.txt", sameAsNoon}};
    // copied and failed are planned alike, size 20 over size 10, so only the later listing of the
    // right side can tell which copy took place.
    const Entry copied{"copied.txt", Action::copy(left), at(20, noon + 1h),
                       at(10),       "/a/copied.txt",    "/b/copied.txt"};
    const Entry failed{"failed.txt", Action::copy(left), at(20, noon + 1h),
                       at(10),       "/a/failed.txt",    "/b/failed.txt"};
    const Entry pulled{"pulled.txt",      Action::copy(right), at(10),
                       at(30, noon + 1h), "/a/pulled.txt",     "/b/pulled.txt"};
    const Entry removed{"removed.txt", Action::remove(right), std::nullopt,
                        at(10),        "/a/removed.txt",      "/b/removed.txt"};
    const std::vector<Entry> plan{Entry{"adopted.txt", Action::adopt(), at(12), at(12), "", ""},
                                  Entry{"gone.txt", Action::adopt(), std::nullopt, std::nullopt, "", ""},
                                  Entry{"sizeless.txt", Action::adopt(), at(std::nullopt), at(12), "", ""},
                                  Entry{"kept.txt", Action::keep(right), at(12), std::nullopt, "", ""},
                                  Entry{"new-and-adopted.txt", Action::adopt(), at(5), at(5), "", ""},
                                  copied,
                                  failed,
                                  pulled,
                                  removed};
    // After the run: the left of copied.txt was edited again while it ran (size 21), and the copy wrote 20.
    const std::vector<PlannedFile> lefts{listed("copied.txt", 21, noon + 2h),
                                         listed("failed.txt", 20, noon + 1h),
                                         listed("adopted.txt", 12, noon + 5s),
                                         listed("sizeless.txt", std::nullopt),
                                         listed("kept.txt", 12),
                                         listed("new-and-adopted.txt", 5),
                                         listed("pulled.txt", 30, noon + 3h)};
    const std::vector<PlannedFile> rights{
        listed("copied.txt", 20, noon + 3h), listed("failed.txt", 10),
        listed("adopted.txt", 12),           listed("sizeless.txt", 12),
        listed("new-and-adopted.txt", 5),    listed("pulled.txt", 30, noon + 1h)};
    // With 20 recorded for copied.txt, the next run compares the listed 21 with it and sees the
    // later edit as a change. Recording 21 would mark that edit as synced, and it would not reach
    // the right. sizeless.txt keeps its old entry because its left size is unknown, and kept.txt
    // keeps its own so that the deletion is still recognised next time.
    const Baseline expected{
        {"copied.txt", {at(20, noon + 1h), at(20, noon + 3h)}}, // the copied half as planned, not the edit
        {"failed.txt", sameAsNoon},                             // the right side is as planned: no copy
        {"adopted.txt", {at(12, noon + 5s), at(12)}},
        {"sizeless.txt", sameAsNoon},
        {"kept.txt", sameAsNoon},
        {"new-and-adopted.txt", {at(5), at(5)}},
        {"pulled.txt", {at(30, noon + 3h), at(30, noon + 1h)}},
    };
    const std::vector<Entry> copiesToRight{copied, failed};
    // The arguments after the plan are the copies to the right, the copies to the left, the
    // removals from the right and the removals from the left. A list of one is passed as a pointer
    // and a length.
    EXPECT_EQ(newBaseline(old, plan, copiesToRight, {&pulled, 1}, {&removed, 1}, {}, lefts, rights),
              expected);
}

// The old key is decomposed and the planned path precomposed. The result holds one entry under the
// plan's spelling, as keeping both would record one file twice.
TEST(TwoWayNewBaselineTest, ReplacesAPathHeldInAnotherSpelling)
{
    const Baseline old{{"cafe\u0301", sameAsNoon}};
    const std::vector<Entry> plan{Entry{"caf\u00e9", Action::adopt(), at(12), at(12), "", ""}};
    const std::vector<PlannedFile> both{listed("caf\u00e9", 12)};
    EXPECT_EQ(newBaseline(old, plan, {}, {}, {}, {}, both, both),
              (Baseline{{"caf\u00e9", {at(12), at(12)}}}));
}

} // namespace
} // namespace corvane::TwoWaySync
