/*
 * Checks the text forms of a selection in both directions, and the totals of a listing. Going out,
 * entries become a tab-separated table and items become plain lines, with control characters
 * replaced so that one item cannot spill into another line or column. Coming in, pasted text is
 * cut into lines and turned into a set of names. The totals tests build their entries with the
 * same helper as the table test.
 */
#include "TransferCore/Listing/SelectionText.h"

#include "TransferCore/Listing/ListingTotals.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace corvane {
namespace {

using std::chrono::seconds;
using Kind = RemoteEntry::Kind;
using Names = std::vector<std::string>;

// Leaves the last field of the entry unset, and the time too unless one is given, so most table
// rows end in an empty column.
RemoteEntry entry(std::string name, Kind kind, std::optional<std::int64_t> size,
                  std::optional<Date> modifiedAt = std::nullopt)
{
    return RemoteEntry{std::move(name), kind, size, modifiedAt, std::nullopt};
}

TEST(SelectionTextTableTest, OneCleanedGuardedLinePerEntry)
{
    // Each entry exercises a rule of its own: tabs and line breaks turn into "?", a leading "="
    // gets an apostrophe in front, an unknown size and a folder's 4096 both leave the column
    // empty, and U+0085 is replaced while the zero-width space stays.
    const std::vector<RemoteEntry> entries{
        entry("report.pdf", Kind::file, 2048, Date(seconds(1'741'064'767))),
        entry("tab\there\nand\rthere", Kind::file, 1),
        entry("\tleading tab", Kind::file, std::nullopt),
        entry("=formula", Kind::symlink, 7),
        entry("Folder", Kind::directory, 4096),
        entry("next\u0085line zero\u200Bwidth", Kind::file, 0),
    };
    // Rows are joined by line feeds with none after the last, so the text ends with the tab before
    // the empty time.
    EXPECT_EQ(SelectionText::table(entries, true), "Name\tSize\tModified\n"
                                                   "report.pdf\t2048\t2025-03-04T05:06:07Z\n"
                                                   "tab?here?and?there\t1\t\n"
                                                   "?leading tab\t\t\n"
                                                   "'=formula\t7\t\n"
                                                   "Folder\t\t\n"
                                                   "next?line zero\u200Bwidth\t0\t");
    EXPECT_EQ(SelectionText::table({entries.data(), 1}, false), "report.pdf\t2048\t2025-03-04T05:06:07Z");
    EXPECT_EQ(SelectionText::table({}, true), "Name\tSize\tModified");
    EXPECT_EQ(SelectionText::table({}, false), "");
}

TEST(SelectionTextLinesTest, OneLinePerItemWithControlCharactersReplacedAndNothingQuoted)
{
    // The empty item still takes a line of its own, which shows as two line feeds in a row. Unlike
    // in the table, a leading "=" gets no apostrophe.
    const Names items{"/srv/a file.txt", "line\nfeed\tand\x7f", "=not guarded", "",
                      "next\u0085line \u00e9t\u00e9"};
    EXPECT_EQ(SelectionText::lines(items),
              "/srv/a file.txt\nline?feed?and?\n=not guarded\n\nnext?line \u00e9t\u00e9");
    EXPECT_EQ(SelectionText::lines(Names{"only"}), "only");
    EXPECT_EQ(SelectionText::lines(Names{}), "");
}

struct PasteCase {
    const char *label;
    std::string text;
    Names names; // sorted
};

class SelectionTextNamesTest : public testing::TestWithParam<PasteCase> {};

TEST_P(SelectionTextNamesTest, ReadsEachLineAndItsLastComponent)
{
    const NameSet names = SelectionText::names(GetParam().text);
    // The set is copied out in its own order and compared position by position, so the expected
    // names must be listed in that order.
    EXPECT_EQ(Names(names.begin(), names.end()), GetParam().names);
}

// A line gives itself and its last component: "/srv/a.txt" adds "a.txt" too, and the second line
// of that row adds nothing new. "photos/" also gives "photos", but a lone "/" has no component to
// add.
INSTANTIATE_TEST_SUITE_P(
    Rows, SelectionTextNamesTest,
    testing::Values(PasteCase{"pathAndNameGiveTheNameOnce", "/srv/a.txt\na.txt\n", {"/srv/a.txt", "a.txt"}},
                    PasteCase{"folderWithTrailingSlash", "photos/\r\n", {"photos", "photos/"}},
                    PasteCase{"loneSlashAddsOnlyItself", "/", {"/"}},
                    PasteCase{"everyLineBreak",
                              "a\rb\r\nc\vd\fe\u0085f\u2028g\u2029h",
                              {"a", "b", "c", "d", "e", "f", "g", "h"}},
                    PasteCase{"unicodeSpacesTrimmed", "\u3000\t name \u00a0\n", {"name"}},
                    PasteCase{"innerSpacesStay", "  my file.txt  ", {"my file.txt"}},
                    PasteCase{"blankLinesDropped", " \n\t\n\n", {}},
                    PasteCase{"canonicalSpellingsAreOneName", "caf\u00e9\ncafe\u0301", {"caf\u00e9"}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(ListingTotalsTest, CountsEveryEntryAndAddsTheKnownFileSizes)
{
    const std::vector<RemoteEntry> entries{
        entry("a", Kind::directory, 4096), entry("b", Kind::directory, std::nullopt),
        entry("link", Kind::symlink, 30),  entry("x", Kind::file, 100),
        entry("y", Kind::file, 23),        entry("z", Kind::file, std::nullopt),
    };
    // The bytes are 100 + 23 = 123: the sizes of the folder and the link are left out. Of the two
    // entries without a size only the file z counts as unknown, since b is a folder.
    const ListingTotals totals(entries);
    EXPECT_EQ(totals.count, 6);
    EXPECT_EQ(totals.bytes, 123);
    EXPECT_EQ(totals.unknownSizes, 1);
    EXPECT_EQ(totals.files, 3);
    EXPECT_EQ(ListingTotals(std::span<const RemoteEntry>()), ListingTotals());
}

TEST(ListingTotalsTest, SaturatesAtTheLargestCount)
{
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    // The second file would take the sum 5 past the largest value. The third makes sure that the
    // sum stays there once it has been reached.
    const std::vector<RemoteEntry> entries{entry("a", Kind::file, largest - 5), entry("b", Kind::file, 10),
                                           entry("c", Kind::file, 1)};
    EXPECT_EQ(ListingTotals(entries).bytes, largest);
}

} // namespace
} // namespace corvane
