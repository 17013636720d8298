// The listing texts as bsdtar prints them, read without running it: lines, sizes, declared totals, special
// kinds and the browsing listing. Lines are written in bsdtar's own long form.

#include "LocalFS/ExternalArchive.h"

#include "tests/support/CaughtError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

using test::caught;
namespace EA = ExternalArchive;

// Checks how bsdtar's printed listings are interpreted, with the text written out here, so no
// archive has to be made or read. The parameterised suites cover single lines: the size field, the
// sum of declared sizes against a limit, and the kinds that stop an unpack. The later tests pair a
// list of names with the long lines to build a browsing listing, and then add exact dates from
// mtree output by path. The pattern and limit tests stand apart; only the limit test touches the
// disk.
struct SizeCase {
    std::string name;
    std::string line;
    std::optional<std::int64_t> size;
};

class ReadableSizeTest : public testing::TestWithParam<SizeCase> {};

// Fields are separated by runs of spaces, and a size counts only if something follows it. In the
// "plain" row the fifth field is 5 and the date comes after it; the "fiveFields" row ends at the
// size and yields none.
TEST_P(ReadableSizeTest, ReadsTheFifthFieldOfSixOrMore)
{
    EXPECT_EQ(EA::readableSize(GetParam().line), GetParam().size);
}

// The "huge" row is the largest signed 64-bit value and still reads. One more, ending in 808,
// gives no size instead of wrapping round to a negative one.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadableSizeTest,
    testing::Values(SizeCase{"plain", "-rw-r--r--  0 1000   1000        5 Dec 13 23:00 a.txt", 5},
                    SizeCase{"nameWithSpaces", "-rw-r--r-- 0 0 0 12 Jan  1  1970 a  b 7 c", 12},
                    SizeCase{"huge", "-rw-r--r-- 0 0 0 9223372036854775807 Jan 1 1970 a", INT64_MAX},
                    SizeCase{"beyondSixtyFourBits", "-rw-r--r-- 0 0 0 9223372036854775808 Jan 1 1970 a",
                             std::nullopt},
                    SizeCase{"fiveFields", "-rw-r--r-- 0 0 0 5", std::nullopt},
                    SizeCase{"letter", "-rw-r--r-- 0 0 0 x Jan 1 1970 a", std::nullopt},
                    SizeCase{"negative", "-rw-r--r-- 0 0 0 -5 Jan 1 1970 a", std::nullopt},
                    SizeCase{"device", "crw-r--r-- 0 0 0 1,3 Jan 1 1970 null", std::nullopt},
                    // A tab is part of a field: the fourth and fifth run together.
                    SizeCase{"tabIsNoSeparator", "-rw-r--r-- 0 0 0\t5 Jan 1 1970 a", std::nullopt}),
    [](const auto &info) { return info.param.name; });

TEST(ExternalArchiveListing, LinesAreCutAtLineFeedsOnly)
{
    // The carriage return and the vertical tab stay inside their lines, and empty lines vanish. A
    // last line without a line feed still counts, as the check of "last" shows.
    const std::vector<std::string_view> lines = EA::outputLines("a\r\n\nb c\vd\n\n");
    EXPECT_EQ(lines, (std::vector<std::string_view>{"a\r", "b c\vd"}));
    EXPECT_TRUE(EA::outputLines("").empty());
    EXPECT_EQ(EA::outputLines("last"), (std::vector<std::string_view>{"last"}));
}

// An empty failure means that the listing passes.
struct DeclaredCase {
    std::string name;
    std::vector<std::string_view> lines;
    std::int64_t limit;
    std::optional<std::string> failure;
};

class DeclaredSizesTest : public testing::TestWithParam<DeclaredCase> {};

TEST_P(DeclaredSizesTest, RefusesWhatCannotBeCheckedOrIsTooMuch)
{
    // The last argument is the archive's own size, which the message quotes as 1 MB. It is passed
    // apart from the limit, so a row can set any limit it likes.
    const auto failure =
        caught<EA::Failure>([&] { EA::checkDeclaredSizes(GetParam().lines, GetParam().limit, 1'000'000); });
    // Stops the test when only one side has a failure, so the comparison below never reads an
    // empty optional.
    ASSERT_EQ(failure.has_value(), GetParam().failure.has_value());
    if (failure) {
        EXPECT_EQ(failure->description(), *GetParam().failure);
    }
}

// The limit itself is allowed: 600 + 400 = 1000 passes. With a limit of 0, "onlyFilesCount" would
// fail if a folder, link or device added a single byte, and the link's unreadable x is ignored
// too. In "overflow" the sum passes the 64-bit maximum, which has to be noticed while adding,
// since no limit could be exceeded by then.
INSTANTIATE_TEST_SUITE_P(
    Listings, DeclaredSizesTest,
    testing::Values(
        DeclaredCase{"withinTheLimit",
                     {"-rw-r--r-- 0 0 0 600 Jan 1 1970 a", "-rw-r--r-- 0 0 0 400 Jan 1 1970 b"},
                     1000,
                     std::nullopt},
        DeclaredCase{"aboveTheLimit",
                     {"-rw-r--r-- 0 0 0 2000000000 Jan 1 1970 big.bin"},
                     1'073'741'824,
                     "the archive says it holds 2 GB, far more than a file of 1 MB can honestly hold"},
        DeclaredCase{"onlyFilesCount",
                     {"drwxr-xr-x 0 0 0 5000 Jan 1 1970 d/", "hrw-r--r-- 0 0 0 5000 Jan 1 1970 b link to a",
                      "lrwxr-xr-x 0 0 0 x Jan 1 1970 l -> a", "crw-r--r-- 0 0 0 1,3 Jan 1 1970 null"},
                     0,
                     std::nullopt},
        DeclaredCase{"unreadableSize",
                     {"-rw-r--r-- 0 0 0 5 Jan 1 1970 a", "-rw-r--r-- 0 0 0 x Jan 1 1970 b"},
                     1000,
                     "the size of an entry in this archive could not be read, so its expansion cannot be "
                     "checked: -rw-r--r-- 0 0 0 x Jan 1 1970 b"},
        DeclaredCase{"fiveFields",
                     {"-rw-r--r-- 0 0 0 5"},
                     1000,
                     "the size of an entry in this archive could not be read, so its expansion cannot be "
                     "checked: -rw-r--r-- 0 0 0 5"},
        DeclaredCase{"overflow",
                     {"-rw-r--r-- 0 0 0 9223372036854775807 Jan 1 1970 a", "-rw-r--r-- 0 0 0 1 Jan 1 1970 b"},
                     INT64_MAX,
                     "the sizes this archive lists add up to more than any disk holds"}),
    [](const auto &info) { return info.param.name; });

struct SpecialCase {
    std::string name;
    std::string line;
    std::optional<std::string> failure;
};

class SpecialEntriesTest : public testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialEntriesTest, StopsAnUnpackBeforeItStarts)
{
    // An ordinary file comes first, so the check has to look beyond the first line.
    const std::vector<std::string_view> lines{"-rw-r--r-- 0 0 0 5 Jan 1 1970 a", GetParam().line};
    const auto failure = caught<EA::Failure>([&] { EA::refuseSpecialEntries(lines); });
    ASSERT_EQ(failure.has_value(), GetParam().failure.has_value());
    if (failure) {
        EXPECT_EQ(failure->description(), *GetParam().failure);
    }
}

// The first letter of the line decides: p, h, b and c are refused, while l and d pass here. The
// message repeats the whole line, so the user can see which entry it was.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialEntriesTest,
    testing::Values(SpecialCase{"pipe", "prw-r--r-- 0 0 0 0 Jan 1 1970 p",
                                "the archive contains a named pipe, which Corvane does not unpack: "
                                "prw-r--r-- 0 0 0 0 Jan 1 1970 p"},
                    SpecialCase{"hardLink", "hrw-r--r-- 0 0 0 0 Jan 1 1970 b link to a",
                                "the archive contains a hard link, which Corvane does not unpack: "
                                "hrw-r--r-- 0 0 0 0 Jan 1 1970 b link to a"},
                    SpecialCase{"characterDevice", "crw-r--r-- 0 0 0 1,3 Jan 1 1970 null",
                                "the archive contains a character device, which Corvane does not unpack: "
                                "crw-r--r-- 0 0 0 1,3 Jan 1 1970 null"},
                    SpecialCase{"blockDevice", "brw-r--r-- 0 0 0 7,0 Jan 1 1970 disk",
                                "the archive contains a block device, which Corvane does not unpack: "
                                "brw-r--r-- 0 0 0 7,0 Jan 1 1970 disk"},
                    // Written first and refused by the walk afterwards.
                    SpecialCase{"symbolicLink", "lrwxr-xr-x 0 0 0 0 Jan 1 1970 l -> a", std::nullopt},
                    SpecialCase{"folder", "drwxr-xr-x 0 0 0 0 Jan 1 1970 d/", std::nullopt}),
    [](const auto &info) { return info.param.name; });

TEST(ExternalArchiveListing, BrowsingShowsFilesAndFoldersUnderTheirPlainPaths)
{
    // The two lists run in step: the name at an index belongs to the line at the same index. The
    // line supplies kind and size, while the name supplies the path without additions such as " ->
    // b.txt".
    const std::vector<std::string_view> names{"./",   "./docs", "./docs/a.txt", "././b.txt",
                                              "link", "pipe",   "hard",         "docs/a.txt"};
    const std::vector<std::string_view> lines{
        "drwxr-xr-x 0 0 0 0 Jan 1 1970 ./",
        "drwxr-xr-x 0 0 0 0 Jan 1 1970 ./docs",
        "-rw-r--r-- 0 0 0 2 Jan 1 1970 ./docs/a.txt",
        "-rw-r--r-- 0 0 0 3 Jan 1 1970 ././b.txt",
        "lrwxr-xr-x 0 0 0 0 Jan 1 1970 link -> b.txt",
        "prw-r--r-- 0 0 0 0 Jan 1 1970 pipe",
        "hrw-r--r-- 0 0 0 0 Jan 1 1970 hard link to b.txt",
        "-rw-r--r-- 0 0 0 7 Jan 1 1970 docs/a.txt",
    };
    const EA::Backing backing = EA::browsingListing("/a.tar", names, lines);
    // Eight entries go in and four come out. "./" has no path left once its prefix is gone, and
    // the link, the pipe and the hard link are left out. Folders gain a closing slash and carry no
    // size, and both entries for docs/a.txt stay, with sizes 2 and 7.
    EXPECT_EQ(backing.listed,
              (std::vector<ArchiveBackingEntry>{
                  {"docs/", std::nullopt}, {"docs/a.txt", 2}, {"b.txt", 3}, {"docs/a.txt", 7}}));
    // A later entry of the same path is the one asked for.
    EXPECT_EQ(backing.spelling,
              (std::map<std::string, std::string>{
                  {"docs", "./docs"}, {"docs/a.txt", "docs/a.txt"}, {"b.txt", "././b.txt"}}));
    EXPECT_EQ(backing.archivePath, "/a.tar");
}

TEST(ExternalArchiveListing, BrowsingRefusesListingsOfDifferentLengths)
{
    // A line break splits one name into two in the list of names, while the long line shows it as
    // a backslash and an n. Two names against one line can no longer be paired by index, so the
    // listing is refused.
    const auto failure = caught<EA::Failure>([] {
        EA::browsingListing("/a.tar", {"a", "b"}, {"-rw-r--r-- 0 0 0 2 Jan 1 1970 a\\nb"});
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description(),
              "the archive has a name with a line break in it, which Corvane will not browse");
}

// bsdtar's mtree output: names with "\\ooo" escapes behind "./", a time of whole seconds and nanoseconds
// written as a plain number, and lines that carry no entry.
TEST(ExternalArchiveListing, MtreeDatesAreReadExactlyByEntryPath)
{
    using namespace std::chrono;
    // Three octal digits stand for one byte: 040 is a space, 043 is #, 075 is =, 134 is a
    // backslash, and 303 251 together are the UTF-8 form of é.
    const std::string listing = "#mtree\n"
                                "/set type=file\n"
                                "/. time=1.0 type=dir\n"
                                "./docs time=1577934245.0 type=dir\n"
                                "./docs/a\\040b\\043\\075\\134x time=981173106.123456789 type=file\n"
                                "./docs/\\303\\251.txt type=file time=981173106.1000\n"
                                "././old time=-312753294.0 type=file\n"
                                "./undated type=file\n"
                                "./badtime time=12x.0 type=file\n"
                                "./cut\\30 time=5.0 type=file\n"
                                "./nanos time=5.1000000000 type=file\n";
    const auto at = [](std::int64_t seconds, std::int64_t micro = 0) {
        return Date(sys_seconds(std::chrono::seconds(seconds)) + microseconds(micro));
    };
    // The digits after the dot are a count of nanoseconds, not a decimal fraction: 1000 is one
    // microsecond, and 123456789 rounds to 123457. The root has no path, "undated" has no time,
    // "badtime" is not a number, "cut" has an escape of two digits, and 1000000000 nanoseconds is
    // a full second; none of them gets a date.
    EXPECT_EQ(EA::mtreeDates(listing), (std::map<std::string, Date>{
                                           {"docs", at(1577934245)},
                                           {"docs/a b#=\\x", at(981173106, 123457)},
                                           {"docs/\u00e9.txt", at(981173106, 1)},
                                           {"old", at(-312753294)},
                                       }));

    // The dates printed in these long lines are not used. The undated entry shows Feb 3 2001 there
    // and still ends up without a date.
    EA::Backing backing =
        EA::browsingListing("/a.tar", {"./docs/", "./docs/\u00e9.txt", "./undated"},
                            {"drwxr-xr-x 0 0 0 0 Jan 2 2020 ./docs/", "-rw-r--r-- 0 0 0 3 Feb 3 2001 x",
                             "-rw-r--r-- 0 0 0 3 Feb 3 2001 ./undated"});
    // Dates are matched by path whatever the closing slash: the entry listed as "docs/" finds the
    // date stored under "docs".
    EA::addDates(backing, EA::mtreeDates(listing));
    ASSERT_EQ(backing.listed.size(), 3u);
    EXPECT_EQ(backing.listed[0].modifiedAt, at(1577934245));
    EXPECT_EQ(backing.listed[1].modifiedAt, at(981173106, 1));
    EXPECT_EQ(backing.listed[2].modifiedAt, std::nullopt);
}

TEST(ExternalArchiveListing, PatternsEscapeEveryWildcard)
{
    // Brackets, the star, the question mark and the backslash itself each get a backslash in
    // front. Dots, slashes and spaces stay as they are.
    EXPECT_EQ(EA::escapedPattern("a[1]*.txt"), R"(a\[1\]\*.txt)");
    EXPECT_EQ(EA::escapedPattern(R"(q?\x)"), R"(q\?\\x)");
    EXPECT_EQ(EA::escapedPattern("./docs/plain name.txt"), "./docs/plain name.txt");
}

TEST(ExternalArchiveListing, ExpansionLimitIsFourHundredTimesTheFileOrOneGibibyte)
{
    const test::TempFolder temp;
    const auto sized = [&](const std::string &name, std::uintmax_t size) {
        const std::string path = (temp / name).string();
        // The temporary stream creates an empty file and closes it at once, since resize_file
        // needs an existing one. Resizing sets the length without writing the data.
        std::ofstream{path};
        std::filesystem::resize_file(path, size);
        return path;
    };
    // The larger of the two applies: 10,000,000 × 400 = 4,000,000,000 is above one gibibyte, while
    // 1,000,000 × 400 = 400,000,000 is below it and gives 1,073,741,824. A file that does not
    // exist gets that lower bound as well and throws nothing.
    EXPECT_EQ(EA::expansionLimit(sized("ten-million.tar", 10'000'000)), 4'000'000'000);
    EXPECT_EQ(EA::expansionLimit(sized("one-million.tar", 1'000'000)), 1'073'741'824);
    EXPECT_EQ(EA::expansionLimit((temp / "missing.tar").string()), 1'073'741'824);
}

} // namespace
} // namespace corvane
