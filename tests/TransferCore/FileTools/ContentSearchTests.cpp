/*
 * Exercises the two questions asked of a file's contents: whether it holds a term, and at which
 * byte offset the term next occurs. Temporary files are searched through a local service or a
 * hooked one, which records calls, changes how much a read asks for and can trigger a stop at a
 * chosen read. The searches are checked against grep, a table of rows and offsets computed in
 * memory. Readers are closed in the background, so a test that counts closes must wait for them
 * before it looks.
 */
#include "TransferCore/FileTools/ContentSearch.h"

#include "LocalFS/LocalFileService.h"
#include "TransferCore/TransferError.h"
#include "tests/TransferCore/Execution/HookedFileService.h"
#include "tests/TransferCore/FileTools/SearchFixtureTree.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/CaseBytes.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <thread>
#include <utility>

namespace corvane {
namespace {

using namespace std::string_literals;
using Options = ContentSearch::Options;
using Result = ContentSearch::Result;

Result skipped(std::string_view reason)
{
    return Result::skipped(std::string(reason));
}

// The closes the service saw, once the background closes have run (at most a few seconds).
std::vector<std::string> closesSeen(const test::HookedFileService &service, std::size_t expected)
{
    // The answer of the wait is not used: if the closes do not arrive, the caller's own check
    // fails and shows the list that did.
    test::eventually([&] { return service.closes->all().size() >= expected; }, std::chrono::seconds(10));
    return service.closes->all();
}

std::string repeated(std::string_view text, std::size_t count)
{
    std::string result;
    for (std::size_t index = 0; index < count; ++index)
        result += text;
    return result;
}

// Puts a zero byte after each letter, which is right for ASCII alone. "a needle" becomes 16 bytes,
// half of them zero, and that makes such text look binary.
std::string utf16LittleEndian(std::string_view ascii)
{
    std::string text;
    for (const char letter : ascii)
        text += std::string{letter, '\0'};
    return text;
}

TEST(ContentSearch, FindsWhatGrepFindsInATreeOfMixedFiles)
{
    const test::TempFolder folder;
    test::makeSearchFixtureTree(folder.path());
    LocalFileService local;
    // The expected matches come from running grep over the same tree, so no list of files has to
    // be kept here by hand.
    test::expectSearchEqualsGrep(local, folder.path().string(), folder.path());
}

// One file searched for one term under some options.
struct SearchCase {
    std::string name;
    test::CaseBytes contents; // no file at all when it is "-"
    std::string term;
    Options options;
    Result expected;
};

// Found by the test library through argument lookup, so it must stay in the namespace of the type.
// It names the row instead of printing its contents, which can be over 65,000 bytes.
void PrintTo(const SearchCase &row, std::ostream *out)
{
    *out << row.name;
}

class ContentSearchCases : public testing::TestWithParam<SearchCase> {};

TEST_P(ContentSearchCases, GivesTheExpectedResult)
{
    const SearchCase &row = GetParam();
    const test::TempFolder folder;
    const std::string path = folder / "file.txt";
    // With "-" the path does not exist, so a search that opened it could not give the expected
    // result.
    if (const std::string contents = row.contents.bytes(); contents != "-")
        test::writeFile(path, contents);
    test::HookedFileService service;
    const ContentSearch search;
    EXPECT_EQ(search.search(row.term, path, service, std::nullopt, row.options, {}), row.expected);
    // An empty term and an expression that does not compile are settled before the service is
    // touched, so not a single call may be recorded.
    if (row.term.empty() || row.expected == skipped(ContentSearch::invalidExpression)) {
        EXPECT_TRUE(service.calls.all().empty());
    }
}

const Options caseSensitive{.isCaseSensitive = true};
const Options expression{.isRegularExpression = true};
const Options binaryToo{.searchesBinaryFiles = true};
// Searching binary files has to be on as well: ASCII letters in UTF-16 carry zero bytes, and the
// binary test would skip the file before its encoding mattered.
const Options utf16{.searchesBinaryFiles = true, .encoding = "UTF-16"};
const Options latin1{.encoding = "ISO-8859-1"};

// Files are read in chunks of 65,536 bytes, and several rows are sized around that border. A zero
// after 70,000 bytes falls in the second chunk, so the file is still searched, while one after 100
// bytes makes it binary. In the Shift_JIS row 65,535 letters leave room for one byte, so the first
// two-byte character is cut in half by the border. An expression's ^ matches at the start of the
// window and not after a line break, so "^second" finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, ContentSearchCases,
    testing::Values(
        SearchCase{"EmptyTermMatchesWithoutOpening", "-", "", {}, Result::matched()},
        SearchCase{"InvalidExpressionIsNotOpened", "-", "a(b", expression,
                   skipped(ContentSearch::invalidExpression)},
        SearchCase{"CaseIgnored", "only REPORT here", "Report", {}, Result::matched()},
        SearchCase{"CaseKept", "only REPORT here", "Report", caseSensitive, Result::notMatched()},
        SearchCase{"ExpressionCaseIgnored", "only REPORT here", "rep.rt", expression, Result::matched()},
        SearchCase{"ExpressionCaseKept", "only REPORT here", "rep.rt",
                   Options{.isCaseSensitive = true, .isRegularExpression = true}, Result::notMatched()},
        SearchCase{"AccentsCountWhenCaseIsIgnored",
                   "R\xc3\xa9sum\xc3\xa9 attached",
                   "resume",
                   {},
                   Result::notMatched()},
        SearchCase{"CapitalAccentedLetterWhenCaseIsIgnored",
                   "R\xc3\x89SUM\xc3\x89 attached",
                   "r\xc3\xa9sum\xc3\xa9",
                   {},
                   Result::matched()},
        SearchCase{"ExpressionAnchorsAtTheWindow", "first line\nsecond line", "^second", expression,
                   Result::notMatched()},
        SearchCase{"ZeroInFirstChunkIsBinary",
                   test::hayText(100, 1) + '\0' + "needle",
                   "needle",
                   {},
                   skipped(ContentSearch::looksBinary)},
        SearchCase{"ZeroInSecondChunkIsSearched",
                   [] { return test::hayText(70'000, 2) + '\0' + "needle"; },
                   "needle",
                   {},
                   Result::matched()},
        SearchCase{"BinarySearchedWhenAsked", test::hayText(100, 1) + '\0' + "needle", "needle", binaryToo,
                   Result::matched()},
        SearchCase{"InvalidUtf8NeverFails", "\xff\xfe\xc3 needle \xe2\x82", "needle", {}, Result::matched()},
        SearchCase{"InvalidUtf8ReadsAsReplacement", "abc \xff def", "\xef\xbf\xbd", {}, Result::matched()},
        SearchCase{"Utf16IsBinaryByDefault",
                   "\xff\xfe"s + utf16LittleEndian("a needle"),
                   "needle",
                   {},
                   skipped(ContentSearch::looksBinary)},
        SearchCase{"Utf16WithMark", "\xff\xfe"s + utf16LittleEndian("a needle"), "NEEDLE", utf16,
                   Result::matched()},
        // The mark is only at the start: the later windows keep its byte order.
        SearchCase{"Utf16WithMarkPastTheFirstChunk",
                   [] { return "\xff\xfe"s + utf16LittleEndian(test::hayText(65'536 + 40, 7) + "needle"); },
                   "needle", utf16, Result::matched()},
        SearchCase{"Utf16BigEndianWithMark", "\xfe\xff"s + ("\0n\0e\0e\0d\0l\0e"s), "needle", utf16,
                   Result::matched()},
        SearchCase{"Latin1", "caf\xe9 au lait", "CAF\xc3\x89", latin1, Result::matched()},
        SearchCase{"Latin1ReadAsUtf8", "caf\xe9 au lait", "caf\xc3\xa9", {}, Result::notMatched()},
        // Not Latin 1 at all: the window is read as UTF-8, as the fall back says.
        SearchCase{"Utf8FallBack", "\xe2\x82\xac 5", "\xe2\x82\xac", Options{.encoding = "US-ASCII"},
                   Result::matched()},
        // The second window starts inside a character: read as strict UTF-8 (the fall back from ASCII) from
        // the next whole one, it still holds the term that crosses the chunk border.
        SearchCase{"WindowStartsInsideACharacter",
                   [] { return "x" + repeated("\xc3\xa9", 32'767) + "\xe2\x82\xacuro"; },
                   "\xc3\xa9\xe2\x82\xacuro", Options{.encoding = "US-ASCII"}, Result::matched()},
        SearchCase{"UnknownEncodingFallsBack", "plain needle", "needle",
                   Options{.encoding = "no-such-encoding"}, Result::matched()},
        SearchCase{
            "ShiftJisAcrossTheBorder",
            [] { return std::string(65'535, 'a') + "\x93\xfa\x96\x7b\x8c\xea" + std::string(300, 'a'); },
            "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", Options{.encoding = "Shift_JIS"}, Result::matched()}),
    [](const auto &info) { return info.param.name; });

// The message of a failed open is the service's own.
TEST(ContentSearch, UnreadableCarriesTheServiceMessage)
{
    const test::TempFolder folder;
    LocalFileService local;
    const auto result = ContentSearch{}.search("x", folder / "missing", local, std::nullopt, {}, {});
    ASSERT_EQ(result.kind, Result::Kind::unreadable);
    // Just the file's name is looked for, because the rest of the wording belongs to the service.
    EXPECT_NE(result.reason.find("missing"), std::string::npos) << result.reason;
}

TEST(ContentSearch, TestsOnlyTheFirstReadForBinary)
{
    const test::TempFolder folder;
    const std::string path = folder / "short-first-read.txt";
    // The zero byte is at offset 50. Read in one go, this file would be skipped as binary.
    test::writeFile(path, test::hayText(50, 1) + '\0' + "needle");
    test::HookedFileService service;
    bool first = true;
    service.readAsks = [&](std::size_t asked) {
        // Cuts the first read to 50 bytes, which ends just before the zero, and leaves later reads
        // as asked. The zero then arrives with the second read, which is not tested for binary.
        return std::exchange(first, false) ? std::size_t{50} : asked;
    };
    EXPECT_EQ(ContentSearch{}.search("needle", path, service, std::nullopt, {}, {}), Result::matched());
}

TEST(ContentSearch, StreamsALargeFileOneChunkAtATimeAndClosesIt)
{
    const test::TempFolder folder;
    const std::string path = folder / "large.txt";
    const std::size_t size = 40 * 1024 * 1024;
    {
        // The inner scope closes the file, so its buffered bytes are on disk before the search
        // opens it.
        std::ofstream file(path, std::ios::binary);
        const std::string block = test::hayText(1024 * 1024, 8);
        for (std::size_t written = 0; written < size; written += block.size())
            file << block;
        file << "needle";
    }
    test::HookedFileService service;
    std::size_t largest = 0;
    service.readAsks = [&](std::size_t asked) {
        largest = std::max(largest, asked);
        return asked;
    };
    EXPECT_EQ(ContentSearch{}.search("needle", path, service, std::nullopt, {}, {}), Result::matched());
    EXPECT_EQ(largest, 65'536U);
    // 40 MiB is exactly 640 chunks, and the term comes with read 641. The match ends the search
    // there, so no further read looks for the end of the file.
    EXPECT_EQ(service.calls.startingWith("read").size(), size / 65'536 + 1);
    EXPECT_EQ(closesSeen(service, 1), (std::vector<std::string>{"close " + path}));
}

TEST(ContentSearch, StopsAtTheNextChunkAndClosesTheReader)
{
    const test::TempFolder folder;
    const std::string path = folder / "large.txt";
    // About 31 chunks long, so a search that ignored the stop would go far beyond three reads.
    test::writeFile(path, test::hayText(2'000'000, 9));
    test::HookedFileService service;
    std::stop_source stop;
    int reads = 0;
    service.after = [&](std::string_view call, const std::string &) {
        // The counter moves for reads alone, because the comparison before it cuts the condition
        // short on other calls.
        if (call == "read" && ++reads == 3)
            stop.request_stop();
    };
    EXPECT_EQ(ContentSearch{}.search("needle", path, service, std::nullopt, {}, stop.get_token()),
              skipped(ContentSearch::stopped));
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(closesSeen(service, 1), (std::vector<std::string>{"close " + path}));

    // A search stopped before it starts reads nothing.
    EXPECT_EQ(ContentSearch{}.search("needle", path, service, std::nullopt, {}, stop.get_token()),
              skipped(ContentSearch::stopped));
    // The hook is still in place and would have counted a further read.
    EXPECT_EQ(reads, 3);
}

// A pattern that backtracks without end over a full window of one letter.
TEST(ContentSearch, RunawayExpressionEndsWithinItsTimeLimit)
{
    const test::TempFolder folder;
    const std::string path = folder / "letters.txt";
    // The letters fill exactly one chunk and hold no b, so the expression below tries the ways of
    // splitting the run between its two repeats, and their number doubles with each letter.
    test::writeFile(path, std::string(65'536, 'a'));
    test::HookedFileService service;
    const Options options{.isRegularExpression = true};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ContentSearch{}.search("(a+)+b", path, service, std::nullopt, options, {}),
              skipped(ContentSearch::expressionTooSlow));
    // The time is printed and not checked, since it depends on the machine.
    std::cout << "runaway expression gave up after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                       started)
                     .count()
              << " ms\n";
    // Giving up on the expression must still close the reader.
    EXPECT_EQ(closesSeen(service, 1).size(), 1U);

    // A stop reaches the expression while it runs: it comes once the window has been read, and the
    // expression runs over the window next.
    std::stop_source stop;
    // The service keeps its calls from the search above, so the new read is counted from here.
    const std::size_t readsBefore = service.calls.startingWith("read ").size();
    // Set after the read and not before it, so the window arrives whole. The result must then be a
    // stop and not the time limit seen above.
    service.after = [&](std::string_view call, const std::string &) {
        if (call == "read")
            stop.request_stop();
    };
    EXPECT_EQ(ContentSearch{}.search("(a+)+b", path, service, std::nullopt, options, stop.get_token()),
              skipped(ContentSearch::stopped));
    EXPECT_EQ(service.calls.startingWith("read ").size(), readsBefore + 1) << "it read its window only";
}

// Text read from pictures through a reader that answers a fixed text, or fails.
class FixedTextReader final : public ImageTextReader {
public:
    explicit FixedTextReader(std::string text, bool fails = false) : text_(std::move(text)), fails_(fails) {}
    // The method is const in the interface, so the sizes it records have to be mutable.
    std::string recognizeText(std::span<const std::uint8_t> imageData, std::stop_token) const override
    {
        // Recorded before the failure, so a failed attempt counts as well.
        sizes.push_back(imageData.size());
        if (fails_)
            throw std::runtime_error("no text found");
        return text_;
    }
    mutable std::vector<std::size_t> sizes;

private:
    std::string text_;
    bool fails_;
};

TEST(ContentSearch, ReadsTheTextInPictures)
{
    const test::TempFolder folder;
    const std::string photo = folder / "PHOTO.JPG";
    // Four leading bytes, a zero and six letters make the 11 bytes the reader is expected to get.
    // The zero also makes the file binary once it is not treated as a picture.
    test::writeFile(photo, "\xff\xd8\xff\xe0"s + '\0' + "pixels");
    const auto reader = std::make_shared<FixedTextReader>("Invoice\nTotal 42 EUR");
    const ContentSearch search{.imageText = reader};
    const Options pictures{.readsTextInImages = true};
    LocalFileService local;

    EXPECT_EQ(search.search("total", photo, local, std::nullopt, pictures, {}), Result::matched());
    // Case is ignored, so the anchor alone prevents a match: "Total" starts the second line of the
    // text, not the text itself.
    EXPECT_EQ(search.search("^total", photo, local, std::nullopt,
                            Options{.isRegularExpression = true, .readsTextInImages = true}, {}),
              Result::notMatched());
    // The word is in the file's bytes but not in the recognised text, and just the text is
    // searched.
    EXPECT_EQ(search.search("pixels", photo, local, std::nullopt, pictures, {}), Result::notMatched());
    // Each search hands over the whole picture again; the recognised text is not kept between
    // searches.
    EXPECT_EQ(reader->sizes, (std::vector<std::size_t>{11, 11, 11}));
    // Without the option, or without a reader, the picture is bytes like any file.
    EXPECT_EQ(search.search("pixels", photo, local, std::nullopt, {}, {}),
              skipped(ContentSearch::looksBinary));
    // Asking for text in pictures has no effect when the search has no reader for them.
    EXPECT_EQ(ContentSearch{}.search("pixels", photo, local, std::nullopt, pictures, {}),
              skipped(ContentSearch::looksBinary));
    const ContentSearch failing{.imageText = std::make_shared<FixedTextReader>("", true)};
    EXPECT_EQ(failing.search("total", photo, local, std::nullopt, pictures, {}),
              skipped(ContentSearch::pictureUnreadable));
}

TEST(ContentSearch, RefusesPicturesLargerThanTheLimit)
{
    const test::TempFolder folder;
    const auto picture = [&](const std::string &name, std::int64_t size) {
        const std::string path = folder / name;
        test::writeFile(path, "");
        // Grows the empty file to its size with zero bytes, so the test need not write 32 MiB
        // itself.
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
        return path;
    };
    // The limit is inclusive: a picture of exactly this size is read, and one byte more is
    // refused.
    const std::string largest = picture("largest.png", ContentSearch::maximumPictureSize);
    const std::string tooLarge = picture("too-large.png", ContentSearch::maximumPictureSize + 1);
    const auto reader = std::make_shared<FixedTextReader>("words");
    const ContentSearch search{.imageText = reader};
    const Options pictures{.readsTextInImages = true};
    test::HookedFileService service;

    EXPECT_EQ(search.search("words", largest, service, ContentSearch::maximumPictureSize, pictures, {}),
              Result::matched());
    // The limit is 32 x 1024 x 1024 = 33,554,432 bytes, and the reader gets them all in one piece.
    EXPECT_EQ(reader->sizes, (std::vector<std::size_t>{33'554'432}));
    // Known from the listing: not even opened.
    EXPECT_EQ(search.search("words", tooLarge, service, ContentSearch::maximumPictureSize + 1, pictures, {}),
              skipped(ContentSearch::pictureTooLarge));
    EXPECT_EQ(service.calls.startingWith("openReader " + tooLarge).size(), 0U);
    // Found while reading.
    EXPECT_EQ(search.search("words", tooLarge, service, std::nullopt, pictures, {}),
              skipped(ContentSearch::pictureTooLarge));
    // Still the one call for the largest accepted picture; neither refusal reached the reader.
    EXPECT_EQ(reader->sizes.size(), 1U);
    // One close is for the accepted picture and one for the picture given up while reading. The
    // refusal from the known size opened nothing, so it adds none.
    EXPECT_EQ(closesSeen(service, 2).size(), 2U);
}

TEST(ContentSearch, FindNextAnswersOffsetsFromTheFileStart)
{
    const test::TempFolder folder;
    const std::string path = folder / "bytes";
    // Ten bytes, then 20 dashes, put the second "abc" at 30. Its three bytes and five more dashes
    // put "ABC" at 38.
    test::writeFile(path, "01234abcde" + std::string(20, '-') + "abc" + std::string(5, '-') + "ABC");
    LocalFileService local;
    const ContentSearch search{.chunkSize = 4};
    EXPECT_EQ(search.findNext("abc", path, local, 0, {}), 5);
    // Starting at 6 leaves out the hit at 5, and the answer is still counted from the start of the
    // file, not from 6.
    EXPECT_EQ(search.findNext("abc", path, local, 6, {}), 30);
    // "ABC" at 38 lies ahead but is no match: this search goes by bytes and keeps case.
    EXPECT_EQ(search.findNext("abc", path, local, 31, {}), std::nullopt);
    EXPECT_EQ(search.findNext("ABC", path, local, 0, {}), 38);
    // An empty term is found nowhere here, while a search for whether a file holds it answers yes.
    EXPECT_EQ(search.findNext("", path, local, 0, {}), std::nullopt);
    EXPECT_EQ(search.findNext("abc", folder / "missing", local, 0, {}), std::nullopt);
    std::stop_source stop;
    stop.request_stop();
    // A stop, a missing file and no match all give the same empty answer, so a caller that needs
    // to know of a stop must look at its own token.
    EXPECT_EQ(search.findNext("abc", path, local, 0, stop.get_token()), std::nullopt);
}

// Every occurrence, whichever chunk seams it straddles (chunks shorter than the term included), and in text
// whose first byte repeats so often that the search leaves memchr for memmem part-way through a chunk.
TEST(ContentSearch, FindNextFindsEveryOccurrenceAcrossChunkSeams)
{
    const test::TempFolder folder;
    const std::string path = folder / "bytes";
    const std::string term = "aab";
    std::string text;
    // A run gives a hit when it has at least two letters and ends in b: run 9 gives "aab", while
    // run 15 gives just "ab" and run 8 ends in a dash.
    for (int run = 0; run < 40; ++run)
        text += std::string(static_cast<std::size_t>(run % 7), 'a') + (run % 3 == 0 ? "b" : "-");
    text += std::string(200, 'a') + "aab";
    test::writeFile(path, text);
    std::vector<std::int64_t> expected;
    // Moves on by one byte after each hit, so the reference list would hold overlapping hits too.
    for (auto at = text.find(term); at != std::string::npos; at = text.find(term, at + 1))
        expected.push_back(static_cast<std::int64_t>(at));
    // Guards against an empty or tiny list, with which the comparisons below would prove little.
    ASSERT_GT(expected.size(), 5U);
    LocalFileService local;
    for (const std::size_t chunkSize : {1U, 2U, 3U, 4U, 7U, 64U, 4096U}) {
        SCOPED_TRACE("chunk of " + std::to_string(chunkSize));
        // The offsets must not depend on the chunk size, so each size is held to the same list.
        EXPECT_EQ(test::foundOffsets(ContentSearch{.chunkSize = chunkSize}, path, local, term), expected);
    }
}

TEST(ContentSearch, FindNextClosesItsReader)
{
    const test::TempFolder folder;
    const std::string path = folder / "bytes";
    test::writeFile(path, "xx needle xx");
    test::HookedFileService service;
    const ContentSearch search;
    EXPECT_EQ(search.findNext("needle", path, service, 0, {}), 3);
    // Starts one byte past the hit at 3, so this search runs to the end of the file.
    EXPECT_EQ(search.findNext("needle", path, service, 4, {}), std::nullopt);
    // One close follows a hit and one follows a search without a hit, so both ways out are
    // covered.
    EXPECT_EQ(closesSeen(service, 2).size(), 2U);
}

} // namespace
} // namespace corvane
