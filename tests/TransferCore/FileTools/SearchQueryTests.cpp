/*
 * Checks which remote entries a SearchQuery accepts. Each table row starts from a default query,
 * lets a small function change it, and compares the verdict on one entry with the expected one.
 * The helpers names, sizes and dates build those functions, while file and ofKind build the
 * entries. A separate test covers when a query needs file contents and what counts as a different
 * query.
 */
#include "TransferCore/FileTools/SearchQuery.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace corvane {
namespace {

using Kind = RemoteEntry::Kind;

// A fixed moment shared by the entries and the date bounds, so a shift of one second decides a row
// and the clock plays no part.
const Date noon = Date(std::chrono::seconds(1'700'000'000));

// One entry tested against a query built from the default by `change`.
struct QueryCase {
    std::string name;
    // May be left empty, which tests the default query; the test checks for that because calling
    // an empty std::function throws.
    std::function<void(SearchQuery &)> change;
    RemoteEntry entry;
    bool matches;
};

// The defaults give an entry with a known size and date. Passing std::nullopt makes that value
// unknown, and a bound on an unknown value refuses the entry.
RemoteEntry file(std::string name, std::optional<std::int64_t> size = 100,
                 std::optional<Date> modified = noon)
{
    return RemoteEntry{.name = std::move(name),
                       .kind = Kind::file,
                       .size = size,
                       .modifiedAt = modified,
                       .permissions = std::nullopt};
}

// Differs from the accepted plain file in its kind alone, so a refusal can only come from the
// kind.
RemoteEntry ofKind(Kind kind)
{
    RemoteEntry entry = file("notes.txt");
    entry.kind = kind;
    return entry;
}

void PrintTo(const QueryCase &row, std::ostream *out)
{
    *out << row.name;
}

class SearchQueryCases : public testing::TestWithParam<QueryCase> {};

TEST_P(SearchQueryCases, Matches)
{
    SearchQuery query;
    if (GetParam().change)
        GetParam().change(query);
    // Only the entry counts, not where it was found.
    const TreeWalk::Found found{"deep/report/" + GetParam().entry.name,
                                "/x/deep/report/" + GetParam().entry.name, GetParam().entry};
    // Both paths contain "report", so the row MaskIsTheNameNotThePath would fail if the mask were
    // applied to the path instead of the name.
    EXPECT_EQ(query.matches(found), GetParam().matches);
}

// The returned function captures by value, because it runs long after these parameters are gone.
const auto names = [](std::string mask, std::string exclude = {}) {
    return [=](SearchQuery &query) {
        query.nameMask = mask;
        query.excludeMask = exclude;
    };
};
// Sets both bounds at once; std::nullopt leaves that side open. With 200 and 100 crossed, a size
// of 150 fails both, so nothing can match.
const auto sizes = [](std::optional<std::int64_t> minimum, std::optional<std::int64_t> maximum) {
    return [=](SearchQuery &query) {
        query.minimumSize = minimum;
        query.maximumSize = maximum;
    };
};
// Works like sizes, with both ends inclusive: an entry dated exactly at the bound matches, and one
// second beyond it does not.
const auto dates = [](std::optional<Date> after, std::optional<Date> before) {
    return [=](SearchQuery &query) {
        query.modifiedAfter = after;
        query.modifiedBefore = before;
    };
};
using std::chrono::seconds;

// A mask made of separators alone holds no pattern, which has opposite effects: as the name mask
// ";" takes nothing, as the exclusion it leaves nothing out.
INSTANTIATE_TEST_SUITE_P(
    Rows, SearchQueryCases,
    testing::Values(
        QueryCase{"DefaultTakesAPlainFile", {}, file("notes.txt"), true},
        QueryCase{"DefaultTakesNoFolder", {}, ofKind(Kind::directory), false},
        QueryCase{"NeverASymbolicLink", {}, ofKind(Kind::symlink), false},
        QueryCase{"NeverAnOtherEntry", {}, ofKind(Kind::other), false},
        QueryCase{"MaskIgnoresCase", names("*.pdf"), file("Report.PDF"), true},
        QueryCase{"MaskWithoutWildcardIsContained", names("report"), file("Annual report.txt"), true},
        QueryCase{"MaskIsTheNameNotThePath", names("report"), file("notes.txt"), false},
        QueryCase{"MaskSplitAtSemicolons", names("*.txt;*.md"), file("notes.md"), true},
        QueryCase{"MaskSplitAtSpaces", names("*.txt *.md"), file("notes.md"), true},
        QueryCase{"StarDotStarTakesNamesWithoutADot", names("*.*"), file("README"), true},
        QueryCase{"SeparatorsOnlyTakeNothing", names(";"), file("notes.txt"), false},
        QueryCase{"SeparatorsOnlyLeaveNothingOut", names("", ";"), file("notes.txt"), true},
        QueryCase{"ExclusionIgnoresCase", names("*.*", "*.tmp"), file("cache.TMP"), false},
        QueryCase{"ExclusionOfOtherNames", names("", "*.tmp"), file("cache.txt"), true},
        QueryCase{"MinimumIsInclusive", sizes(100, std::nullopt), file("a", 100), true},
        QueryCase{"BelowTheMinimum", sizes(100, std::nullopt), file("a", 99), false},
        QueryCase{"MinimumOfAnUnknownSize", sizes(100, std::nullopt), file("a", std::nullopt), false},
        QueryCase{"MaximumIsInclusive", sizes(std::nullopt, 100), file("a", 100), true},
        QueryCase{"AboveTheMaximum", sizes(std::nullopt, 100), file("a", 101), false},
        QueryCase{"MaximumOfAnUnknownSize", sizes(std::nullopt, 100), file("a", std::nullopt), false},
        QueryCase{"ZeroBoundsTakeEmptyFiles", sizes(0, 0), file("a", 0), true},
        QueryCase{"ZeroBoundsTakeNoOtherFile", sizes(0, 0), file("a", 1), false},
        QueryCase{"CrossedBoundsTakeNothing", sizes(200, 100), file("a", 150), false},
        QueryCase{"EarliestDateIsInclusive", dates(noon, std::nullopt), file("a"), true},
        QueryCase{"BeforeTheEarliestDate", dates(noon + seconds(1), std::nullopt), file("a"), false},
        QueryCase{"LatestDateIsInclusive", dates(std::nullopt, noon), file("a"), true},
        QueryCase{"AfterTheLatestDate", dates(std::nullopt, noon - seconds(1)), file("a"), false},
        QueryCase{"DateBoundOfAnUnknownDate", dates(std::nullopt, noon), file("a", 1, std::nullopt), false},
        QueryCase{"AllBoundsMet",
                  [](SearchQuery &query) {
                      // The three helpers set different fields, so they can be applied to one
                      // query in turn. The entry has 100 bytes, within 1 to 1000, and its date
                      // lies in the middle of the two-minute window.
                      names("*.txt", "*.tmp")(query);
                      sizes(1, 1000)(query);
                      dates(noon - seconds(60), noon + seconds(60))(query);
                  },
                  file("notes.txt"), true}),
    [](const auto &info) { return info.param.name; });

TEST(SearchQuery, SearchesContentsOnlyWithText)
{
    SearchQuery query;
    EXPECT_FALSE(query.searchesContents());
    // A single space is already text to search for, so the value must not be trimmed before the
    // test for emptiness.
    query.containing = " ";
    EXPECT_TRUE(query.searchesContents());
    // The content options take part in equality.
    SearchQuery other = query;
    other.contentOptions.encoding = "UTF-16";
    EXPECT_NE(query, other);
}

} // namespace
} // namespace corvane
