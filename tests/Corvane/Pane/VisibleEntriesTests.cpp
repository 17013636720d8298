// Which entries a pane shows and in which order: the five orders with their tie rules in both directions,
// and the filter.

#include "Corvane/Pane/VisibleEntries.h"

#include "tests/Corvane/Pane/PaneTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace corvane {
namespace {

using test::fileEntry;
using test::folderEntry;

// Every date shares one fixed base, so only the offsets count when two are compared: at(1) is
// earlier than at(2), which is earlier than at(3), and equal offsets tie exactly.
Date at(int seconds)
{
    return Date(std::chrono::seconds(700'000'000 + seconds));
}

// Folders with a listed size, a measured one and none; files whose sizes, dates and extensions tie in
// pairs, a dot-file, a name ending in a dot and a double extension. In listing order.
std::vector<RemoteEntry> mixedListing()
{
    // The position in this list matters, as the unsorted cases expect it back: folders from
    // positions 1, 4 and 7, then the files in their order here. Changing a size, a date or a place
    // here means working out the expected lists of the order cases again.
    return {fileEntry("file10", 10, at(3)),
            folderEntry("src"),
            fileEntry("File2", 10, at(1)),
            fileEntry("a.JPG", 5),
            folderEntry("Build"),
            fileEntry("b.jpg", 20, at(2)),
            fileEntry("archive.tar.gz", 20, at(2)),
            folderEntry("lib", 100),
            fileEntry(".profile", {}, at(1)),
            fileEntry("name.", 0, at(3))};
}

// One sort key and direction with the full list of names it must give. The name becomes part of
// the test's name, so it must be unique and hold only letters, digits and underscores.
struct OrderCase {
    const char *name;
    PaneSortKey key;
    bool ascending;
    std::vector<std::string> expected;
};

class VisibleOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(VisibleOrderTest, FoldersFirstThenTheKeyWithNamesAscendingWithinTies)
{
    const std::vector<RemoteEntry> entries = mixedListing();
    // Only src gets a measured size, as the listing gives it none. That leaves three folder sizes
    // to order: Build at -1, lib at its listed 100 and src at 500.
    const SortableSizes measured{{"src", 500}};
    // Hidden names are shown, the filter is empty and no marks restrict the result, so all ten
    // entries stay and only the order can differ between cases.
    const VisibleRules rules{true, "", std::nullopt, GetParam().key, GetParam().ascending};

    std::vector<std::string> shown;
    // visible() answers with positions in the entries it was given, not with entries, so each is
    // looked up in the same vector.
    for (std::size_t index : PreparedListing(entries).visible(rules, measured))
        shown.push_back(entries[index].name);
    EXPECT_EQ(shown, GetParam().expected);

    // The one-off comparator agrees with the prepared order on every neighbouring pair.
    for (std::size_t i = 1; i < shown.size(); ++i) {
        // Looks an entry up by name and copies it. The result of the search is used unchecked,
        // which holds because every name asked for was itself taken from these entries; names must
        // stay unique for it to find the right one.
        const auto named = [&](const std::string &name) {
            return *std::find_if(entries.begin(), entries.end(),
                                 [&](const auto &e) { return e.name == name; });
        };
        // The unsorted order rests on the place in the listing, which two entries compared on
        // their own do not carry, so there is nothing for the comparator to agree with.
        if (GetParam().key != PaneSortKey::unsorted) {
            // Tied neighbours must compare as before too, since the name settles them:
            // archive.tar.gz and b.jpg both have 20 bytes, yet the first sorts before the second
            // in either direction of size.
            EXPECT_TRUE(sortsBefore(named(shown[i - 1]), named(shown[i]), GetParam().key,
                                    GetParam().ascending, measured))
                << shown[i - 1] << " before " << shown[i];
        }
    }
}

// Names compare without case and with digits as numbers, so File2 comes before file10. Descending
// by name turns the names round within the folders and within the files, but folders stay on top.
// For the other keys only the key is turned round: by size descending the files run 20, 20, 10,
// 10, 5, 0 and none, each pair still in ascending name order. The kind is the last extension
// alone, so archive.tar.gz counts as gz and sorts before jpg.
INSTANTIATE_TEST_SUITE_P(
    Orders, VisibleOrderTest,
    testing::Values(
        OrderCase{"nameAscending",
                  PaneSortKey::name,
                  true,
                  {"Build", "lib", "src", ".profile", "a.JPG", "archive.tar.gz", "b.jpg", "File2", "file10",
                   "name."}},
        OrderCase{"nameDescending",
                  PaneSortKey::name,
                  false,
                  {"src", "lib", "Build", "name.", "file10", "File2", "b.jpg", "archive.tar.gz", "a.JPG",
                   ".profile"}},
        // Unmeasured folders count -1; a folder's listed size wins over nothing, a measured one is used.
        OrderCase{"sizeAscending",
                  PaneSortKey::size,
                  true,
                  {"Build", "lib", "src", ".profile", "name.", "a.JPG", "File2", "file10", "archive.tar.gz",
                   "b.jpg"}},
        OrderCase{"sizeDescendingKeepsTiesAscending",
                  PaneSortKey::size,
                  false,
                  {"src", "lib", "Build", "archive.tar.gz", "b.jpg", "File2", "file10", "a.JPG", "name.",
                   ".profile"}},
        // No date is the distant past: first ascending, last descending; folders all tie.
        OrderCase{"dateAscending",
                  PaneSortKey::date,
                  true,
                  {"Build", "lib", "src", "a.JPG", ".profile", "File2", "archive.tar.gz", "b.jpg", "file10",
                   "name."}},
        OrderCase{"dateDescending",
                  PaneSortKey::date,
                  false,
                  {"Build", "lib", "src", "file10", "name.", "archive.tar.gz", "b.jpg", ".profile", "File2",
                   "a.JPG"}},
        // No extension (also a dot-file and a trailing dot) first; JPG and jpg are one extension.
        OrderCase{"kindAscending",
                  PaneSortKey::kind,
                  true,
                  {"Build", "lib", "src", ".profile", "File2", "file10", "name.", "archive.tar.gz", "a.JPG",
                   "b.jpg"}},
        OrderCase{"kindDescending",
                  PaneSortKey::kind,
                  false,
                  {"Build", "lib", "src", "a.JPG", "b.jpg", "archive.tar.gz", ".profile", "File2", "file10",
                   "name."}},
        OrderCase{"unsortedMovesFoldersUp",
                  PaneSortKey::unsorted,
                  true,
                  {"src", "Build", "lib", "file10", "File2", "a.JPG", "b.jpg", "archive.tar.gz", ".profile",
                   "name."}},
        OrderCase{"unsortedIgnoresDirection",
                  PaneSortKey::unsorted,
                  false,
                  {"src", "Build", "lib", "file10", "File2", "a.JPG", "b.jpg", "archive.tar.gz", ".profile",
                   "name."}}),
    [](const auto &info) { return info.param.name; });

// One filter text, as typed, with the names that must survive it.
struct FilterCase {
    const char *name;
    std::string filter;
    // When false, names starting with a dot are left out even if the filter text matches them.
    bool showsHidden;
    std::vector<std::string> expected; // in name order
};

class VisibleFilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(VisibleFilterTest, KeepsNamesHoldingTheTrimmedTextInAnyCase)
{
    // The names come in near pairs so that a wrong match shows: "ab" would also pass "a*" if the
    // star were a wildcard, and the accented names tell a composed letter from a plain one.
    const std::vector<RemoteEntry> entries{fileEntry("notes.txt"),
                                           fileEntry("TXT report"),
                                           fileEntry("README"),
                                           fileEntry("a*b"),
                                           fileEntry("ab"),
                                           fileEntry("Caf\u00E9.md"),
                                           fileEntry("r\u00E9sum\u00E9"),
                                           fileEntry(".hidden.txt"),
                                           fileEntry("line\nbreak")};
    // Sorting by name makes the result independent of the listing order above, so the expected
    // lists can be compared whole.
    const VisibleRules rules{GetParam().showsHidden, GetParam().filter, std::nullopt, PaneSortKey::name,
                             true};
    std::vector<std::string> shown;
    for (std::size_t index : PreparedListing(entries).visible(rules, {}))
        shown.push_back(entries[index].name);
    EXPECT_EQ(shown, GetParam().expected);
}

// The first text trims to "TXT", the no-break space included, and finds notes.txt and "TXT report"
// whatever the case; .hidden.txt holds it as well but hidden names are off. Three spaces trim to
// nothing, which keeps the eight names that are not hidden. "CAFE" with a combining accent equals
// the single-letter form once case and composition are levelled, while "resume" without accents
// finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Filters, VisibleFilterTest,
    testing::Values(
        FilterCase{"spacesAndTabsAroundDoNotCount", " \tTXT\u00A0 ", false, {"notes.txt", "TXT report"}},
        FilterCase{"onlySpacesKeepsEverything",
                   "   ",
                   false,
                   {"a*b", "ab", "Caf\u00E9.md", "line\nbreak", "notes.txt", "README", "r\u00E9sum\u00E9",
                    "TXT report"}},
        FilterCase{"starIsLiteral", "a*", false, {"a*b"}},
        FilterCase{"composedFormsMatch", "CAFE\u0301", false, {"Caf\u00E9.md"}},
        FilterCase{"accentsCount", "resume", false, {}},
        FilterCase{"lineBreaksAreNotTrimmed", "\n", false, {"line\nbreak"}},
        FilterCase{"hiddenNamesOnlyWhenShown", ".txt", true, {".hidden.txt", "notes.txt"}}),
    [](const auto &info) { return info.param.name; });

TEST(VisibleEntriesTest, OnlyMarkedShowsTheMarkedNamesAndNothingWithoutMarks)
{
    const std::vector<RemoteEntry> entries{fileEntry("a"), fileEntry("b"), fileEntry("c")};
    // One prepared listing answers several sets of rules, so changing the rules needs no new
    // preparation.
    const PreparedListing listing(entries);
    // An empty set of marks is not the same as no set: std::nullopt, as in the tests above, lifts
    // the restriction, while an empty set lets no name through.
    VisibleRules rules{false, "", NameSet{}, PaneSortKey::name, true};
    EXPECT_TRUE(listing.visible(rules, {}).empty());
    // A marked name that is not in the listing, here "gone", is passed over without effect. The
    // result follows the sort order, not the order of the marks: a at position 0, then c at 2.
    rules.onlyMarked = NameSet{"c", "a", "gone"};
    EXPECT_EQ(listing.visible(rules, {}), (std::vector<std::size_t>{0, 2}));
}

} // namespace
} // namespace corvane
