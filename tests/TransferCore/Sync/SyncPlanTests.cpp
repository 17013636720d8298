/*
 * Checks what SyncPlan::plan, SyncPlan::staleEntries and the text form of SyncPlan::Action return,
 * using listings built in memory, so no disk is touched. The first table feeds plan() small source
 * and destination listings and compares a shortened form of the entries, order included; a further
 * test compares complete entries. The second table builds a fixed plan and hands staleEntries() a
 * varying map of current source snapshots. Both file helpers default to the same size and time, so
 * a row spells out just what differs between the sides.
 */
#include "TransferCore/Sync/SyncPlan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using DirectoryComparison::Difference;
using SyncPlan::Action;
using Strings = std::vector<std::string>;

const Date noon = Date(1'700'000'000s);

PlannedFile source(std::string relativePath, std::optional<std::int64_t> size = 10,
                   std::optional<Date> time = noon)
{
    // A braced list is evaluated left to right, so the full path is concatenated before
    // relativePath is moved from. Swapping the two would build the path from a moved-from string.
    return PlannedFile{"/src/" + relativePath, std::move(relativePath), size, time, std::nullopt};
}

PlannedFile destination(std::string relativePath, std::optional<std::int64_t> size = 10,
                        std::optional<Date> time = noon)
{
    return PlannedFile{"/dst/" + relativePath, std::move(relativePath), size, time, std::nullopt};
}

// What a row checks of each entry; the full records are checked by the tests below the table.
struct Planned {
    std::string relativePath;
    Action action;
    // Empty for create, skip, createDirectory and removal. A replace carries its reason, with one
    // exception: Docs/a.txt against docs/a.txt has equal size and time and differs in the folder's
    // case alone, so it is replaced with no difference, while Photo.JPG against photo.jpg reports
    // onlyHere.
    std::optional<Difference> difference;
    // Shows which spelling wins. A match that is exact after Unicode composition keeps the
    // destination's spelling, so a decomposed source name is skipped at the composed path. A case
    // match is written under the source's spelling: Photo.JPG goes to /dst/Photo.JPG although
    // photo.jpg is listed.
    std::string destinationPath;

    friend bool operator==(const Planned &, const Planned &) = default;
    friend std::ostream &operator<<(std::ostream &out, const Planned &planned)
    {
        out << planned.relativePath << " " << toString(planned.action) << " "
            << (planned.difference ? static_cast<int>(*planned.difference) : -1) << " "
            << planned.destinationPath;
        return out;
    }
};

struct PlanCase {
    const char *label;
    std::vector<PlannedFile> source;
    // A file here can be claimed by one source file through a case match. With A.txt and a.TXT in
    // the source and a.txt here, A.txt becomes a replace and a.TXT a create. The claimed file is
    // not removed as an extra, even with removal on.
    std::vector<PlannedFile> destination;
    // Compared in order: folders to create, then source files by code point of the composed path,
    // then removals. Composition matters: e plus U+0301 becomes U+00E9 and sorts after f (U+0066),
    // though its raw first byte would put it before.
    std::vector<Planned> expected;
    // The defaults tolerate a small time difference and remove nothing: 1500 ms apart is skipped,
    // 3 s apart is replaced, and a destination-only old.txt yields no entry.
    SyncPlan::Options options = {};
    // A folder already at the destination, or one that a planned copy brings along, gets no entry:
    // with a/b/c.txt copied, a and a/b are left out and empty remains. Paths are matched by whole
    // component, so copying ab/x does not cover a.
    Strings sourceDirectories = {};
    Strings destinationDirectories = {};
    std::string destinationRoot = "/dst";
};

class SyncPlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(SyncPlanTest, PlansEachPathOnce)
{
    const auto &row = GetParam();
    std::vector<Planned> planned;
    // plan() takes the root and the two folder lists before the options, unlike the member order
    // of PlanCase. Both folder lists have the same type, so exchanging them would still compile
    // while reversing which folders get created.
    for (const SyncPlan::Entry &entry :
         SyncPlan::plan(row.source, row.destination, row.destinationRoot, row.sourceDirectories,
                        row.destinationDirectories, row.options))
        planned.push_back({entry.relativePath, entry.action, entry.difference, entry.destinationPath});
    EXPECT_EQ(planned, row.expected);
}

SyncPlan::Options removingExtras()
{
    return {"", "", true, 2.0};
}

// Removal is on here too, which gives the rows with an empty expectation their weight: under
// include *.txt, txt/old.md at the destination is neither planned nor removed. A mask of
// separators alone depends on its role: as include it selects nothing, as exclude it leaves
// nothing out.
SyncPlan::Options masks(std::string include, std::string exclude = "")
{
    return {std::move(include), std::move(exclude), true, 2.0};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SyncPlanTest,
    testing::Values(
        PlanCase{"nothing", {}, {}, {}},
        PlanCase{"copiesBringTheirFoldersAndEmptyFoldersComeFirst",
                 {source("a/b/c.txt")},
                 {},
                 {{"empty", Action::createDirectory, std::nullopt, "/dst/empty"},
                  {"a/b/c.txt", Action::create, std::nullopt, "/dst/a/b/c.txt"}},
                 {},
                 {"a", "a/b", "empty"}},
        PlanCase{"aFolderWhoseFilesAreAllExcludedIsCreated",
                 {source("docs/draft.tmp"), source("keep.txt")},
                 {},
                 {{"docs", Action::createDirectory, std::nullopt, "/dst/docs"},
                  {"keep.txt", Action::create, std::nullopt, "/dst/keep.txt"}},
                 masks("", "*.tmp"),
                 {"docs"}},
        PlanCase{"folderPresentAtTheDestinationIsNotCreated",
                 {},
                 {},
                 {{"b", Action::createDirectory, std::nullopt, "/dst/b"}},
                 {},
                 {"a", "b"},
                 {"a"}},
        PlanCase{"folderOnlyAsATextPrefixOfACopyIsStillCreated",
                 {source("ab/x")},
                 {},
                 {{"a", Action::createDirectory, std::nullopt, "/dst/a"},
                  {"ab/x", Action::create, std::nullopt, "/dst/ab/x"}},
                 {},
                 {"a", "ab"}},
        PlanCase{"rootEndingInASlashIsJoinedOnce",
                 {source("x.txt")},
                 {},
                 {{"x.txt", Action::create, std::nullopt, "/srv/x.txt"}},
                 {},
                 {},
                 {},
                 "/srv/"},
        PlanCase{"timesWithinTheToleranceSkip",
                 {source("x.txt", 10, noon)},
                 {destination("x.txt", 10, noon + 1500ms)},
                 {{"x.txt", Action::skip, std::nullopt, "/dst/x.txt"}}},
        PlanCase{"timesBeyondTheToleranceReplace",
                 {source("x.txt", 10, noon)},
                 {destination("x.txt", 10, noon + 3s)},
                 {{"x.txt", Action::replace, Difference::differentTime, "/dst/x.txt"}}},
        PlanCase{"sizesDifferReplace",
                 {source("x.txt", 10)},
                 {destination("x.txt", 11)},
                 {{"x.txt", Action::replace, Difference::differentSize, "/dst/x.txt"}}},
        PlanCase{"caseMatchReplacesUnderTheSourceSpellingAndIsNotRemoved",
                 {source("Photo.JPG")},
                 {destination("photo.jpg")},
                 {{"Photo.JPG", Action::replace, Difference::onlyHere, "/dst/Photo.JPG"}},
                 removingExtras()},
        PlanCase{"aCaseVariantThatIsItselfASourcePathIsNoMatch",
                 {source("Photo.JPG"), source("photo.jpg")},
                 {destination("photo.jpg")},
                 {{"Photo.JPG", Action::create, std::nullopt, "/dst/Photo.JPG"},
                  {"photo.jpg", Action::skip, std::nullopt, "/dst/photo.jpg"}},
                 removingExtras()},
        PlanCase{"folderCaseMatchKeepsTheFileVerdict",
                 {source("Docs/a.txt"), source("Docs/b.txt", 10, noon + 1h)},
                 {destination("docs/a.txt"), destination("docs/b.txt")},
                 {{"Docs/a.txt", Action::replace, std::nullopt, "/dst/Docs/a.txt"},
                  {"Docs/b.txt", Action::replace, Difference::differentTime, "/dst/Docs/b.txt"}},
                 removingExtras()},
        PlanCase{"aDestinationFileIsClaimedByOneCaseMatchOnly",
                 {source("A.txt"), source("a.TXT")},
                 {destination("a.txt")},
                 {{"A.txt", Action::replace, Difference::onlyHere, "/dst/A.txt"},
                  {"a.TXT", Action::create, std::nullopt, "/dst/a.TXT"}},
                 removingExtras()},
        PlanCase{"decomposedSourceMatchesComposedDestinationExactly",
                 {source("cafe\u0301/re\u0301sume\u0301.txt")},
                 {destination("caf\u00e9/r\u00e9sum\u00e9.txt")},
                 {{"cafe\u0301/re\u0301sume\u0301.txt", Action::skip, std::nullopt,
                   "/dst/caf\u00e9/r\u00e9sum\u00e9.txt"}},
                 removingExtras()},
        PlanCase{"decomposedCaseVariantIsACaseMatch",
                 {source("E\u0301TE\u0301.txt")},
                 {destination("\u00e9t\u00e9.txt")},
                 {{"E\u0301TE\u0301.txt", Action::replace, Difference::onlyHere, "/dst/E\u0301TE\u0301.txt"}},
                 removingExtras()},
        PlanCase{"extrasOffPlanNoRemoval", {}, {destination("old.txt")}, {}},
        PlanCase{"extrasOnRemoveDestinationFilesOnly",
                 {},
                 {destination("old.txt"), destination("extra/inner.txt")},
                 {{"extra/inner.txt", Action::removeFromDestination, std::nullopt, "/dst/extra/inner.txt"},
                  {"old.txt", Action::removeFromDestination, std::nullopt, "/dst/old.txt"}},
                 removingExtras(),
                 {},
                 {"extra", "onlyHere"}},
        PlanCase{"includeIgnoresCase",
                 {source("notes.TXT"), source("notes.md")},
                 {},
                 {{"notes.TXT", Action::create, std::nullopt, "/dst/notes.TXT"}},
                 masks("*.txt")},
        PlanCase{"includeWithoutWildcardsMatchesInside",
                 {source("mytxtfile"), source("other")},
                 {},
                 {{"mytxtfile", Action::create, std::nullopt, "/dst/mytxtfile"}},
                 masks("txt")},
        PlanCase{"includeOfSeparatorsSelectsNothingOnEitherSide",
                 {source("a.txt")},
                 {destination("b.txt")},
                 {},
                 masks(" ")},
        PlanCase{"excludeOfSeparatorsLeavesNothingOut",
                 {source("a.txt")},
                 {},
                 {{"a.txt", Action::create, std::nullopt, "/dst/a.txt"}},
                 masks("", " ;")},
        PlanCase{"masksLookAtTheNameOnly",
                 {source("txt/readme.md")},
                 {destination("txt/old.md")},
                 {},
                 masks("*.txt")},
        PlanCase{"filesInCodePointOrderOfTheComposedPaths",
                 {source("f"), source("e\u0301"), source("b"), source("a/x"), source("B")},
                 {},
                 {{"B", Action::create, std::nullopt, "/dst/B"},
                  {"a/x", Action::create, std::nullopt, "/dst/a/x"},
                  {"b", Action::create, std::nullopt, "/dst/b"},
                  {"f", Action::create, std::nullopt, "/dst/f"},
                  {"e\u0301", Action::create, std::nullopt, "/dst/e\u0301"}}},
        PlanCase{"theLaterOfTwoListedDuplicatesCounts",
                 {source("x.txt", 1), source("x.txt", 2)},
                 {destination("x.txt", 2)},
                 {{"x.txt", Action::skip, std::nullopt, "/dst/x.txt"}}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(SyncPlanEntryTest, EachActionCarriesItsPathsSizesAndSnapshots)
{
    // Listed out of order to show that the result is sorted. changed.txt differs in size (9
    // against 8) and in time (one hour), and its entry reports differentSize, so size takes
    // precedence.
    const std::vector<PlannedFile> sources{source("new.txt", 5, noon), source("same.txt", 7, noon),
                                           source("changed.txt", 9, noon + 1h)};
    // extra.txt has neither size nor time. Its entry still carries a destination snapshot, one
    // with empty members, which is distinct from the absent destination snapshot of new.txt.
    const std::vector<PlannedFile> destinations{destination("same.txt", 7, noon + 1s),
                                                destination("changed.txt", 8, noon),
                                                destination("extra.txt", std::nullopt, std::nullopt)};
    const auto entries =
        SyncPlan::plan(sources, destinations, "/dst", Strings{"empty"}, Strings{}, removingExtras());
    const std::vector<SyncPlan::Entry> expected{
        {"empty", Action::createDirectory, std::nullopt, std::nullopt, "/dst/empty", std::nullopt,
         std::nullopt, std::nullopt},
        {"changed.txt", Action::replace, Difference::differentSize, "/src/changed.txt", "/dst/changed.txt", 9,
         SourceSnapshot{9, noon + 1h, std::nullopt}, SourceSnapshot{8, noon, std::nullopt}},
        {"new.txt", Action::create, std::nullopt, "/src/new.txt", "/dst/new.txt", 5,
         SourceSnapshot{5, noon, std::nullopt}, std::nullopt},
        {"same.txt", Action::skip, std::nullopt, "/src/same.txt", "/dst/same.txt", 7,
         SourceSnapshot{7, noon, std::nullopt}, SourceSnapshot{7, noon + 1s, std::nullopt}},
        {"extra.txt", Action::removeFromDestination, std::nullopt, std::nullopt, "/dst/extra.txt",
         std::nullopt, std::nullopt, SourceSnapshot{std::nullopt, std::nullopt, std::nullopt}},
    };
    EXPECT_EQ(entries, expected);
}

struct StaleCase {
    const char *label;
    // Keyed by path relative to the source root. Lookup treats composed and decomposed spellings
    // as one path, and a planned source file with no entry here counts as changed.
    std::map<std::string, SourceSnapshot> current;
    Strings stale;
};

class SyncPlanStaleTest : public testing::TestWithParam<StaleCase> {};

TEST_P(SyncPlanStaleTest, KeepsTheEntriesWhoseSourceChangedExactly)
{
    const std::vector<PlannedFile> sources{source("caf\u00e9.txt", 10, noon),
                                           source("nosize.txt", std::nullopt, noon)};
    const std::vector<PlannedFile> destinations{destination("gone.txt")};
    // Besides the two source files, this plan holds a folder creation for empty and a removal of
    // gone.txt. Neither has a source to compare, so they stay out of the stale list even when the
    // current map is empty.
    const auto plan =
        SyncPlan::plan(sources, destinations, "/dst", Strings{"empty"}, Strings{}, removingExtras());
    Strings stale;
    for (const auto &entry : SyncPlan::staleEntries(plan, GetParam().current))
        stale.push_back(entry.relativePath);
    EXPECT_EQ(stale, GetParam().stale);
}

// Equals the snapshot planned for the accented file. Size and time are compared exactly, with no
// tolerance, so noon + 1s is stale. The checksum plays no part: one that appears later is not a
// change.
const SourceSnapshot asPlanned{10, noon, std::nullopt};
// An unknown size matches an unknown size; once the size is reported as 3, the entry is stale.
const SourceSnapshot sizeless{std::nullopt, noon, std::nullopt};

INSTANTIATE_TEST_SUITE_P(
    Rows, SyncPlanStaleTest,
    testing::Values(StaleCase{"unchanged", {{"caf\u00e9.txt", asPlanned}, {"nosize.txt", sizeless}}, {}},
                    StaleCase{"decomposedCurrentPathIsTheSamePath",
                              {{"cafe\u0301.txt", asPlanned}, {"nosize.txt", sizeless}},
                              {}},
                    StaleCase{"oneSecondLaterIsStaleWhateverTheTolerance",
                              {{"caf\u00e9.txt", {10, noon + 1s, std::nullopt}}, {"nosize.txt", sizeless}},
                              {"caf\u00e9.txt"}},
                    StaleCase{"otherSize",
                              {{"caf\u00e9.txt", {11, noon, std::nullopt}}, {"nosize.txt", sizeless}},
                              {"caf\u00e9.txt"}},
                    StaleCase{"sizeNowKnown",
                              {{"caf\u00e9.txt", asPlanned}, {"nosize.txt", {3, noon, std::nullopt}}},
                              {"nosize.txt"}},
                    StaleCase{"timeNowMissing",
                              {{"caf\u00e9.txt", {10, std::nullopt, std::nullopt}}, {"nosize.txt", sizeless}},
                              {"caf\u00e9.txt"}},
                    StaleCase{"checksumIsNotCompared",
                              {{"caf\u00e9.txt", {10, noon, "abc"}}, {"nosize.txt", sizeless}},
                              {}},
                    StaleCase{"missingFromCurrent", {}, {"caf\u00e9.txt", "nosize.txt"}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(SyncPlanActionTest, StoredNames)
{
    EXPECT_EQ(toString(Action::removeFromDestination), "removeFromDestination");
    EXPECT_EQ(parseEnum<Action>("createDirectory"), Action::createDirectory);
    EXPECT_EQ(parseEnum<Action>("delete"), std::nullopt);
    // Counts createDirectory, create, replace, skip and removeFromDestination; adding an action
    // fails this line until the number is raised.
    EXPECT_EQ(allCases<Action>().size(), 5U);
}

} // namespace
} // namespace corvane
