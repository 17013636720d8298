/*
 * Pins down how checksum files are read and written, and how the paths listed in them are joined
 * to a folder. The parse rows run twice, once over the whole text and once fed in pieces to the
 * line reader, so both ways in must agree on one set of expected lines. The reader is fed any
 * number of times, then finished, and its lines are read after that. Further tests cover the
 * written format, over-long lines and ill-formed bytes.
 */
#include "TransferCore/FileTools/ChecksumLineReader.h"
#include "TransferCore/FileTools/FileDigest.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Line = FileDigest::Line;
using Algorithm = FileDigest::Algorithm;

struct ParseCase {
    std::string name;
    Algorithm algorithm;
    std::string text;
    std::vector<Line> expected;
};

class ChecksumParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ChecksumParseTest, ReadsTheEntriesItCan)
{
    EXPECT_EQ(FileDigest::parse(GetParam().text, GetParam().algorithm), GetParam().expected);
}

// A file read as it arrives gives the lines of the whole text, wherever the reads happen to cut it.
TEST_P(ChecksumParseTest, ReadingInPiecesGivesTheSameLines)
{
    // Pieces of 1 and 2 bytes cut between a carriage return and its line feed and inside
    // multi-byte characters; the last size feeds the whole text at once.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, GetParam().text.size()}) {
        ChecksumLineReader reader(GetParam().algorithm);
        const std::string_view text = GetParam().text;
        for (std::size_t at = 0; at < text.size(); at += piece)
            reader.feed(text.substr(at, piece));
        // Needed before the lines are read: a last line without a line feed, as in the row ending
        // in "ef01  b", is not complete until then.
        reader.finish();
        EXPECT_EQ(reader.lines(), GetParam().expected) << "pieces of " << piece;
    }
}

// The two formats differ in order and in case. For sha256 and md5 the digest comes first and is
// lower-cased, so ABCD becomes abcd, and one star before the path is a marker, so "**b.bin" keeps
// "*b.bin". For crc32 the digest is the last word, is upper-cased and must be exactly eight hex
// digits, so "see below" and "ABCDEF" give no entry. The digest-first form does no such check and
// accepts "zz".
INSTANTIATE_TEST_SUITE_P(
    Texts, ChecksumParseTest,
    testing::Values(
        ParseCase{"sha256PathWithSpaces",
                  Algorithm::sha256,
                  "ABCD  my report 1.txt\n",
                  {{"abcd", "my report 1.txt"}}},
        ParseCase{"binaryMarker",
                  Algorithm::sha256,
                  "abcd *a.bin\nef01 **b.bin\n",
                  {{"abcd", "a.bin"}, {"ef01", "*b.bin"}}},
        ParseCase{
            "md5SpacesAroundLost", Algorithm::md5, "  abcd   padded name  \n", {{"abcd", "padded name"}}},
        ParseCase{"commentsAndBlanks", Algorithm::md5, "# made by hand\n\n; old\nabcd  x\n", {{"abcd", "x"}}},
        ParseCase{"tabAloneIsNoSeparator", Algorithm::sha256, "abcd\tname\n", {}},
        ParseCase{
            "lastLineWithoutFeed", Algorithm::sha256, "abcd  a\nef01  b", {{"abcd", "a"}, {"ef01", "b"}}},
        ParseCase{
            "crlfLineEnds", Algorithm::sha256, "abcd  a\r\nef01  b\r\n", {{"abcd", "a"}, {"ef01", "b"}}},
        ParseCase{"crlfSfv",
                  Algorithm::crc32,
                  "a b.txt 0000abcd\r\nc.txt 12345678\r\n",
                  {{"0000ABCD", "a b.txt"}, {"12345678", "c.txt"}}},
        ParseCase{"sfvSplitsAtLastSpace",
                  Algorithm::crc32,
                  "my file.txt   deadbeef\n",
                  {{"DEADBEEF", "my file.txt"}}},
        ParseCase{"sfvCommentLooksLikePath", Algorithm::crc32, ";comment.txt DEADBEEF\n#x 01234567\n", {}},
        ParseCase{"sfvWithoutDigest", Algorithm::crc32, "lonely\n", {}},
        ParseCase{"sfvLastWordNotEightHexDigits",
                  Algorithm::crc32,
                  "notes.txt see below\nshort.txt ABCDEF\nlong.txt 0123456789\nok.txt 0a1B2c3D\n",
                  {{"0A1B2C3D", "ok.txt"}}},
        ParseCase{"noBreakSpaceTrimmed", Algorithm::sha256, "\u00A0abcd  x\u3000\n", {{"abcd", "x"}}},
        ParseCase{"digestNotChecked", Algorithm::sha256, "zz  x\n", {{"zz", "x"}}}),
    [](const auto &info) { return info.param.name; });

TEST(ChecksumFileText, WritesEachEntryWithAFeedAndReadsBack)
{
    const std::vector<Line> sha{{"abcd", "a b.txt"}, {"ef01", "dir/c.txt"}};
    EXPECT_EQ(FileDigest::fileText(sha, Algorithm::sha256), "abcd  a b.txt\nef01  dir/c.txt\n");
    // The round trip is exact because the digests already have the case that parsing gives them:
    // lower for sha256, upper for crc32.
    EXPECT_EQ(FileDigest::parse(FileDigest::fileText(sha, Algorithm::sha256), Algorithm::sha256), sha);
    const std::vector<Line> sfv{{"0000ABCD", "a b.txt"}};
    EXPECT_EQ(FileDigest::fileText(sfv, Algorithm::crc32), "a b.txt 0000ABCD\n");
    EXPECT_EQ(FileDigest::parse(FileDigest::fileText(sfv, Algorithm::crc32), Algorithm::crc32), sfv);
    // No entries still give one line feed, not an empty text.
    EXPECT_EQ(FileDigest::fileText({}, Algorithm::md5), "\n");
}

struct ResolveCase {
    std::string name;
    std::string relativePath;
    std::optional<std::string> expected;
};

class ChecksumResolveTest : public testing::TestWithParam<ResolveCase> {};

TEST_P(ChecksumResolveTest, KeepsListedPathsInsideTheFolder)
{
    EXPECT_EQ(FileDigest::resolvedPath(GetParam().relativePath, "/data/"), GetParam().expected);
}

// Empty parts are dropped, so "a//b.txt/" becomes a and b.txt under /data. Dot parts are refused
// rather than worked out: "a/../b" gives nothing although it would end inside the folder. A path
// with no parts left, such as "//", gives nothing too.
INSTANTIATE_TEST_SUITE_P(Paths, ChecksumResolveTest,
                         testing::Values(ResolveCase{"nested", "a/b.txt", "/data/a/b.txt"},
                                         ResolveCase{"doubledSlashes", "a//b.txt/", "/data/a/b.txt"},
                                         ResolveCase{"parent", "a/../b", std::nullopt},
                                         ResolveCase{"dot", "./b", std::nullopt},
                                         ResolveCase{"absolute", "/etc/passwd", std::nullopt},
                                         ResolveCase{"home", "~/x", std::nullopt},
                                         ResolveCase{"backslash", "a\\..\\b", std::nullopt},
                                         ResolveCase{"lineBreak", "a\r", std::nullopt},
                                         ResolveCase{"nothing", "//", std::nullopt}),
                         [](const auto &info) { return info.param.name; });

TEST(DigestAlgorithmText, NamesExtensionsAndTitles)
{
    EXPECT_EQ(fileExtension(DigestAlgorithm::crc32), "sfv");
    EXPECT_EQ(fileExtension(DigestAlgorithm::sha256), "sha256");
    EXPECT_EQ(title(DigestAlgorithm::crc32), "CRC-32");
    EXPECT_EQ(parseEnum<DigestAlgorithm>("md5"), DigestAlgorithm::md5);
    // Parsing takes the algorithm's own name, not its file extension, so "sfv" is unknown although
    // crc32 files end in it.
    EXPECT_EQ(parseEnum<DigestAlgorithm>("sfv"), std::nullopt);
}

TEST(ChecksumLineReader, DropsAnOverlongLineAndReadsOnAfterIt)
{
    ChecksumLineReader reader(Algorithm::sha256);
    reader.feed("abcd  first\nef01  ");
    // One filler already fills the longest line, and the prefix "ef01  " comes on top. The second
    // filler has no line feed either, so the reader must go on dropping across feeds until the
    // "\n" that opens the next piece.
    const std::string filler(ChecksumLineReader::longestLine, 'x');
    reader.feed(filler);
    reader.feed(filler);
    reader.feed("\n0123  last");
    reader.finish();
    EXPECT_EQ(reader.lines(), (std::vector<Line>{{"abcd", "first"}, {"0123", "last"}}));
}

TEST(ChecksumLineReader, ReadsIllFormedBytesAsReplacementCharacters)
{
    ChecksumLineReader reader(Algorithm::md5);
    // The two bytes of one accented letter are split between the feeds and must be joined before
    // decoding. The byte FF cannot occur in UTF-8, so it alone becomes the replacement character.
    reader.feed("abcd  caf\xC3");
    reader.feed("\xA9 \xFF.txt\n");
    reader.finish();
    EXPECT_EQ(reader.lines(), (std::vector<Line>{{"abcd", "caf\u00E9 \uFFFD.txt"}}));
}

} // namespace
} // namespace corvane
