/*
 * Checks three comparisons: of file bytes read through a service, of texts that may differ in line
 * endings alone, and of texts laid out as rows of same, removed and added lines. Where an outside
 * tool can judge, cmp and diff supply the expected answers; other cases state theirs directly. The
 * byte tests use a disk wrapper that shortens reads and can hide sizes, because differing reported
 * sizes would settle a pair before its content is read.
 */
#include "TransferCore/FileTools/FileComparison.h"

#include "tests/TransferCore/FileTools/CmpTool.h"
#include "tests/support/CaseBytes.h"
#include "tests/support/LocalDiskPassThrough.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace corvane {
namespace {

using Verdict = FileComparison::Verdict;
using Row = FileComparison::Row;
using Change = Row::Change;

// The local disk with reads cut short and, on demand, no sizes reported; it counts the readers it opens.
class ShortReads final : public test::LocalDiskPassThrough {
public:
    // Copied into each reader as it is opened, so a later change does not affect readers already
    // open.
    std::size_t readSize = 1 << 20;
    bool hidesSizes = false;
    std::atomic<int> opened = 0;

    RemoteEntry stat(const std::string &path, std::stop_token stop) override
    {
        RemoteEntry entry = LocalDiskPassThrough::stat(path, stop);
        if (hidesSizes)
            entry.size.reset();
        return entry;
    }
    std::unique_ptr<ByteReader> openReader(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override
    {
        ++opened;
        return std::make_unique<Capped>(LocalDiskPassThrough::openReader(path, offset, stop), readSize);
    }

private:
    // Gives at most most_ bytes per read, however many are asked for, so the comparison must
    // accept a short result without taking it for the end of the file.
    class Capped final : public ByteReader {
    public:
        Capped(std::unique_ptr<ByteReader> inner, std::size_t most) : inner_(std::move(inner)), most_(most) {}
        Bytes read(std::size_t maxLength, std::stop_token stop) override
        {
            return inner_->read(std::min(maxLength, most_), stop);
        }
        void close() noexcept override { inner_->close(); }

    private:
        std::unique_ptr<ByteReader> inner_;
        std::size_t most_;
    };
};

Verdict verdictOf(const std::optional<std::int64_t> &offset)
{
    return offset ? Verdict::firstDifference(*offset) : Verdict::identical(FileComparison::Method::bytes);
}

struct BytePair {
    const char *label;
    test::CaseBytes left;
    test::CaseBytes right;
    std::size_t chunk;
    std::size_t readSize;
};

class CompareBytesTest : public testing::TestWithParam<BytePair> {
protected:
    std::string write(const std::string &name, const std::string &content)
    {
        const auto path = folder.path() / name;
        // The stream is a temporary that closes at the end of this statement, so the content is
        // written out before the path is handed to a reader or to cmp.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    test::TempFolder folder;
};

TEST_P(CompareBytesTest, FindsWhatCmpFinds)
{
    const std::string leftBytes = GetParam().left.bytes();
    const std::string left = write("left", leftBytes);
    const std::string right = write("right", GetParam().right.bytes());
    ShortReads disk;
    disk.hidesSizes = true; // so that every pair is read, whatever its sizes
    disk.readSize = GetParam().readSize;
    std::int64_t lastProgress = -1;
    const Verdict verdict = FileComparison::compareBytes(
        left, disk, right, disk, GetParam().chunk, [&](std::int64_t equal) { lastProgress = equal; }, {});
    EXPECT_EQ(verdict, verdictOf(test::cmpOffset(left, right)));
    // Progress may not claim more equal bytes than there are: the whole size for identical files,
    // otherwise the offset of the first difference. The start value of -1 lets a comparison that
    // reports no progress pass.
    EXPECT_LE(lastProgress,
              verdict.kind == Verdict::Kind::identical ? std::int64_t(leftBytes.size()) : verdict.offset);
}

std::string randomBytes(std::size_t size, unsigned seed)
{
    // The generator's sequence is fixed by the standard for a given seed, so two calls with the
    // same size and seed give equal strings. The large cases build their left and right sides
    // separately and depend on this.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

std::string changedAt(std::string bytes, std::size_t at)
{
    // Flipping one bit guarantees a byte that differs from the old one, which writing a fixed
    // value would not. The position must lie inside the string.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
    return bytes;
}

// The two numbers are the chunk size and the read cap. With 4 and 3, one read cannot fill a chunk,
// and the X at index 11 is the last byte of the third chunk. In largeNearTheEnd, index 999,999
// lies beyond three whole chunks (786,432 bytes) and has three equal bytes after it.
INSTANTIATE_TEST_SUITE_P(
    FileComparison, CompareBytesTest,
    testing::Values(BytePair{"bothEmpty", "", "", 4, 4}, BytePair{"leftEmpty", "", "abc", 4, 4},
                    BytePair{"leftIsAPrefix", "abcdef", "abcdefgh", 4, 4},
                    BytePair{"rightIsAPrefix", "abcdefgh", "abcdef", 4, 3},
                    BytePair{"firstByte", "xbcdef", "abcdef", 4, 4},
                    BytePair{"shortReadsAcrossChunks", "abcdefghijklmnop", "abcdefghijkXmnop", 4, 3},
                    BytePair{"identicalInShortReads", "abcdefghijklmnopq", "abcdefghijklmnopq", 4, 3},
                    BytePair{"largeNearTheEnd", [] { return randomBytes(1'000'003, 1); },
                             [] { return changedAt(randomBytes(1'000'003, 1), 999'999); }, 262'144, 100'000},
                    BytePair{"largeIdentical", [] { return randomBytes(700'001, 2); },
                             [] { return randomBytes(700'001, 2); }, 262'144, 262'144}),
    [](const auto &info) { return std::string(info.param.label); });

class CompareBytesRulesTest : public test::TempFolder, public testing::Test {
protected:
    std::string write(const std::string &name, const std::string &content)
    {
        std::ofstream(path() / name, std::ios::binary) << content;
        return (path() / name).string();
    }
};

TEST_F(CompareBytesRulesTest, DifferentReportedSizesAnswerWithoutReading)
{
    ShortReads disk;
    const Verdict verdict = FileComparison::compareBytes(write("a", "0123456789"), disk,
                                                         write("b", "0123456789ab"), disk, 4, {}, {});
    EXPECT_EQ(verdict, Verdict::differentSizes(10, 12));
    // The shorter content is a prefix of the longer, so reading would have found a difference at
    // its end; no opened reader proves that the sizes decided.
    EXPECT_EQ(disk.opened, 0);
}

TEST_F(CompareBytesRulesTest, FailuresAndAStopAreNotCompared)
{
    ShortReads disk;
    const std::string there = write("there", "abc");
    const std::string missing = (path() / "missing").string();
    // A failed read comes back as a verdict naming the path, not as an exception, and whichever
    // side is missing must be the one named.
    EXPECT_EQ(FileComparison::compareBytes(missing, disk, there, disk, 4, {}, {}),
              Verdict::notCompared(missing + " could not be read"));
    EXPECT_EQ(FileComparison::compareBytes(there, disk, missing, disk, 4, {}, {}),
              Verdict::notCompared(missing + " could not be read"));
    std::stop_source stopped;
    stopped.request_stop();
    // Both files hold the same three bytes, so neither size nor content can produce a difference;
    // the stop requested beforehand is what prevents an identical verdict.
    EXPECT_EQ(
        FileComparison::compareBytes(there, disk, write("also", "abc"), disk, 4, {}, stopped.get_token()),
        Verdict::notCompared("the comparison was stopped"));
}

struct EndingCase {
    const char *label;
    std::string left;
    std::string right;
    bool onlyEndings;
};

class LineEndingTest : public testing::TestWithParam<EndingCase> {};

TEST_P(LineEndingTest, OnlyLineEndingsDiffer)
{
    EXPECT_EQ(FileComparison::onlyLineEndingsDiffer(GetParam().left, GetParam().right),
              GetParam().onlyEndings);
}

// Identical texts give false because no ending differs. A CRLF counts as one ending: turning its
// two characters into separate feeds would make "a\r\n" equal to "a\n\n". In notUtf8 the endings
// are the sole difference, yet the byte E9 before them is not valid UTF-8, and the answer is
// false.
INSTANTIATE_TEST_SUITE_P(FileComparison, LineEndingTest,
                         testing::Values(EndingCase{"crlfAgainstLf", "one\r\ntwo\r\n", "one\ntwo\n", true},
                                         EndingCase{"loneCrAgainstLf", "one\rtwo", "one\ntwo", true},
                                         EndingCase{"byteIdentical", "one\ntwo\n", "one\ntwo\n", false},
                                         EndingCase{"twoFeedsAgainstOneCrlf", "a\n\n", "a\r\n", false},
                                         EndingCase{"textDiffersToo", "one\r\n", "One\n", false},
                                         EndingCase{"notUtf8", "caf\xE9\r\n", "caf\xE9\n", false}),
                         [](const auto &info) { return std::string(info.param.label); });

struct RowsCase {
    const char *label;
    std::string left;
    std::string right;
    std::vector<Row> rows;
};

class LineRowsTest : public testing::TestWithParam<RowsCase> {};

TEST_P(LineRowsTest, RowsInOrder)
{
    EXPECT_EQ(FileComparison::lineRows(GetParam().left, GetParam().right, 4000), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    FileComparison, LineRowsTest,
    testing::Values(RowsCase{"finalFeedAddsAnEmptyLine",
                             "one",
                             "one\n",
                             {{0, Change::same, 1, 1, "one"}, {1, Change::added, std::nullopt, 2, ""}}},
                    RowsCase{"oneLineChanged",
                             "a\nb\nc",
                             "a\nx\nc",
                             {{0, Change::same, 1, 1, "a"},
                              {1, Change::removed, 2, std::nullopt, "b"},
                              {2, Change::added, std::nullopt, 2, "x"},
                              {3, Change::same, 3, 3, "c"}}},
                    RowsCase{"carriageReturnsAreText",
                             "a\r\nb\r\n",
                             "a\nb\n",
                             {{0, Change::removed, 1, std::nullopt, "a\r"},
                              {1, Change::removed, 2, std::nullopt, "b\r"},
                              {2, Change::added, std::nullopt, 1, "a"},
                              {3, Change::added, std::nullopt, 2, "b"},
                              {4, Change::same, 3, 3, ""}}},
                    RowsCase{"canonicallyEquivalentLinesAreEqual",
                             "caf\xC3\xA9\n",
                             "cafe\xCC\x81\n",
                             {{0, Change::same, 1, 1, "caf\xC3\xA9"}, {1, Change::same, 2, 2, ""}}},
                    RowsCase{"bothEmpty", "", "", {{0, Change::same, 1, 1, ""}}}),
    [](const auto &info) { return std::string(info.param.label); });

// The removed and added counts `diff --minimal` gives for two texts.
std::pair<int, int> diffCounts(const std::filesystem::path &folder, const std::string &left,
                               const std::string &right)
{
    std::ofstream(folder / "left", std::ios::binary | std::ios::trunc) << left;
    std::ofstream(folder / "right", std::ios::binary | std::ios::trunc) << right;
    std::istringstream said(test::outputOf("diff --minimal '" + (folder / "left").string() + "' '" +
                                           (folder / "right").string() + "'"));
    std::pair<int, int> counts;
    for (std::string line; std::getline(said, line);) {
        // In diff's default output these prefixes mark removed and added lines. Hunk headers,
        // separators and the note about a missing final newline start differently and are not
        // counted.
        if (line.starts_with("< "))
            ++counts.first;
        else if (line.starts_with("> "))
            ++counts.second;
    }
    return counts;
}

std::pair<int, int> rowCounts(const std::vector<Row> &rows)
{
    std::pair<int, int> counts;
    for (const Row &row : rows) {
        counts.first += row.change == Change::removed;
        counts.second += row.change == Change::added;
    }
    return counts;
}

// Lines drawn from a small alphabet, so that pairs share many lines in shifting places.
std::string generatedText(std::mt19937 &random, int lines, int alphabet)
{
    std::string text;
    // Ending each line with a feed keeps the counts comparable: lineRows sees an empty last line
    // that diff does not, but it is then present on both sides and forms a same row. This also
    // holds for a text of zero lines.
    for (int line = 0; line < lines; ++line)
        text += "line " + std::to_string(random() % alphabet) + "\n";
    return text;
}

TEST(LineRows, AsFewChangesAsDiffMinimal)
{
    test::TempFolder folder;
    std::mt19937 random(7);
    for (int pair = 0; pair < 60; ++pair) {
        const int alphabet = 2 + pair % 9;
        const std::string left = generatedText(random, static_cast<int>(random() % 120), alphabet);
        const std::string right = generatedText(random, static_cast<int>(random() % 120), alphabet);
        const auto rows = FileComparison::lineRows(left, right, 4000);
        ASSERT_TRUE(rows);
        // Several minimal diffs may pick different lines, but their counts agree: each side's line
        // count less the length of the longest common subsequence. That is why counts are compared
        // here and not the rows themselves.
        EXPECT_EQ(rowCounts(*rows), diffCounts(folder.path(), left, right)) << "pair " << pair;
        // Every line stands in exactly one row, numbered in order.
        int leftSeen = 0;
        int rightSeen = 0;
        for (std::size_t index = 0; index < rows->size(); ++index) {
            const Row &row = (*rows)[index];
            ASSERT_EQ(row.id, static_cast<int>(index));
            if (row.leftNumber) {
                ASSERT_EQ(*row.leftNumber, ++leftSeen);
            }
            if (row.rightNumber) {
                ASSERT_EQ(*row.rightNumber, ++rightSeen);
            }
        }
    }
}

TEST(LineRows, TheLimitIsOnTheDifferingMiddle)
{
    test::TempFolder folder;
    std::string left = "head\n";
    std::string right = "head\n";
    for (int line = 0; line < 4000; ++line) {
        left += "left " + std::to_string(line) + "\n";
        right += "right " + std::to_string(line) + "\n";
    }
    // The shared head line and the empty last line fall outside the differing middle, which is
    // exactly 4000 lines on each side. The texts are longer than the limit, yet rows are still
    // given.
    const auto worst = FileComparison::lineRows(left, right, 4000);
    ASSERT_TRUE(worst);
    EXPECT_EQ(rowCounts(*worst), (std::pair{4000, 4000}));
    EXPECT_EQ(rowCounts(*worst), diffCounts(folder.path(), left, right));
    // One more left line makes the middle 4001 lines, and the result is then empty rather than a
    // shortened list.
    EXPECT_FALSE(FileComparison::lineRows(left + "one more\n", right, 4000));
}

} // namespace
} // namespace corvane
