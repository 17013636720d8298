// The cache names are checked against the same computation in Python (hashlib, the time written by repr),
// run by the test on each row.

#include "TransferCore/Preview/PreviewCacheName.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane {
namespace {

// The origin, path, size and time go into the key. The entry's name does not: it shapes only the
// readable part behind the key.
struct NameCase {
    std::string name;
    std::string origin;
    std::string path;
    std::string entryName;
    std::optional<std::int64_t> size;
    std::optional<double> seconds; // since 1970
    // What must follow the key and its dash.
    std::string namePart;
};

// The reference: the key made by Python from the same four lines.
std::string pythonKey(const NameCase &row)
{
    // With "-c" the first argument is at index 1, so the slice takes exactly the four values.
    // Printing without a line end lets the output be compared as it is.
    const char *script = R"(
import hashlib, sys
origin, path, size, seconds = sys.argv[1:5]
time = "-" if seconds == "-" else repr(float.fromhex(seconds))
text = "\n".join([origin, path, size, time])
print(hashlib.sha256(text.encode("utf-8")).digest()[:12].hex(), end="")
)";
    // An unknown size or time is passed as "-", which the script puts into the text unchanged.
    const std::string size = row.size ? std::to_string(*row.size) : "-";
    char hex[64] = "-";
    // Hexadecimal notation carries the double exactly, so Python starts from the same bits. "%f"
    // would round to six decimals and could change the key.
    if (row.seconds)
        std::snprintf(hex, sizeof hex, "%a", *row.seconds);
    const test::CommandOutput output =
        test::runCommand({"/usr/bin/python3", "-c", script, row.origin, row.path, size, hex});
    // Does not stop the test; the length check in the caller does that when no key was printed.
    EXPECT_EQ(output.exitCode, 0);
    return output.standardOutput;
}

class PreviewCacheNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(PreviewCacheNameTest, KeyMatchesPythonAndTheNamePartIsSafe)
{
    const NameCase &row = GetParam();
    // Stays unset for a row without a time. Otherwise the seconds pass through a Date, and must
    // come out of it with the same digits as Python prints.
    std::optional<Date> time;
    if (row.seconds)
        time = dateFromStoredSeconds(*row.seconds, DateForm::secondsSince1970);
    const std::string name = PreviewCacheName::fileName(row.origin, row.path, row.entryName, row.size, time);
    const std::string key = pythonKey(row);
    // The first 12 bytes of the hash make 24 hex digits.
    ASSERT_EQ(key.size(), 24u);
    EXPECT_EQ(name, key + "-" + row.namePart);
}

// A name with a slash or control character is replaced by "file", keeping a usable extension:
// "a/b.txt" gives "file.txt". In "n.d/b" the dot stands before the slash, so there is no extension
// to keep. An empty name and ".." become plain "file".
INSTANTIATE_TEST_SUITE_P(
    PreviewCacheName, PreviewCacheNameTest,
    testing::Values(NameCase{"wholeSeconds", "6F1C2A4E-0B7D-4E55-9A60-3C2B1D0E9F87", "/srv/notes.txt",
                             "notes.txt", 1234, 1700000000.0, "notes.txt"},
                    NameCase{"quarterSecond", "6F1C2A4E-0B7D-4E55-9A60-3C2B1D0E9F87", "/srv/notes.txt",
                             "notes.txt", 1234, 1700000000.25, "notes.txt"},
                    NameCase{"microseconds", "origin", "/a/b", "b", 0, 1712345678.123456, "b"},
                    NameCase{"beforeNineteenSeventy", "origin", "/a/b", "b", 7, -86399.5, "b"},
                    NameCase{"unknownSizeAndTime", "sftp://host/", "/x/y.bin", "y.bin", std::nullopt,
                             std::nullopt, "y.bin"},
                    NameCase{"unicodePath", "origin", "/données/été.txt", "été.txt", 3, 1.0, "été.txt"},
                    NameCase{"emptyName", "origin", "/x/", "", 1, 2.0, "file"},
                    NameCase{"slashInTheName", "origin", "/x/a/b.txt", "a/b.txt", 1, 2.0, "file.txt"},
                    NameCase{"slashBeforeTheOnlyDot", "origin", "/x/n.d/b", "n.d/b", 1, 2.0, "file"},
                    NameCase{"dotDot", "origin", "/x/..", "..", 1, 2.0, "file"},
                    NameCase{"controlCharacter", "origin", "/x/a\tb.log", "a\tb.log", 1, 2.0, "file.log"}),
    [](const testing::TestParamInfo<NameCase> &info) { return info.param.name; });

TEST(PreviewCacheName, TheTimeIsPlainDecimalWithAFraction)
{
    EXPECT_EQ(PreviewCacheName::timeText(1700000000.0), "1700000000.0");
    EXPECT_EQ(PreviewCacheName::timeText(1700000000.25), "1700000000.25");
    // Python's repr would write this value as 1e+16, so it is checked here and has no row in the
    // table above.
    EXPECT_EQ(PreviewCacheName::timeText(1e16), "10000000000000000.0");
    EXPECT_EQ(PreviewCacheName::timeText(0.1), "0.1");
    // The text that gets hashed: four lines joined by line feeds with none at the end, and "-" for
    // each unknown value, as in the script.
    EXPECT_EQ(PreviewCacheName::identity("o", "/p", std::nullopt, std::nullopt), "o\n/p\n-\n-");
}

} // namespace
} // namespace corvane
