/*
 * Checks HexDump::lines against rows written by hand and against the output of xxd. The table
 * fixes the exact spacing, text column and offsets, and the last test compares random bytes with
 * what xxd prints for the same range. The hex column has one width for a given line length, three
 * characters a byte plus one, so a short last line is padded with spaces.
 */
#include "TransferCore/FileTools/HexDump.h"

#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XxdRows.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace corvane {
namespace {

using HexDump::Line;

// The braces pick the range constructor, since the iterators cannot themselves become bytes.
std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

struct DumpCase {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::int64_t start;
    int perLine;
    std::vector<Line> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// struct's raw bytes.
void PrintTo(const DumpCase &row, std::ostream *out)
{
    *out << row.name;
}

class HexDumpCases : public testing::TestWithParam<DumpCase> {};

TEST_P(HexDumpCases, MakesTheLines)
{
    EXPECT_EQ(HexDump::lines(GetParam().bytes, GetParam().start, GetParam().perLine), GetParam().expected);
}

// At 16 bytes a line the hex column is 16 * 3 + 1 = 49 characters, the extra one being the gap
// after the eighth byte. Ten bytes fill 31, so 18 spaces follow. In the text column 0x20 and 0x7e
// stand for themselves, while 0x1f, 0x7f and 0xff become dots.
INSTANTIATE_TEST_SUITE_P(
    HexDump, HexDumpCases,
    testing::Values(
        DumpCase{"NoBytes", {}, 0, 16, {}}, DumpCase{"NoBytesPerLine", bytesOf("abc"), 0, 0, {}},
        DumpCase{"NegativeBytesPerLine", bytesOf("abc"), 0, -4, {}},
        DumpCase{"SeventeenBytesMakeTwoLines",
                 bytesOf("0123456789abcdefg"),
                 0,
                 16,
                 {{0, "30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66 ", "0123456789abcdef"},
                  {16, "67" + std::string(47, ' '), "g"}}},
        DumpCase{"TenBytesArePaddedToTheFullWidth",
                 {0x1f, 0x20, 0x7e, 0x7f, 0xff, 0xab, 0x00, 0x41, 0x0a, 0x80},
                 4096,
                 16,
                 {{4096, "1f 20 7e 7f ff ab 00 41  0a 80 " + std::string(18, ' '), ". ~....A.."}}},
        DumpCase{"LinesFollowTheStartOffset",
                 std::vector<std::uint8_t>(40, 'x'),
                 4096,
                 16,
                 {{4096, "78 78 78 78 78 78 78 78  78 78 78 78 78 78 78 78 ", std::string(16, 'x')},
                  {4112, "78 78 78 78 78 78 78 78  78 78 78 78 78 78 78 78 ", std::string(16, 'x')},
                  {4128, "78 78 78 78 78 78 78 78 " + std::string(25, ' '), std::string(8, 'x')}}},
        DumpCase{
            "OneBytePerLineHasNoMiddleSpace", bytesOf("ab"), 7, 1, {{7, "61  ", "a"}, {8, "62  ", "b"}}}),
    [](const testing::TestParamInfo<DumpCase> &info) { return info.param.name; });

// The same bytes through xxd, one byte a group: the lines' offsets, digits and text column must agree.
TEST(HexDump, AgreesWithXxdOnRandomBytesAtAnOffset)
{
    const test::TempFolder folder;
    std::mt19937 random(84);
    std::vector<std::uint8_t> file(5000);
    for (auto &byte : file)
        byte = static_cast<std::uint8_t>(random());
    const std::string path = (folder / "random.bin").string();
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before xxd opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    const std::int64_t offset = 1234;
    const std::size_t length = 3001;

    // The span is already cut at the offset; passing the offset again numbers the lines. 3001
    // bytes make 187 full lines and one of 9.
    const auto lines = HexDump::lines(std::span(file).subspan(offset, length), offset, 16);
    const test::CommandOutput xxd = test::runCommand(
        {"xxd", "-s", std::to_string(offset), "-l", std::to_string(length), "-c", "16", "-g", "1", path});
    ASSERT_EQ(xxd.exitCode, 0);
    const std::vector<test::XxdRow> rows = test::xxdRows(xxd.standardOutput);
    // Unequal counts must end the test here, because the loop indexes both lists.
    ASSERT_EQ(rows.size(), lines.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        EXPECT_EQ(lines[index].offset, rows[index].offset);
        EXPECT_EQ(test::hexGroups(lines[index].hex), rows[index].groups);
        EXPECT_EQ(lines[index].text, rows[index].text);
        EXPECT_EQ(lines[index].hex.size(), 49u);
    }
}

} // namespace
} // namespace corvane
