/*
 * Splits files into numbered parts and joins them again in temporary folders, comparing the
 * results with split, cmp and a CRC-32 computed by another tool. Split writes each part under a
 * working name before giving it its final one, and writes the checksum record after the last part.
 * Join starts from any part, gathers the set into a working file, compares it with the record if
 * there is a usable one, and then gives it the requested name. Hooked services throw at chosen
 * calls to show what remains after a failure: unfinished files are deleted, whereas complete ones
 * that could not be named or checked are kept.
 */
#include "TransferCore/FileTools/SplitJoin.h"

#include "LocalFS/LocalFileService.h"
#include "TransferCore/TransferError.h"
#include "tests/TransferCore/Execution/HookedFileService.h"
#include "tests/TransferCore/FileTools/CmpTool.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/CaughtError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace corvane {
namespace {

using Failure = SplitJoin::Failure;
using Part = SplitJoin::Part;

// The names in `folder`, sorted.
std::vector<std::string> namesIn(const std::filesystem::path &folder)
{
    // A directory iterator gives no fixed order, so the names are sorted as text. Subfolders are
    // listed by name but not entered.
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// Looks for the marker that split and join put into the names of files still being written. It
// sees the folder's direct entries only, so the parts folder needs a call of its own.
bool holdsWorkingFile(const std::filesystem::path &folder)
{
    return std::ranges::any_of(namesIn(folder), [](const std::string &name) {
        return name.find(".corvane-part-") != std::string::npos;
    });
}

// A file in `source` and an empty folder for the parts, both private to the test.
class SplitJoinTest : public testing::Test {
protected:
    std::string source(const std::string &name, const std::string &contents) const
    {
        test::writeFile(in / name, contents);
        return in / name;
    }

    // Declared before the two paths because members are initialized in order and both paths are
    // built from it.
    test::TempFolder folder;
    // Only a path until source() writes into it. Tests that never call source() can therefore
    // expect "out" to be the sole entry of the folder.
    const std::filesystem::path in = folder / "in";
    const std::filesystem::path out = folder / "out";
    LocalFileService local;

    void SetUp() override { std::filesystem::create_directories(out); }
};

struct ToolCase {
    const char *name;
    std::size_t size;
    std::int64_t partSize;
    std::int64_t chunkSize;
};

// WithParamInterface adds GetParam() without a second testing::Test base, which the fixture
// already has.
class SplitJoinToolsTest : public SplitJoinTest, public testing::WithParamInterface<ToolCase> {};

// Parts, record and joined file are what split(1), Python's zlib.crc32 and cmp(1) say they should be.
TEST_P(SplitJoinToolsTest, PartsEqualSplitAndJoinBackToTheSource)
{
    const ToolCase &row = GetParam();
    const std::string contents = test::randomBytes(row.size, 11);
    const std::string path = source("data.bin", contents);
    const std::filesystem::path reference = folder / "reference";
    std::filesystem::create_directories(reference);
    // Three digits counted from 1 give split's output the same names as the tool's parts, such as
    // data.bin.001, so the two folders can be compared name by name.
    test::runIn(reference, {"split", "-b", std::to_string(row.partSize), "-d", "-a", "3",
                            "--numeric-suffixes=1", path, "data.bin."});

    // The digest reads in pieces of 777 bytes, which divides none of the file sizes in the table,
    // so its last piece is a short one in every row.
    const SplitJoin tool{.chunkSize = row.chunkSize, .digest = FileDigest{.chunkSize = 777}};
    std::vector<std::int64_t> totals;
    // The null service means that the first one also writes the parts. The callback receives
    // running totals, not the size of each step.
    const auto parts = tool.split(path, out, row.partSize, local, nullptr,
                                  [&](std::int64_t total) { totals.push_back(total); }, {});

    // With three-digit suffixes the sorted names are also in part order, so the lists can be
    // compared element by element.
    std::vector<Part> expected;
    for (const std::string &name : namesIn(reference))
        expected.push_back(
            {out / name, static_cast<std::int64_t>(std::filesystem::file_size(reference / name))});
    EXPECT_EQ(parts, expected);
    for (const std::string &name : namesIn(reference))
        EXPECT_FALSE(test::cmpOffset(reference / name, out / name)) << name;
    EXPECT_EQ(test::readFile(out / "data.bin.crc"), "data.bin " + test::toolDigest("crc32", path) + "\n");
    EXPECT_EQ(namesIn(out).size(), expected.size() + 1) << "the parts and the record, nothing else";
    // Calling back() on an empty vector is undefined, so the test must end here if no progress was
    // reported.
    ASSERT_FALSE(totals.empty());
    EXPECT_EQ(totals.back(), static_cast<std::int64_t>(row.size));
    EXPECT_TRUE(std::ranges::is_sorted(totals));

    const std::string joined = folder / "joined.bin";
    // Starting from the last part shows that join goes back to the first. The result is the number
    // of bytes joined.
    EXPECT_EQ(tool.join(parts.back().path, joined, local, nullptr, {}, {}),
              static_cast<std::int64_t>(row.size));
    EXPECT_FALSE(test::cmpOffset(path, joined));
    EXPECT_FALSE(holdsWorkingFile(folder.path()));
}

// Chunks and parts end at different places. With parts of 4096 and chunks of 1000, the fifth chunk
// crosses the first border; 10,001 bytes in parts of 3000 make three full parts and one of 1001,
// although a single chunk could hold 10,000. An exact multiple, 12,288 bytes, must give three
// parts and no empty fourth.
INSTANTIATE_TEST_SUITE_P(Sizes, SplitJoinToolsTest,
                         testing::Values(ToolCase{"exactMultipleLeavesNoEmptyPart", 3 * 4096, 4096, 1000},
                                         ToolCase{"lastPartShorter", 10'000, 4096, 4096},
                                         ToolCase{"smallerThanOnePart", 100, 4096, 64},
                                         ToolCase{"chunkSpansSeveralParts", 10'001, 3000, 10'000},
                                         ToolCase{"oneBytePerPart", 5, 1, 3}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SplitJoinTest, JoinsPartsMadeBySplitFromAnyPartOfTheSet)
{
    const std::string path = source("archive.tar.gz", test::randomBytes(50'000, 3));
    // 50,000 bytes make seven parts of 7000 and one of 1000. There is no record beside them, so
    // join must work without one. The dots within the name itself must not be taken for the part
    // number.
    test::runIn(out,
                {"split", "-b", "7000", "-d", "-a", "3", "--numeric-suffixes=1", path, "archive.tar.gz."});
    const std::string joined = folder / "joined";
    const SplitJoin tool;
    EXPECT_EQ(tool.join(out / "archive.tar.gz.002", joined, local, nullptr, {}, {}), 50'000);
    EXPECT_FALSE(test::cmpOffset(path, joined));
}

// A joined file may take all 255 bytes its folder allows: its working file's name is cut to fit.
TEST_F(SplitJoinTest, JoinsIntoANameOfTheLongestLength)
{
    const std::string path = source("data.bin", test::randomBytes(20'000, 4));
    const SplitJoin tool;
    tool.split(path, out, 7000, local, nullptr, {}, {});
    // 251 letters and ".bin" make exactly 255 bytes, leaving no room for a working suffix unless
    // the name is shortened first.
    const std::string joined = folder / (std::string(251, 'j') + ".bin");
    EXPECT_EQ(tool.join(out / "data.bin.001", joined, local, nullptr, {}, {}), 20'000);
    EXPECT_FALSE(test::cmpOffset(path, joined));
    EXPECT_FALSE(holdsWorkingFile(folder.path()));
}

TEST_F(SplitJoinTest, NumbersGrowPastThreeDigitsBothWays)
{
    const std::string contents = test::randomBytes(1001, 4);
    const std::string path = source("n", contents);
    const SplitJoin tool{.chunkSize = 4096};
    const auto parts = tool.split(path, out, 1, local, nullptr, {}, {});
    ASSERT_EQ(parts.size(), 1001U);
    // Index 998 holds part 999, the last with three digits; the next simply grows to four. As text
    // "n.1000" sorts before "n.999", so a join that ordered the parts by name would put the bytes
    // in the wrong order and fail the comparison below.
    EXPECT_EQ(parts[998].path, out / "n.999");
    EXPECT_EQ(parts[999].path, out / "n.1000");
    EXPECT_EQ(parts[1000].path, out / "n.1001");
    EXPECT_EQ(tool.join(out / "n.001", folder / "joined", local, nullptr, {}, {}), 1001);
    EXPECT_EQ(test::readFile(folder / "joined"), contents);
}

TEST(SplitJoinFailure, DescriptionsKeepThreeDigitsAndTheRecordedTexts)
{
    // Three digits are a minimum width: 5 becomes 005, while 1000 is printed whole.
    EXPECT_EQ(Failure::missingPart(5).description(),
              "part 005 is missing, so the file cannot be put back together");
    EXPECT_EQ(Failure::missingPart(1000).description(),
              "part 1000 is missing, so the file cannot be put back together");
    EXPECT_EQ(
        Failure::checksumMismatch("0000ABCD", "12345678").description(),
        "the joined file does not match what was recorded when it was split (0000ABCD against 12345678)");
    EXPECT_EQ(Failure::noParts().description(), "there are no parts here to join");
    EXPECT_STREQ(Failure::io("x").what(), "x");
}

// -- Split's refusals and failures, and what they leave --

TEST_F(SplitJoinTest, RefusalsLeaveNothingBehind)
{
    // No hook is set here; the service serves to record calls, which proves that a bad part size
    // is refused before any file is touched.
    test::HookedFileService hooked;
    const SplitJoin tool;
    const std::string path = source("file", "abc");
    for (const std::int64_t size : {0, -1}) {
        const auto refused =
            test::caught<Failure>([&] { tool.split(path, out, size, hooked, nullptr, {}, {}); });
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->description(), "a part has to be larger than nothing");
    }
    EXPECT_TRUE(hooked.calls.all().empty()) << "nothing was opened";

    const auto empty =
        test::caught<Failure>([&] { tool.split(source("empty", ""), out, 10, local, nullptr, {}, {}); });
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->description(), "there was nothing to split");

    // A backslash is an ordinary character in a local file name, so the source can exist, yet the
    // name is refused for a part.
    const auto badName = test::caught<Failure>(
        [&] { tool.split(source("back\\slash", "abc"), out, 10, local, nullptr, {}, {}); });
    ASSERT_TRUE(badName);
    EXPECT_EQ(badName->description(), "that folder cannot hold a part with that name");
    EXPECT_TRUE(namesIn(out).empty()) << "no part, no working file, no record";

    // A missing source is reported as the service's own TransferError, not as a
    // SplitJoin::Failure.
    const auto missing =
        test::caught<TransferError>([&] { tool.split(in / "none", out, 10, local, nullptr, {}, {}); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->category(), TransferErrorCategory::notFound);
}

TEST_F(SplitJoinTest, BuildsPathsInTheRootWithoutADoubledSlash)
{
    test::HookedFileService hooked;
    // Refusing the writer keeps the test from creating anything in the real root folder, while the
    // attempted path is still recorded.
    hooked.before = [](std::string_view call, const std::string &) {
        if (call == "openWriter")
            throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt, "refused");
    };
    const std::string path = source("file", "abc");
    EXPECT_TRUE(
        test::caught<TransferError>([&] { SplitJoin().split(path, "/", 10, local, &hooked, {}, {}); }));
    const auto writers = hooked.calls.startingWith("openWriter");
    // Exactly one attempt: after the refusal split neither tries again nor goes on to another part
    // or the record.
    ASSERT_EQ(writers.size(), 1U);
    EXPECT_TRUE(writers[0].starts_with("openWriter /file.001.corvane-part-")) << writers[0];
    // The tag: eight lower-case hexadecimal digits, then the offset.
    const std::string tag = writers[0].substr(std::string("openWriter /file.001.corvane-part-").size());
    EXPECT_EQ(tag.size(), 8U + 3U) << tag;
    EXPECT_TRUE(
        std::ranges::all_of(tag.substr(0, 8), [](char c) { return std::isxdigit(c) && !std::isupper(c); }));
}

TEST_F(SplitJoinTest, ATakenPartNameStopsTheSplitKeepingTheWholePartUnderItsWorkingName)
{
    const std::string contents = test::randomBytes(250, 8);
    const std::string path = source("file", contents);
    test::writeFile(out / "file.002", "mine");
    test::writeFile(out / "file.crc", "stale record that is much longer than the new one\n");
    // Part 1 is finished, and part 2 is written whole before its final name turns out to be taken.
    // The split then ends, so the 50 bytes of part 3 are never written and the old record stays as
    // it was.
    const auto taken =
        test::caught<TransferError>([&] { SplitJoin().split(path, out, 100, local, nullptr, {}, {}); });
    ASSERT_TRUE(taken);
    EXPECT_EQ(test::readFile(out / "file.001"), contents.substr(0, 100));
    EXPECT_EQ(test::readFile(out / "file.002"), "mine");
    const auto names = namesIn(out);
    ASSERT_EQ(names.size(), 4U);
    // In sorted order the working file comes after file.002, whose name it extends, and before
    // file.crc, hence index 2.
    EXPECT_TRUE(names[2].starts_with("file.002.corvane-part-")) << names[2];
    EXPECT_EQ(test::readFile(out / names[2]), contents.substr(100, 100));
    EXPECT_EQ(test::readFile(out / "file.crc"), "stale record that is much longer than the new one\n");

    // Once the name is free the record is written over whatever record is there.
    std::filesystem::remove(out / "file.002");
    // All parts of the first run must go, since a leftover file.001 would stop the second split in
    // the same way as file.002 did.
    std::filesystem::remove(out / names[2]);
    std::filesystem::remove(out / "file.001");
    SplitJoin().split(path, out, 100, local, nullptr, {}, {});
    // The new record is shorter than the old one, so this comparison also shows that no tail of
    // the old text remains.
    EXPECT_EQ(test::readFile(out / "file.crc"), "file " + test::toolDigest("crc32", path) + "\n");
}

TEST_F(SplitJoinTest, AFailedReadDeletesTheUnfinishedPartAndKeepsTheFinishedOnes)
{
    test::HookedFileService hooked;
    int reads = 0;
    hooked.before = [&](std::string_view call, const std::string &) {
        // The counter moves only for read calls, because && skips the increment for the others.
        // Two reads of up to 60 bytes complete the 100 bytes of part 1, and the third fails while
        // part 2 is due.
        if (call == "read" && ++reads == 3)
            throw TransferError(TransferErrorCategory::network, std::nullopt, "the line went down");
    };
    const std::string contents = test::randomBytes(1000, 9);
    const std::string path = source("file", contents);
    const SplitJoin tool{.chunkSize = 60};
    // The source is read through the hooked service and the parts are written through the local
    // one, so the failure affects reading alone.
    const auto failed =
        test::caught<TransferError>([&] { tool.split(path, out, 100, hooked, &local, {}, {}); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message(), "the line went down");
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"file.001"});
    EXPECT_EQ(test::readFile(out / "file.001"), contents.substr(0, 100));
}

TEST_F(SplitJoinTest, AStopBeforeAPartKeepsTheFinishedPartsAndWritesNoRecord)
{
    const std::string path = source("file", test::randomBytes(1000, 10));
    std::stop_source stop;
    const SplitJoin tool{.chunkSize = 50};
    const auto stopped = test::caught<TransferError>([&] {
        tool.split(
            path, out, 200, local, nullptr,
            [&](std::int64_t total) {
                // Part 2 covers bytes 200 to 400. The stop at 300 takes effect only once that part
                // is complete, so two of the five parts exist and there is no record that would
                // describe the whole file.
                if (total == 300)
                    stop.request_stop(); // within part 2: it is still written whole
            },
            stop.get_token());
    });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->category(), TransferErrorCategory::cancelled);
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"file.001", "file.002"}));
    EXPECT_EQ(std::filesystem::file_size(out / "file.002"), 200U);
}

// -- Join: finding the parts, the record and the check --

class JoinTest : public SplitJoinTest {
protected:
    // Parts "name.<number>" of one character each, in `out`.
    void parts(std::initializer_list<const char *> numbers) const
    {
        // Each file holds its own number as text, so the joined bytes spell which parts were taken
        // and in what order: 001 and 002 give "001002", six bytes.
        for (const char *number : numbers)
            test::writeFile(out / (std::string("name.") + number), number);
    }

    std::string joined() const { return test::readFile(folder / "joined"); }
    std::int64_t join(FileService &service) const
    {
        return SplitJoin().join(out / "name.001", folder / "joined", service, nullptr, {}, {});
    }
    // An empty result compares unequal to any Failure, so a join that unexpectedly succeeds fails
    // the comparison in the test.
    std::optional<Failure> joinFailure(FileService &service) const
    {
        return test::caught<Failure>([&] { join(service); });
    }
};

TEST_F(JoinTest, FindsGapsOnlyAmongCanonicallyNumberedNames)
{
    // Part 4 shows that the set goes on after the gap, so part 3 is reported missing instead of
    // the join ending at part 2.
    parts({"001", "002", "004"});
    EXPECT_EQ(joinFailure(local), Failure::missingPart(3));
    EXPECT_FALSE(std::filesystem::exists(folder / "joined"));

    std::filesystem::remove(out / "name.004");
    // None of these is how part 4 or 5 would be written, so they do not prove a gap and the set
    // ends at 002.
    parts({"0004", "4", "x5"});
    EXPECT_EQ(join(local), 6) << "001 and 002 only";
    EXPECT_EQ(joined(), "001002");
}

TEST_F(JoinTest, WithoutAListingOnlyThePartRightAfterTheGapIsFound)
{
    test::HookedFileService unlisted;
    unlisted.before = [](std::string_view call, const std::string &) {
        if (call == "listDirectory")
            throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt, "no listing");
    };
    parts({"001", "002", "004"});
    EXPECT_EQ(joinFailure(unlisted), Failure::missingPart(3));

    // With 003 and 004 both absent, the look one number past the gap finds nothing. Part 5 goes
    // unnoticed and the join succeeds with the first two parts.
    std::filesystem::rename(out / "name.004", out / "name.005");
    EXPECT_EQ(join(unlisted), 6);
    EXPECT_EQ(joined(), "001002");
}

TEST_F(JoinTest, NoFirstPartIsNoParts)
{
    parts({"002"});
    // A missing first part is reported as no parts at all, not as part 1 missing.
    EXPECT_EQ(joinFailure(local), Failure::noParts());
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"out"}));
}

struct RecordCase {
    const char *name;
    std::string record; // "%CRC%" stands for the CRC of the joined bytes
    bool checked;       // whether a wrong CRC in place of %CRC% would be found
};

class JoinRecordTest : public JoinTest, public testing::WithParamInterface<RecordCase> {};

// "001002" has the CRC-32 0x6FF403AF (Python: '%08X' % zlib.crc32(b'001002')).
TEST_P(JoinRecordTest, ReadsTheRecordAsAChecksumFile)
{
    const RecordCase &row = GetParam();
    parts({"001", "002"});
    const auto withCrc = [&](const std::string &crc) {
        std::string text = row.record;
        // The 5 is the length of "%CRC%". Every record must contain that marker, as replace()
        // throws when find() has found nothing.
        text.replace(text.find("%CRC%"), 5, crc);
        return text;
    };
    // Checked rows get the right CRC in lower case, which must pass although join computes it in
    // upper case.
    test::writeFile(out / "name.crc", withCrc(row.checked ? "6ff403af" : "6FF403AF"));
    EXPECT_EQ(join(local), 6);
    EXPECT_EQ(joined(), "001002");
    // Join does not replace an existing file, so the second join needs the name to be free again.
    std::filesystem::remove(folder / "joined");

    test::writeFile(out / "name.crc", withCrc("DEADBEEF"));
    if (row.checked) {
        // The recorded value comes first and the computed one second. After a mismatch the joined
        // bytes are discarded, but the parts and the record stay untouched.
        EXPECT_EQ(joinFailure(local), Failure::checksumMismatch("DEADBEEF", "6FF403AF"));
        EXPECT_FALSE(std::filesystem::exists(folder / "joined"));
        EXPECT_EQ(namesIn(out), (std::vector<std::string>{"name.001", "name.002", "name.crc"}));
        EXPECT_EQ(test::readFile(out / "name.crc"), withCrc("DEADBEEF"));
    } else {
        EXPECT_EQ(join(local), 6) << "an unusable record checks nothing";
    }
    EXPECT_FALSE(holdsWorkingFile(folder.path()));
    EXPECT_FALSE(holdsWorkingFile(out));
}

// Any name before the CRC is accepted, and lines starting with ";" or "#" are passed over. A CRC
// without a name is not usable. In the last row the 70,000 comment characters push the real line
// past the 65,536 bytes that are looked at, so even a wrong CRC there goes unnoticed.
INSTANTIATE_TEST_SUITE_P(Records, JoinRecordTest,
                         testing::Values(RecordCase{"plain", "name %CRC%\n", true},
                                         RecordCase{"otherNameAfterComments",
                                                    "; made elsewhere\n# note\nsomething.else %CRC%\n", true},
                                         RecordCase{"crLf", "name %CRC%\r\n", true},
                                         RecordCase{"noUsableLine", "%CRC%\n", false},
                                         RecordCase{"lineBeyondTheFirst64KiB",
                                                    std::string(70'000, '#') + "\nname %CRC%\n", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(JoinTest, AnExistingOutputIsNeverReplaced)
{
    parts({"001", "002"});
    test::writeFile(folder / "joined", "precious");
    EXPECT_TRUE(test::caught<TransferError>([&] { join(local); }));
    EXPECT_EQ(joined(), "precious");
    const auto names = namesIn(folder.path());
    const auto working = std::ranges::find_if(
        names, [](const std::string &name) { return name.starts_with("joined.corvane-part-"); });
    // Must hold before the iterator is dereferenced below.
    ASSERT_NE(working, names.end());
    EXPECT_EQ(test::readFile(folder / *working), "001002") << "the whole joined file stays for the user";
}

TEST_F(JoinTest, AFailedOrStoppedJoinLeavesNoWorkingFile)
{
    parts({"001", "002", "003"});
    test::HookedFileService failing;
    // Part 1 can still be opened, so the join fails partway. The incomplete working file is of no
    // use and must be gone, unlike the complete one kept when the output name is taken.
    failing.before = [](std::string_view call, const std::string &path) {
        if (call == "openReader" && path.ends_with("name.002"))
            throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt, "unreadable part");
    };
    const auto failed = test::caught<TransferError>([&] { join(failing); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message(), "unreadable part");
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"out"}));

    std::stop_source stop;
    const auto stopped = test::caught<TransferError>([&] {
        // The stop is requested from the first progress report, when some bytes have already been
        // joined.
        SplitJoin().join(
            out / "name.003", folder / "joined", local, nullptr, [&](std::int64_t) { stop.request_stop(); },
            stop.get_token());
    });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->category(), TransferErrorCategory::cancelled);
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"out"}));
}

TEST_F(JoinTest, AnUncomputableChecksumKeepsTheWorkingFile)
{
    parts({"001", "002"});
    test::writeFile(out / "name.crc", "name 6FF403AF\n");
    test::HookedFileService writing;
    // The parts and the record are read through the local service, so this hook meets only the
    // reading back of the joined file for its checksum.
    writing.before = [](std::string_view call, const std::string &path) {
        if (call == "openReader" && path.find(".corvane-part-") != std::string::npos)
            throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt, "cannot read it back");
    };
    const auto failed = test::caught<TransferError>(
        [&] { SplitJoin().join(out / "name.001", folder / "joined", local, &writing, {}, {}); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message(), "cannot read it back");
    // The bytes are complete but could not be compared with the record, so they stay under the
    // working name and never receive the final one.
    EXPECT_TRUE(holdsWorkingFile(folder.path()));
    EXPECT_FALSE(std::filesystem::exists(folder / "joined"));
}

} // namespace
} // namespace corvane
