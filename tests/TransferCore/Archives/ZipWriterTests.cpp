/*
 * Packs files with ZipArchive::write and has the archives judged by other tools, namely unzip,
 * zipinfo, Python's zipfile and bsdtar, so that a mistake shared by the writer and the reader here
 * would still show. ZipArchive::extract then unpacks them to compare contents and dates. The later
 * tests cover what write refuses, such as bad names, too many entries and oversized names or
 * files, and how it ends on a missing file or a stop request.
 */
#include "TransferCore/Archives/ZipArchive.h"
#include "TransferCore/TransferError.h"

#include "tests/support/ArchiveFixtures.h"
#include "tests/support/CaughtError.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <ctime>
#include <filesystem>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using ZipArchive::Failure;
using ZipArchive::PackedFile;

// Every file below `root`, named by its path below it, as the pack command lists a selected folder.
std::vector<PackedFile> filesBelow(const fs::path &root, const std::string &prefix)
{
    // The prefix is joined as it stands and must bring its own slash: tree/ and empty.txt give
    // tree/empty.txt. Folders are skipped, so an empty one leaves no trace in the list.
    std::vector<PackedFile> files;
    for (const auto &item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file())
            files.push_back({item.path().string(), prefix + fs::relative(item.path(), root).string()});
    return files;
}

// Python's zipfile view of every entry: name, method, flags, system, sizes; and testzip()'s verdict. The
// dates are read by the date test below.
constexpr const char *describeArchive = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    for info in archive.infolist():
        print(info.filename, info.compress_type, hex(info.flag_bits), info.create_system, info.file_size,
              len(info.extra), sep='|')
    print('testzip', archive.testzip())
)";

void setModified(const fs::path &path, std::int64_t seconds)
{
    // The first element is the access time, which UTIME_OMIT leaves alone; the second is the
    // modification time.
    const std::array<timespec, 2> times{timespec{0, UTIME_OMIT},
                                        timespec{static_cast<std::time_t>(seconds), 0}};
    // A failed ASSERT_EQ returns from this helper and not from the test that called it, and it
    // needs the void return type.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times.data(), 0), 0);
}

std::int64_t modifiedSeconds(const fs::path &path)
{
    struct stat status {};
    // EXPECT_EQ, because a fatal assertion cannot be used in a function that returns a value. When
    // stat fails, the zeroed struct makes the result 0.
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mtim.tv_sec;
}

TEST(ZipWrite, ArchivesPassTheStandardToolsAndReadBackIdentical)
{
    const test::TempFolder folder;
    test::makeSampleTree(folder / "tree");
    test::writeFile(folder / "single.txt", std::string(10'000, 's'));
    std::vector<PackedFile> files = filesBelow(folder / "tree", "tree/");
    files.push_back({(folder / "single.txt").string(), "single.txt"});
    const std::string archive = folder / "packed.zip";

    std::vector<std::string> progress;
    ZipArchive::write(files, archive, {}, [&](const std::string &name) { progress.push_back(name); });

    EXPECT_EQ(progress.size(), files.size());
    EXPECT_EQ(test::runCommand({"unzip", "-tq", archive}).exitCode, 0);
    const std::string description =
        test::runCommand({"/usr/bin/python3", "-c", describeArchive, archive}).standardOutput;
    // testzip() reads the entries through and returns None when no checksum is wrong.
    EXPECT_NE(description.find("testzip None\n"), std::string::npos) << description;
    // The columns are name, method, flags, system, size and extra length. Method 0 is stored and 8
    // is deflated, 0x800 marks a UTF-8 name, and 9 bytes hold the extended timestamp: a 4-byte
    // field header, 1 flag byte and a 4-byte time.
    EXPECT_NE(description.find("tree/empty.txt|0|0x800|0|0|9\n"), std::string::npos) << description;
    EXPECT_NE(description.find("tree/noise.bin|0|0x800|0|300000|9\n"), std::string::npos) << description;
    EXPECT_NE(description.find("tree/report 2024.txt|8|0x800|0|"), std::string::npos) << description;
    EXPECT_EQ(description.find("empty folder"), std::string::npos) << "folders are never entries";

    ZipArchive::extract(archive, (folder / "back").string(), {});
    // The archive has no entry for the empty folder, so it is taken out of the expected tree
    // before the comparison.
    EXPECT_EQ(test::treeContents(folder / "back/tree"), [&] {
        auto tree = test::treeContents(folder / "tree");
        std::erase_if(tree, [](const auto &item) { return item.first == "empty folder/"; });
        return tree;
    }());
    EXPECT_EQ(test::readFile(folder / "back/single.txt"), std::string(10'000, 's'));
}

// Each entry keeps its file's modification time, as the DOS date and time every ZIP tool reads and in the
// extended timestamp field, which holds it to the second in any time zone and reaches before 1980; the
// standard tools and the system's own extraction date the files as their entries are. An archive with
// the DOS fields alone is dated from them.
TEST(ZipWrite, EntriesCarryTheirFilesDatesToTheExtractedFiles)
{
    const test::TempFolder folder;
    test::writeFile(folder / "script.sh", "echo hi\n");
    test::writeFile(folder / "old.txt", "old\n");
    setModified(folder / "script.sh", 1'614'834'367); // 2021-03-04 05:06:07 UTC
    setModified(folder / "old.txt", 300'000'000);     // 1979-07-05 05:20:00 UTC, before DOS dates begin
    const std::string archive = folder / "dated.zip";
    ZipArchive::write({{folder / "script.sh", "script.sh"}, {folder / "old.txt", "old.txt"}}, archive, {});

    // zipinfo -T prints dates as yyyymmdd.hhmmss, in UTC here so that the expected text does not
    // depend on the machine's time zone.
    const std::string listing = test::runCommand({"env", "TZ=UTC", "zipinfo", "-T", archive}).standardOutput;
    EXPECT_NE(listing.find(" 20210304.050607 script.sh\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" 19790705.052000 old.txt\n"), std::string::npos) << listing;
    // The DOS fields alone, as Python reads them: the local time, in two-second steps.
    const std::string dosFields =
        test::runCommand(
            {"/usr/bin/python3", "-c",
             "import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).getinfo('script.sh').date_time)",
             archive})
            .standardOutput;
    // One second less than the file's time: DOS seconds are stored halved, so 7 becomes 3 and
    // reads back as 6.
    const std::time_t written = 1'614'834'366;
    std::tm local{};
    ::localtime_r(&written, &local);
    // tm_year counts from 1900 and tm_mon from 0, and Python prints the tuple without leading
    // zeros.
    EXPECT_EQ(dosFields, "(" + std::to_string(local.tm_year + 1900) + ", " +
                             std::to_string(local.tm_mon + 1) + ", " + std::to_string(local.tm_mday) + ", " +
                             std::to_string(local.tm_hour) + ", " + std::to_string(local.tm_min) + ", " +
                             std::to_string(local.tm_sec) + ")\n");

    fs::create_directory(folder / "by bsdtar");
    ASSERT_EQ(test::exitCodeIn(folder / "by bsdtar", {"bsdtar", "-xf", archive}), 0);
    ZipArchive::extract(archive, folder / "by corvane", {});
    for (const char *extracted : {"by bsdtar", "by corvane"}) {
        SCOPED_TRACE(extracted);
        EXPECT_EQ(modifiedSeconds(folder / extracted / "script.sh"), 1'614'834'367);
        EXPECT_EQ(modifiedSeconds(folder / extracted / "old.txt"), 300'000'000);
    }

    // writestr with a bare ZipInfo adds no timestamp field, so the date can come from the DOS
    // fields alone.
    test::runCommand(
        {"/usr/bin/python3", "-c",
         "import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'w').writestr(zipfile.ZipInfo('dos.txt', "
         "(2020, 1, 2, 3, 4, 6)), 'dos')",
         folder / "dos.zip"});
    ZipArchive::extract(folder / "dos.zip", folder / "dos", {});
    std::tm dosDate{};
    dosDate.tm_year = 120; // 2020-01-02 03:04:06 in local time
    dosDate.tm_mday = 2;
    dosDate.tm_hour = 3;
    dosDate.tm_min = 4;
    dosDate.tm_sec = 6;
    // Lets mktime work out whether daylight saving time applies; a fixed value could shift the
    // result by an hour.
    dosDate.tm_isdst = -1;
    EXPECT_EQ(modifiedSeconds(folder / "dos/dos.txt"), ::mktime(&dosDate));
}

struct RefusedNameCase {
    std::string name;
    std::string entryName;
    Failure failure;
};

class ZipWriteRefusedNameTest : public testing::TestWithParam<RefusedNameCase> {};

TEST_P(ZipWriteRefusedNameTest, RefusesTheWholeArchiveBeforeCreatingIt)
{
    const test::TempFolder folder;
    test::writeFile(folder / "file", "x");
    const std::string archive = folder / "packed.zip";
    // The bad name comes second, after an entry that is fine, so a writer that checked names one
    // at a time while packing would already have created the archive.
    const auto failure = test::caught<Failure>([&] {
        ZipArchive::write(
            {{(folder / "file").string(), "fine.txt"}, {(folder / "file").string(), GetParam().entryName}},
            archive, {});
    });
    EXPECT_EQ(failure, GetParam().failure);
    EXPECT_FALSE(fs::exists(archive));
}

// A forward slash is allowed between folders, as the tree/ names above show; a backslash is not.
INSTANTIATE_TEST_SUITE_P(
    Names, ZipWriteRefusedNameTest,
    testing::Values(
        RefusedNameCase{"carriageReturn", "notes\r",
                        Failure::unsafeEntry("notes\r", "contains the control character \"\\r\"")},
        RefusedNameCase{"backslash", "a\\b", Failure::unsafeEntry("a\\b", "contains a slash or backslash")},
        RefusedNameCase{"parent", "a/../b",
                        Failure::unsafeEntry("a/../b", R"(contains the name "." or "..")")}),
    [](const auto &info) { return info.param.name; });

TEST(ZipWrite, HoldsToTheLimitsOfThePlainFormat)
{
    const test::TempFolder folder;
    test::writeFile(folder / "empty", "");
    const std::string empty = folder / "empty";

    // The most entries, and one more, which is refused before anything is created.
    std::vector<PackedFile> most;
    // Names 0 to 65533, all from the same empty file. In the format's 16-bit count the value
    // 65,535 is the mark for ZIP64, so 65,534 is the most a plain archive can state.
    for (int index = 0; index < 65'534; ++index)
        most.push_back({empty, std::to_string(index)});
    ZipArchive::write(most, folder / "most.zip", {});
    EXPECT_EQ(ZipArchive::readEntries(folder / "most.zip").size(), 65'534U);
    most.push_back({empty, "one more"});
    EXPECT_EQ(test::caught<Failure>([&] { ZipArchive::write(most, folder / "too many.zip", {}); }),
              Failure::unsupported("more than 65 534 files in one archive (the ZIP64 format)"));
    EXPECT_FALSE(fs::exists(folder / "too many.zip"));

    // The name length is a 16-bit field, so 65,535 bytes is the longest name it can describe.
    const std::string longest(65'535, 'n');
    ZipArchive::write({{empty, longest}}, folder / "long.zip", {});
    EXPECT_EQ(ZipArchive::readEntries(folder / "long.zip").at(0).name, longest);
    EXPECT_EQ(test::caught<Failure>([&] {
                  ZipArchive::write({{empty, longest + "n"}}, folder / "longer.zip", {});
              }),
              Failure::unsupported("a name longer than 65 535 bytes"));

    // A sparse file just past the limit: refused from its size, never read.
    test::writeFile(folder / "huge", "");
    // This is 2^32 - 1, the value that marks a ZIP64 size in the 32-bit fields, so a plain entry
    // cannot state it as a real size.
    fs::resize_file(folder / "huge", 4'294'967'295);
    EXPECT_EQ(test::caught<Failure>([&] {
                  ZipArchive::write({{folder / "huge", "huge"}}, folder / "huge.zip", {});
              }),
              Failure::unsupported("an archive or a file in it of 4 GB or more (the ZIP64 format)"));
}

TEST(ZipWrite, StopsOrFailsBetweenEntries)
{
    const test::TempFolder folder;
    test::writeFile(folder / "a", "a");
    const std::string gone = folder / "gone";
    // The first file exists and the second was never created, so the failure arises on opening the
    // second and carries its path.
    EXPECT_EQ(test::caught<Failure>([&] {
                  ZipArchive::write({{folder / "a", "a"}, {gone, "gone"}}, folder / "packed.zip", {});
              }),
              Failure::io("could not open " + gone));

    std::stop_source stop;
    const auto error = test::caught<TransferError>([&] {
        // The callback asks for a stop at its first report, so the request is met before the
        // archive is complete and the call ends as cancelled.
        ZipArchive::write({{folder / "a", "first"}, {folder / "a", "second"}}, folder / "stopped.zip",
                          stop.get_token(), [&](const std::string &) { stop.request_stop(); });
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::cancelled);
}

} // namespace
} // namespace corvane
