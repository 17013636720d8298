/*
 * Checks the text that ListingExport::render produces for lists of remote entries, in its CSV and
 * plain text formats. The small helpers build entries and the runs of spaces and rule characters
 * from which the expected layout is put together. The main CSV test sends the result through a
 * real CSV reader, so quoting is judged by what a spreadsheet would load, while the text tests
 * compare whole strings because column alignment is the point there.
 */
#include "TransferCore/Listing/ListingExport.h"

#include "TransferCore/IsoDateText.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace corvane {
namespace {

using std::chrono::seconds;
using Kind = RemoteEntry::Kind;

const Date march4 = Date(seconds(1'741'064'767)); // 2025-03-04T05:06:07Z

RemoteEntry entry(std::string name, Kind kind, std::optional<std::int64_t> size,
                  std::optional<Date> modifiedAt)
{
    return RemoteEntry{std::move(name), kind, size, modifiedAt, std::nullopt};
}

std::string isoDate(Date date)
{
    return isoDateTimeText(date);
}

std::string spaces(std::size_t count)
{
    return std::string(count, ' ');
}

// U+2500 takes three bytes in UTF-8, so the fill constructor used in spaces() can't build this
// line; the string is appended once per character instead.
std::string rule(std::size_t count)
{
    std::string result;
    while (count-- > 0)
        result += "\u2500";
    return result;
}

// The rows Python's csv module reads from `csv`, as a spreadsheet would get them.
std::vector<std::vector<std::string>> readByPython(const std::string &csv)
{
    // The CSV goes in on standard input and the rows come back as JSON. Opening the stream with
    // newline='' stops Python from translating the carriage return and line feed inside names, and
    // naming utf-8 keeps the result independent of the machine's locale. json.dumps escapes
    // non-ASCII characters by default, so the way back is plain ASCII.
    const auto output = test::runCommand(
        {"/usr/bin/python3", "-c",
         "import csv, io, json, sys\n"
         "rows = list(csv.reader(io.TextIOWrapper(sys.stdin.buffer, encoding='utf-8', newline='')))\n"
         "print(json.dumps(rows))\n"},
        csv);
    // ASSERT_EQ needs a function returning void, so a failed run doesn't stop here; output that
    // isn't JSON then makes parse throw, which also fails the test.
    EXPECT_EQ(output.exitCode, 0);
    return nlohmann::json::parse(output.standardOutput).get<std::vector<std::vector<std::string>>>();
}

TEST(ListingExportCsvTest, HostileNamesReadBackGuardedThroughPythonsCsvModule)
{
    // The first six names start with a character that must gain an apostrophe: = + - @, tab and
    // carriage return. The last four need quoting or UTF-8 at most and must come back unchanged.
    const std::vector<RemoteEntry> entries{
        entry("=SUM(A1:A9)", Kind::file, 10, march4),
        entry("+plus", Kind::file, std::nullopt, std::nullopt),
        entry("-rf, everything", Kind::file, 0, march4),
        entry("@home", Kind::directory, 4096, march4),
        entry("\tindented", Kind::symlink, std::nullopt, std::nullopt),
        entry("\rreturn", Kind::other, std::nullopt, std::nullopt),
        entry("a,b", Kind::file, 1, std::nullopt),
        entry("say \"hi\"", Kind::file, 2, std::nullopt),
        entry("two\nlines", Kind::file, 3, std::nullopt),
        entry("caf\u00e9 \U0001F600.txt", Kind::file, 4, std::nullopt),
    };
    // The comma forces the date field to be quoted too, whatever text the caller's formatter
    // returns.
    const auto dateWithComma = [](Date) { return std::string("4 March 2025, 05:06"); };
    const std::string csv =
        ListingExport::render(entries, "ignored", ListingExport::Format::csv, dateWithComma);

    // A missing size or date reads back as an empty field, while a size of 0 stays "0". The title
    // passed to render appears nowhere, so the header is the first row.
    const std::vector<std::vector<std::string>> expected{
        {"name", "kind", "size", "modified"},
        {"'=SUM(A1:A9)", "file", "10", "4 March 2025, 05:06"},
        {"'+plus", "file", "", ""},
        {"'-rf, everything", "file", "0", "4 March 2025, 05:06"},
        {"'@home", "folder", "4096", "4 March 2025, 05:06"},
        {"'\tindented", "symlink", "", ""},
        {"'\rreturn", "other", "", ""},
        {"a,b", "file", "1", ""},
        {"say \"hi\"", "file", "2", ""},
        {"two\nlines", "file", "3", ""},
        {"caf\u00e9 \U0001F600.txt", "file", "4", ""},
    };
    EXPECT_EQ(readByPython(csv), expected);
    // The guard goes inside the quotes: the apostrophe is part of the field.
    EXPECT_NE(csv.find("\n\"'-rf, everything\",file,0,"), std::string::npos);
    // The reader yields the same rows with or without a final newline, so it is checked on the raw
    // text.
    EXPECT_EQ(csv.back(), '\n');
}

TEST(ListingExportCsvTest, EmptyListIsTheHeaderAlone)
{
    EXPECT_EQ(ListingExport::render({}, "/srv", ListingExport::Format::csv, isoDate),
              "name,kind,size,modified\n");
}

TEST(ListingExportTextTest, AccentedAndEmojiNamesLineUp)
{
    const std::string decomposed = "e\u0301te\u0301";    // three characters, five code points
    const std::string thumbsUp = "\U0001F44D\U0001F3FD"; // one character, two code points
    const std::vector<RemoteEntry> entries{
        entry(decomposed, Kind::file, 1500, march4),
        entry(thumbsUp, Kind::directory, std::nullopt, march4),
        entry("notes-long.txt", Kind::file, 2'250'000'000, std::nullopt),
    };
    // The rule under the title is as long as the title in characters, not bytes: the accented
    // letter makes this one ten bytes long but nine characters.
    const std::string title = "/srv/Caf\u00e9";                    // nine characters
    // The longest name, "notes-long.txt", sets a name column of 14 characters, followed by a gap
    // of two. The three-character name thus gets 11 + 2 spaces and the single emoji 13 + 2. Sizes
    // are right-aligned in ten characters, so "2 KB" has six spaces before it. A missing date
    // still leaves the two-space gap at the end of its row.
    const std::string expected = title + "\n" + rule(9) + "\n\n" + //
                                 decomposed + spaces(11 + 2) + spaces(6) + "2 KB" +
                                 "  2025-03-04T05:06:07Z\n" + thumbsUp + spaces(13 + 2) + spaces(10) +
                                 "  2025-03-04T05:06:07Z\n" +                                    //
                                 "notes-long.txt" + spaces(2) + spaces(3) + "2.25 GB" + "  \n" + //
                                 "\n3 items\n";
    EXPECT_EQ(ListingExport::render(entries, title, ListingExport::Format::text, isoDate), expected);
}

TEST(ListingExportTextTest, ShortNamesLongTitlesAndEmptyLists)
{
    const std::string longTitle(100, 'x');
    // The rule stops at 80 characters even under a title of 100.
    EXPECT_EQ(ListingExport::render({}, longTitle, ListingExport::Format::text, isoDate),
              longTitle + "\n" + rule(80) + "\n\n\n0 items\n");

    const std::vector<RemoteEntry> shortNames{entry("ab", Kind::file, 0, std::nullopt)};
    // The name column is at least four wide, so "ab" gets two spaces of padding plus the gap of
    // two. "Zero bytes" fills the ten-character size column exactly.
    EXPECT_EQ(ListingExport::render(shortNames, "t", ListingExport::Format::text, isoDate, ","),
              "t\n" + rule(1) + "\n\nab" + spaces(2 + 2) + "Zero bytes  \n\n1 item\n");
}

TEST(ListingExportFormatTest, NamesAndFileExtensions)
{
    EXPECT_EQ(allCases<ListingExport::Format>().size(), 2U);
    EXPECT_EQ(toString(ListingExport::Format::csv), "csv");
    EXPECT_EQ(ListingExport::fileExtension(ListingExport::Format::text), "txt");
    EXPECT_EQ(ListingExport::fileExtension(ListingExport::Format::csv), "csv");
    EXPECT_EQ(parseEnum<ListingExport::Format>("pdf"), std::nullopt);
}

} // namespace
} // namespace corvane
