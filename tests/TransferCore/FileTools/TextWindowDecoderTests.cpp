// The viewer's whole-window decoding, against iconv on the same bytes.

#include "TransferCore/FileTools/TextWindowDecoder.h"

#include "TransferCore/IcuText.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// The view carries its own length, so zero bytes inside it are copied too. A bare literal with a
// zero would still be cut there when it becomes a view, which is why the UTF-16 rows holding zeros
// pass a std::string built with a byte count.
std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

// The counter is an int because an eight-bit one would wrap from 255 to 0 and never end the loop.
std::vector<std::uint8_t> allBytesBut(std::initializer_list<std::uint8_t> left)
{
    std::vector<std::uint8_t> bytes;
    for (int byte = 0; byte < 256; ++byte)
        if (std::find(left.begin(), left.end(), byte) == left.end())
            bytes.push_back(static_cast<std::uint8_t>(byte));
    return bytes;
}

// One input with both names of its encoding, since ICU and iconv spell some differently. The name
// becomes part of the test's name, so it may hold only letters, digits and underscores and must be
// unique.
struct DecodeCase {
    std::string name;
    std::string encoding; // ICU's name
    std::string iconvName;
    std::vector<std::uint8_t> bytes;
    bool decodes;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of a dump
// of its fields.
void PrintTo(const DecodeCase &row, std::ostream *out)
{
    *out << row.name;
}

class WholeWindowDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(WholeWindowDecoding, EqualsIconvOrFailsWhereItFails)
{
    const DecodeCase &row = GetParam();
    // The bytes go in on standard input and come out as UTF-8 whatever the source encoding, so one
    // comparison serves each row.
    const test::CommandOutput iconv = test::runCommand({"iconv", "-f", row.iconvName, "-t", "UTF-8"},
                                                       std::string(row.bytes.begin(), row.bytes.end()));
    // Holds the row's own expectation against iconv first, so a wrong row or an iconv that behaves
    // otherwise stops here and isn't taken for a decoder failure.
    ASSERT_EQ(iconv.exitCode == 0, row.decodes) << "the fixture itself";
    const auto text = TextWindowDecoder::decodeWhole(row.bytes, row.encoding);
    ASSERT_EQ(text.has_value(), row.decodes);
    if (text) {
        // The decoded text is UTF-16, so it is turned into UTF-8 to compare with iconv's output.
        EXPECT_EQ(toUtf8(icu::UnicodeString(text->data(), static_cast<int32_t>(text->size()))),
                  iconv.standardOutput);
    }
}

// The cut rows rely on the byte lengths here: "Za" takes two bytes and "ż" two, so dropping three
// starts the text inside "ż", and dropping the last byte leaves two of the three bytes of "€".
const std::string polish = "Zażółć gęślą jaźń, 5 €";

// glibc reads UTF-16 without a mark as little-endian; the viewer reads it big-endian, as ICU does, so those
// rows compare with UTF-16BE. glibc's Mac Roman table differs from Apple's (which ICU follows) at 0xC6 and
// 0xF0, so those two bytes are left out of the comparison.
INSTANTIATE_TEST_SUITE_P(
    TextWindowDecoder, WholeWindowDecoding,
    testing::Values(
        DecodeCase{"Utf8Text", "UTF-8", "UTF-8", bytesOf(polish), true},
        DecodeCase{"Utf8Empty", "UTF-8", "UTF-8", {}, true},
        DecodeCase{"Utf8CutAtTheEnd", "UTF-8", "UTF-8", bytesOf(polish.substr(0, polish.size() - 1)), false},
        DecodeCase{"Utf8CutAtTheStart", "UTF-8", "UTF-8", bytesOf(polish.substr(3)), false},
        DecodeCase{"Utf8InvalidByte", "UTF-8", "UTF-8",
                   bytesOf("ab\xff"
                           "cd"),
                   false},
        DecodeCase{"Utf16LittleEndianMark", "UTF-16", "UTF-16",
                   bytesOf(std::string("\xff\xfe"
                                       "a\0\xac\x20",
                                       6)),
                   true},
        DecodeCase{"Utf16BigEndianMark", "UTF-16", "UTF-16", bytesOf(std::string("\xfe\xff\0a\x20\xac", 6)),
                   true},
        DecodeCase{"Utf16WithoutMarkIsBigEndian", "UTF-16", "UTF-16BE",
                   bytesOf(std::string("\0a\0b\x20\xac", 6)), true},
        DecodeCase{"Utf16OddLength", "UTF-16", "UTF-16BE", bytesOf(std::string("\0a\0", 3)), false},
        DecodeCase{"Utf16LoneSurrogate", "UTF-16", "UTF-16BE", bytesOf(std::string("\xd8\x00\0a", 4)), false},
        DecodeCase{"Latin1EveryByte", "ISO-8859-1", "ISO-8859-1", allBytesBut({}), true},
        DecodeCase{"Windows1250DefinedBytes", "windows-1250", "WINDOWS-1250",
                   allBytesBut({0x81, 0x83, 0x88, 0x90, 0x98}), true},
        DecodeCase{"Windows1250UndefinedByte", "windows-1250", "WINDOWS-1250", bytesOf("abc\x90"), false},
        DecodeCase{"MacRomanBytes", "macintosh", "MACINTOSH", allBytesBut({0xc6, 0xf0}), true}),
    [](const testing::TestParamInfo<DecodeCase> &info) { return info.param.name; });

// 0xFF can't occur in UTF-8, and 0xC5 opens a two-byte sequence that the end cuts off; each
// becomes one U+FFFD, and the letters around them stay.
TEST(TextWindowDecoder, LenientUtf8ReplacesEachBadSequence)
{
    EXPECT_EQ(TextWindowDecoder::decodeUtf8Leniently(bytesOf("a\xff"
                                                             "b\xc5")),
              u"a\uFFFDb\uFFFD");
    EXPECT_EQ(TextWindowDecoder::decodeUtf8Leniently({}), u"");
}

} // namespace
} // namespace corvane
