/*
 * Feeds short listing bodies to the MLSD and LIST parsers and compares the entries and the count
 * of unreadable lines with hand-written expectations. A row names the parser and gives the body;
 * `Expect` builds the entries it should yield, and `parse` passes the body on with a fixed listing
 * time. Three tables run through the same test: worked examples, quirks and LIST dates. Plain
 * tests at the end cover a leap day, line endings and Unicode names. The pattern throughout is
 * that a bad optional value empties a field, while a line whose layout or name cannot be read is
 * dropped and counted.
 */
#include "FTPAdapter/ListingParser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace corvane {
namespace {

using Kind = RemoteEntry::Kind;
using P = DatePrecision;
using namespace std::chrono;
using namespace std::string_literals;

// An expected entry, built field by field.
struct Expect {
    // Holds the entry by value, so the setters can change it in place while a chain of calls is
    // being evaluated.
    RemoteEntry entry;
    // Kind and name are the minimum of an expected entry. Whatever is not set afterwards keeps its
    // default, which is how a row says that a value must have been rejected:
    // "type=file;size=-3;modify=20241301000000; odd.bin" expects a file with neither size nor
    // date, because the size is negative and there is no month 13.
    Expect(Kind kind, std::string name)
    {
        entry.kind = kind;
        entry.name = std::move(name);
    }
    // Left out for folders and links in LIST rows even where the line has a number: the 4096 of
    // "drwxr-xr-x 1 o g 4096 Jan 1 2020 d" must not come out as a size. MLSD is different, and a
    // link there keeps its "size=9".
    Expect &size(std::int64_t bytes)
    {
        entry.size = bytes;
        return *this;
    }
    // The nine permission bits alone. "-rwsr-sr-t" is expected as 0755, since small s and t
    // include execute, and "drwSr-Sr-T" as 0644, since the capitals mean that execute is off.
    Expect &mode(std::uint16_t bits)
    {
        entry.permissions = bits;
        return *this;
    }
    // The precision records how much of the time the server really gave. "Nov 30  2021" is
    // midnight with precision day, "Mar  3 14:07" has precision minute, and an MLSD time or a LIST
    // time with seconds has precision second. Without it, a midnight that stands for an unknown
    // time would look like a real one.
    Expect &at(year_month_day day, hours h, minutes m, seconds s, DatePrecision precision)
    {
        // The conversion to `sys_days` does not refuse impossible days: 30 February 2024 would
        // quietly become 1 March. Rows must therefore pass real dates, and rows that test an
        // impossible one leave `at` out.
        entry.modifiedAt = Date{sys_days{day} + h + m + s};
        entry.modifiedPrecision = precision;
        return *this;
    }
    // Implicit on purpose of the tables: it lets a braced list of `Expect` chains initialise the
    // `entries` vector of a row directly.
    operator RemoteEntry() const { return entry; }
};

// Selects the parser for a row. The LIST rows do not say whether a line has the Unix or the DOS
// layout; telling them apart is left to the parser.
enum class Reply { mlsd, list };

// An aggregate, so a row lists its fields in this order and may omit the last one.
struct ParseCase {
    // Names the generated test, so it is limited to letters, digits and underscores and must be
    // unique within its table.
    const char *name;
    Reply reply;
    // The raw bytes of the reply, line ends included. A row with a NUL in it needs the `s` suffix
    // on its literal; otherwise the string would end at the NUL and the row would test a shorter,
    // different line.
    std::string body;
    // In the order of the lines. Empty both for lines that are skipped on purpose and for lines
    // that cannot be read; `unrecognised` tells the two apart.
    std::vector<RemoteEntry> entries;
    // Counts lines that should have given an entry but could not be read. "total 24", blank lines,
    // "." and "..", and the MLSD types cdir and pdir are skipped without counting, whereas "Total
    // 24", an MLSD line without a blank before the name, and a name with a slash, a NUL or invalid
    // UTF-8 each count as one.
    std::int64_t unrecognised = 0;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// `ParseCase`. It makes a failing row print its name instead of a dump of the struct.
void PrintTo(const ParseCase &c, std::ostream *out)
{
    *out << c.name;
}

// When the rows' listings were made: the year of a LIST date without one follows from it.
const Date listedAt{sys_days{2024y / 6 / 1} + 12h};

// MLSD times carry their year and need no reference. LIST gets `listedAt`, so the results do not
// change with the day the tests run. From 1 June 2024, noon, "Dec 15 13:34" lies months ahead and
// is read as 2023, while "Jun  2 11:00" is 23 hours ahead and stays in 2024, which leaves room for
// a server in another time zone.
FTPListing parse(Reply reply, std::string_view body)
{
    return reply == Reply::mlsd ? ListingParser::parseMLSD(body) : ListingParser::parseLIST(body, listedAt);
}

// The tables instantiate this suite under their own prefixes, so a row name may recur in another
// table. The plain tests further down share the suite's name but not this fixture.
class ListingParserTest : public testing::TestWithParam<ParseCase> {};

// The rows also fix where a name begins. In MLSD it starts after the one blank or tab that ends
// the facts, so "type=file;  two  words" keeps a leading space, and a blank inside a value such as
// "Ann Lee" does not end the facts. In LIST the blanks before the name are dropped, but inner and
// trailing ones stay. For a link the name ends at " -> "; "a->b" has no such arrow and is kept
// whole.
TEST_P(ListingParserTest, ReadsLines)
{
    const ParseCase &c = GetParam();
    const FTPListing listing = parse(c.reply, c.body);
    // Compares the whole vector, so a missing, extra or reordered entry fails as well as a wrong
    // field.
    EXPECT_EQ(listing.entries, c.entries);
    // Needed beside the entries: an oversized number in a Unix line costs only the size, but in a
    // DOS line it makes the line unreadable, and without the count a dropped line would look like
    // a skipped one.
    EXPECT_EQ(listing.unreadable, c.unrecognised);
}

// The worked examples: one line each, with the entry it gives, or none and whether it is counted.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, ListingParserTest,
    testing::Values(
        ParseCase{"mlsdFile",
                  Reply::mlsd,
                  "type=file;size=1024;modify=20240105093000;perm=rw; report.txt\r\n",
                  {Expect(Kind::file, "report.txt").size(1024).at(2024y / 1 / 5, 9h, 30min, 0s, P::second)}},
        ParseCase{"mlsdFactsInAnyCase",
                  Reply::mlsd,
                  "Type=DIR;Modify=20231231235959.250; Old Photos\r\n",
                  {Expect(Kind::directory, "Old Photos").at(2023y / 12 / 31, 23h, 59min, 59s, P::second)}},
        ParseCase{"mlsdUnixLink",
                  Reply::mlsd,
                  "type=OS.unix=slink:/srv/data;size=9; latest\r\n",
                  {Expect(Kind::symlink, "latest").size(9)}},
        ParseCase{"mlsdBadSizeAndDate",
                  Reply::mlsd,
                  "type=file;size=-3;modify=20241301000000; odd.bin\r\n",
                  {Expect(Kind::file, "odd.bin")}},
        ParseCase{"mlsdCurrentFolder", Reply::mlsd, "type=cdir; /home/owner\r\n", {}},
        ParseCase{"mlsdNoSpace", Reply::mlsd, "type=file;size=12\r\n", {}, 1},
        ParseCase{"listTotal", Reply::list, "total 24\r\n", {}},
        ParseCase{"unixFile",
                  Reply::list,
                  "-rw-r--r--   1 owner  staff   4096 Mar  3 14:07 notes final.txt\r\n",
                  {Expect(Kind::file, "notes final.txt")
                       .size(4096)
                       .mode(0644)
                       .at(2024y / 3 / 3, 14h, 7min, 0s, P::minute)}},
        ParseCase{"unixFolder",
                  Reply::list,
                  "drwxr-x---   2 owner  staff     64 Nov 30  2021 Archive\r\n",
                  {Expect(Kind::directory, "Archive").mode(0750).at(2021y / 11 / 30, 0h, 0min, 0s, P::day)}},
        ParseCase{"unixLinkIsoDate",
                  Reply::list,
                  "lrwxrwxrwx 1 owner staff 11 2024-02-01 08:15 current -> releases/42\r\n",
                  {Expect(Kind::symlink, "current").mode(0777).at(2024y / 2 / 1, 8h, 15min, 0s, P::minute)}},
        ParseCase{"unixDevice",
                  Reply::list,
                  "crw-rw-rw-   1 root   wheel   3,   2 Jan  9 10:00 null\r\n",
                  {Expect(Kind::other, "null").mode(0666).at(2024y / 1 / 9, 10h, 0min, 0s, P::minute)}},
        ParseCase{
            "unixMonthInLowerCase", Reply::list, "-rw-r--r-- 1 owner staff 4096 mar 3 14:07 x\r\n", {}, 1},
        ParseCase{"dosFolder",
                  Reply::list,
                  "01-05-24  09:30AM       <DIR>          Reports\r\n",
                  {Expect(Kind::directory, "Reports").at(2024y / 1 / 5, 9h, 30min, 0s, P::minute)}},
        ParseCase{
            "dosFile",
            Reply::list,
            "01-05-2024  21:30          1048576 data set.csv\r\n",
            {Expect(Kind::file, "data set.csv").size(1048576).at(2024y / 1 / 5, 21h, 30min, 0s, P::minute)}}),
    [](const auto &info) { return std::string(info.param.name); });

// Quirks around the examples: line ends, encodings, number limits, names and layouts.
INSTANTIATE_TEST_SUITE_P(
    Quirks, ListingParserTest,
    testing::Values(
        ParseCase{"emptyBody", Reply::list, "", {}},
        ParseCase{"bareLineFeedsAndBlankLines",
                  Reply::mlsd,
                  "type=file; a\n\n\r\ntype=dir; b\n",
                  {Expect(Kind::file, "a"), Expect(Kind::directory, "b")}},
        ParseCase{
            "onlyOneCarriageReturnRemoved", Reply::mlsd, "type=file; a\r\r\n", {Expect(Kind::file, "a\r")}},
        ParseCase{
            "mlsdFactsNotUtf8", Reply::mlsd, "type=file;x=\xFF\xFE; name\r\n", {Expect(Kind::file, "name")}},
        ParseCase{"mlsdNameNotUtf8", Reply::mlsd, "type=file; na\xFFme\r\n", {}, 1},
        ParseCase{"mlsdParentWithBadNameSkipped", Reply::mlsd, "type=pdir; \xFF\r\n", {}},
        ParseCase{
            "mlsdShortModify", Reply::mlsd, "type=file;modify=2024010509; a\r\n", {Expect(Kind::file, "a")}},
        ParseCase{"mlsdLettersInModify",
                  Reply::mlsd,
                  "type=file;modify=2024O105093000; a\r\n",
                  {Expect(Kind::file, "a")}},
        ParseCase{"mlsdFractionIgnored",
                  Reply::mlsd,
                  "type=file;modify=20240105093000.5; a\r\n",
                  {Expect(Kind::file, "a").at(2024y / 1 / 5, 9h, 30min, 0s, P::second)}},
        ParseCase{"mlsdThirtiethOfFebruary",
                  Reply::mlsd,
                  "type=file;modify=20240230000000; a\r\n",
                  {Expect(Kind::file, "a")}},
        ParseCase{"mlsdPlusSize", Reply::mlsd, "type=file;size=+5; a\r\n", {Expect(Kind::file, "a")}},
        ParseCase{"mlsdSizeTooLarge",
                  Reply::mlsd,
                  "type=file;size=12345678901234567890; a\r\n",
                  {Expect(Kind::file, "a")}},
        ParseCase{"mlsdLaterFactWins",
                  Reply::mlsd,
                  "type=dir;TYPE=file;size=1;Size=2; a\r\n",
                  {Expect(Kind::file, "a").size(2)}},
        ParseCase{"mlsdLeadingEqualsAndEmptyPieces",
                  Reply::mlsd,
                  ";;==type=file;novalue=;=; a\r\n",
                  {Expect(Kind::file, "a")}},
        ParseCase{"mlsdLinkSpeltOut", Reply::mlsd, "type=OS.unix=symlink; a\r\n", {Expect(Kind::other, "a")}},
        ParseCase{"mlsdNoType", Reply::mlsd, "size=3; a\r\n", {Expect(Kind::other, "a").size(3)}},
        ParseCase{"mlsdEmptyName", Reply::mlsd, "type=file; \r\n", {}, 1},
        ParseCase{"mlsdNameKeepsSpacesAndTabs",
                  Reply::mlsd,
                  "type=file;  two  words\t\r\n",
                  {Expect(Kind::file, " two  words\t")}},
        ParseCase{"mlsdTabAfterFacts",
                  Reply::mlsd,
                  "type=file;size=3;\tSummer photos\r\n",
                  {Expect(Kind::file, "Summer photos").size(3)}},
        ParseCase{"mlsdFactValueWithSpace",
                  Reply::mlsd,
                  "unix.ownername=Ann Lee;type=dir; Old Photos\r\n",
                  {Expect(Kind::directory, "Old Photos")}},
        ParseCase{"mlsdNoFacts", Reply::mlsd, " a b\r\n", {Expect(Kind::other, "a b")}},
        ParseCase{"mlsdDotNames", Reply::mlsd, "type=dir; .\r\ntype=dir; ..\r\n", {}},
        ParseCase{"slashInAnyFormat", Reply::mlsd, "type=file; a/b\r\n", {}, 1},
        ParseCase{"nulInName", Reply::mlsd, "type=file; a\0b\r\n"s, {}, 1},
        ParseCase{"listNotUtf8", Reply::list, "-rw-r--r-- 1 o g 1 Jan 1 2020 \xC0\xAF\r\n", {}, 1},
        ParseCase{"blanksOnly", Reply::list, " \t \r\n", {}},
        ParseCase{"totalInOtherCase", Reply::list, "Total 24\r\n", {}, 1},
        ParseCase{"numericOwnerAndGroup",
                  Reply::list,
                  "-rw-r--r-- 1 1000 1000 77 Mar 3 14:07 a\r\n",
                  {Expect(Kind::file, "a").size(77).mode(0644).at(2024y / 3 / 3, 14h, 7min, 0s, P::minute)}},
        ParseCase{"noLinkOwnerGroupColumns",
                  Reply::list,
                  "-rw------- 5 Mar 3 2023 a\r\n",
                  {Expect(Kind::file, "a").size(5).mode(0600).at(2023y / 3 / 3, 0h, 0min, 0s, P::day)}},
        ParseCase{"nameKeepsInnerAndTrailingSpaces",
                  Reply::list,
                  "-rw-r--r-- 1 o g 1 Jan 1 2020   a  b  \r\n",
                  {Expect(Kind::file, "a  b  ").size(1).mode(0644).at(2020y / 1 / 1, 0h, 0min, 0s, P::day)}},
        ParseCase{"linkWithoutArrow",
                  Reply::list,
                  "lrwxrwxrwx 1 o g 1 Jan 1 2020 a->b\r\n",
                  {Expect(Kind::symlink, "a->b").mode(0777).at(2020y / 1 / 1, 0h, 0min, 0s, P::day)}},
        ParseCase{"fileKeepsArrow",
                  Reply::list,
                  "-rw-r--r-- 1 o g 1 Jan 1 2020 a -> b\r\n",
                  {Expect(Kind::file, "a -> b").size(1).mode(0644).at(2020y / 1 / 1, 0h, 0min, 0s, P::day)}},
        ParseCase{"unixLineStartingWithBlank", Reply::list, " -rw-r--r-- 1 o g 1 Jan 1 2020 a\r\n", {}, 1},
        ParseCase{"unknownTypeLetter", Reply::list, "Drw-r--r-- 1 o g 1 Jan 1 2020 a\r\n", {}, 1},
        ParseCase{"unixNoNameAfterDate", Reply::list, "-rw-r--r-- 1 o g 1 Jan 1 2020\r\n", {}, 1},
        ParseCase{"unixSizeTooLarge",
                  Reply::list,
                  "-rw-r--r-- 1 o g 99999999999999999999 Jan 1 2020 a\r\n",
                  {Expect(Kind::file, "a").mode(0644).at(2020y / 1 / 1, 0h, 0min, 0s, P::day)}},
        ParseCase{"unixFolderHasNoSize",
                  Reply::list,
                  "drwxr-xr-x 1 o g 4096 Jan 1 2020 d\r\n",
                  {Expect(Kind::directory, "d").mode(0755).at(2020y / 1 / 1, 0h, 0min, 0s, P::day)}},
        ParseCase{"unixTimeValuesUnchecked",
                  Reply::list,
                  "-rw-r--r-- 1 o g 1 Jan 1 99:99:99 a\r\n",
                  {Expect(Kind::file, "a").size(1).mode(0644)}},
        ParseCase{"unixAmPmIsNoTime", Reply::list, "-rw-r--r-- 1 o g 1 Jan 1 9:05PM a\r\n", {}, 1},
        ParseCase{"unixDotNames",
                  Reply::list,
                  "drwxr-xr-x 1 o g 1 Jan 1 2020 .\r\ndrwxr-xr-x 1 o g 1 Jan 1 2020 ..\r\n",
                  {}},
        // The first ten characters give the mode whatever they are: here "rw 1 Jan " sets all nine bits.
        ParseCase{"modeFromFirstTenCharacters",
                  Reply::list,
                  "-rw 1 Jan 1 2020 a\r\n",
                  {Expect(Kind::file, "a").size(1).mode(0777).at(2020y / 1 / 1, 0h, 0min, 0s, P::day)}},
        ParseCase{"setIdAndStickyWithExecute",
                  Reply::list,
                  "-rwsr-sr-t 1 o g 1 Jan 1 2020 a\r\n",
                  {Expect(Kind::file, "a").size(1).mode(0755).at(2020y / 1 / 1, 0h, 0min, 0s, P::day)}},
        ParseCase{"setIdAndStickyWithoutExecute",
                  Reply::list,
                  "drwSr-Sr-T 1 o g 1 Jan 1 2020 d\r\n",
                  {Expect(Kind::directory, "d").mode(0644).at(2020y / 1 / 1, 0h, 0min, 0s, P::day)}},
        ParseCase{"dosPmLowerCase",
                  Reply::list,
                  "01-05-24 9:30pm 12 a\r\n",
                  {Expect(Kind::file, "a").size(12).at(2024y / 1 / 5, 21h, 30min, 0s, P::minute)}},
        ParseCase{"dosMarkerApart", Reply::list, "01-05-24 09:30 AM 12 a\r\n", {}, 1},
        ParseCase{"dosSizeTooLarge", Reply::list, "01-05-24 09:30 99999999999999999999 a\r\n", {}, 1},
        ParseCase{"dosBadDate", Reply::list, "1-05-24 09:30 12 a\r\n", {}, 1},
        ParseCase{"dosDirInLowerCase", Reply::list, "01-05-24 09:30 <dir> a\r\n", {}, 1},
        ParseCase{"dosTooFewTokens", Reply::list, "01-05-24 09:30 12\r\n", {}, 1},
        ParseCase{
            "dosBackslashesAreAName",
            Reply::list,
            "01-05-24 09:30AM 12 ..\\..\\boot.ini\r\n",
            {Expect(Kind::file, "..\\..\\boot.ini").size(12).at(2024y / 1 / 5, 9h, 30min, 0s, P::minute)}},
        ParseCase{"dosNameKeepsSpaces",
                  Reply::list,
                  "01-05-2024 09:30 <DIR>   my  folder \r\n",
                  {Expect(Kind::directory, "my  folder ").at(2024y / 1 / 5, 9h, 30min, 0s, P::minute)}},
        ParseCase{"controlCharacterNamesKept",
                  Reply::mlsd,
                  "type=file; a\tb\x01\r\n",
                  {Expect(Kind::file, "a\tb\x01")}}),
    [](const auto &info) { return std::string(info.param.name); });

// The dates of LIST lines, listed at `listedAt` (1 June 2024, noon UTC).
INSTANTIATE_TEST_SUITE_P(
    ListDates, ListingParserTest,
    testing::Values(
        ParseCase{"vsftpdRecentIsThisYear",
                  Reply::list,
                  "-rw-r--r--    1 1001     1001            5 May 31 13:34 a\r\n",
                  {Expect(Kind::file, "a").size(5).mode(0644).at(2024y / 5 / 31, 13h, 34min, 0s, P::minute)}},
        ParseCase{
            "recentAheadOfNowIsLastYear",
            Reply::list,
            "-rw-r--r-- 1 o g 5 Dec 15 13:34 a\r\n",
            {Expect(Kind::file, "a").size(5).mode(0644).at(2023y / 12 / 15, 13h, 34min, 0s, P::minute)}},
        ParseCase{"recentWithinADayAheadIsThisYear",
                  Reply::list,
                  "-rw-r--r-- 1 o g 5 Jun  2 11:00 a\r\n",
                  {Expect(Kind::file, "a").size(5).mode(0644).at(2024y / 6 / 2, 11h, 0min, 0s, P::minute)}},
        ParseCase{"recentWithSeconds",
                  Reply::list,
                  "-rw-r--r-- 1 o g 5 Jan  2 03:04:05 a\r\n",
                  {Expect(Kind::file, "a").size(5).mode(0644).at(2024y / 1 / 2, 3h, 4min, 5s, P::second)}},
        ParseCase{"vsftpdYearForm",
                  Reply::list,
                  "drwxr-xr-x    2 1001     1001         4096 Dec 15  2025 sub\r\n",
                  {Expect(Kind::directory, "sub").mode(0755).at(2025y / 12 / 15, 0h, 0min, 0s, P::day)}},
        ParseCase{"dayThatCannotBe",
                  Reply::list,
                  "-rw-r--r-- 1 o g 5 Feb 30  2020 a\r\n",
                  {Expect(Kind::file, "a").size(5).mode(0644)}},
        ParseCase{"isoTimeOutOfRange",
                  Reply::list,
                  "-rw-r--r-- 1 o g 5 2024-02-01 24:00 a\r\n",
                  {Expect(Kind::file, "a").size(5).mode(0644)}},
        ParseCase{"dosMidnightAndNoon",
                  Reply::list,
                  "01-05-24 12:10AM 1 a\r\n01-05-24 12:10PM 1 b\r\n",
                  {Expect(Kind::file, "a").size(1).at(2024y / 1 / 5, 0h, 10min, 0s, P::minute),
                   Expect(Kind::file, "b").size(1).at(2024y / 1 / 5, 12h, 10min, 0s, P::minute)}},
        ParseCase{"dosLastCentury",
                  Reply::list,
                  "12-31-99 23:59 1 a\r\n",
                  {Expect(Kind::file, "a").size(1).at(1999y / 12 / 31, 23h, 59min, 0s, P::minute)}},
        ParseCase{
            "dosThirteenPm", Reply::list, "01-05-24 13:10PM 1 a\r\n", {Expect(Kind::file, "a").size(1)}}),
    [](const auto &info) { return std::string(info.param.name); });

// 29 February without a year, listed in a year that has none: the last year that had one before.
TEST(ListingParserTest, LeapDayWithoutAYearFallsInTheLastLeapYear)
{
    // The day after 28 February in a year without a 29th. Taking the current year would give an
    // impossible date, so the search has to go back to 2024.
    const Date listedIn2025{sys_days{2025y / 3 / 1} + 12h};
    const auto listing = ListingParser::parseLIST("-rw-r--r-- 1 o g 5 Feb 29 10:00 a\r\n", listedIn2025);
    // Ends the test when the count is wrong, because the next line reads the first element.
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].modifiedAt, Date{sys_days{2024y / 2 / 29} + 10h});
}

// Servers and transfer modes differ in their line ends, so neither the kind of line end nor blank
// lines in between may affect the result.
TEST(ListingParserTest, LineEndingsDoNotChangeTheEntries)
{
    // Both dates include a year, so parsing without a listing time gives the same result whenever
    // the test runs.
    const std::string lf = "-rw-r--r-- 1 o g 1 Jan 1 2020 a\ndrwxr-xr-x 1 o g 1 Jan 1 2020 b\n";
    std::string crlf;
    // Turns each line feed into two CRLF pairs, so the second body has the same two entries, each
    // followed by a blank line.
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n\r\n") : std::string(1, c);
    EXPECT_EQ(ListingParser::parseLIST(lf), ListingParser::parseLIST(crlf));
    // Guards the comparison above, which two empty listings would also satisfy.
    EXPECT_EQ(ListingParser::parseLIST(lf).entries.size(), 2u);
}

// The same visible name can be stored as different bytes. A parser that normalised names would
// merge two files a server may hold side by side, and a later command could then ask for a name
// the server does not have.
TEST(ListingParserTest, ComposedAndDecomposedNamesStayApart)
{
    // Here the accented letter is the single code point U+00E9, bytes C3 A9.
    const auto composed = ListingParser::parseMLSD("type=file; caf\xC3\xA9\r\n");
    // Here it is a plain "e" followed by the combining accent U+0301, bytes CC 81, which makes the
    // name one byte longer.
    const auto decomposed = ListingParser::parseMLSD("type=file; cafe\xCC\x81\r\n");
    ASSERT_EQ(composed.entries.size(), 1u);
    ASSERT_EQ(decomposed.entries.size(), 1u);
    EXPECT_NE(composed.entries[0].name, decomposed.entries[0].name);
}

} // namespace
} // namespace corvane
