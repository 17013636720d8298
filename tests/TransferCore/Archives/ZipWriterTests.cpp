#include "TransferCore/Archives/ZipArchive.h"
#include "TransferCore/TransferError.h"

#include "tests/support/ArchiveFixtures.h"
#include "tests/support/CaughtError.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using ZipArchive::Failure;
using ZipArchive::PackedFile;

// Every file below `root`, named by its path below it, as the pack command lists a selected folder.
std::vector<PackedFile> filesBelow(const fs::path &root, const std::string &prefix)
{
    std::vector<PackedFile> files;
    for (const auto &item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file())
            files.push_back({item.path().string(), prefix + fs::relative(item.path(), root).string()});
    return files;
}

// Python's zipfile view of every entry: name, method, flags, date, system, sizes; and testzip()'s verdict.
constexpr const char *describeArchive = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    for info in archive.infolist():
        print(info.filename, info.compress_type, hex(info.flag_bits), info.date_time, info.create_system,
              info.file_size, len(info.extra), sep='|')
    print('testzip', archive.testzip())
)";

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
    EXPECT_NE(description.find("testzip None\n"), std::string::npos) << description;
    EXPECT_NE(description.find("tree/empty.txt|0|0x800|(1980, 1, 1, 0, 0, 0)|0|0|0\n"), std::string::npos)
        << description;
    EXPECT_NE(description.find("tree/noise.bin|0|0x800|(1980, 1, 1, 0, 0, 0)|0|300000|0\n"),
              std::string::npos)
        << description;
    EXPECT_NE(description.find("tree/report 2024.txt|8|0x800|(1980, 1, 1, 0, 0, 0)|0|"), std::string::npos)
        << description;
    EXPECT_EQ(description.find("empty folder"), std::string::npos) << "folders are never entries";

    ZipArchive::extract(archive, (folder / "back").string(), {});
    EXPECT_EQ(test::treeContents(folder / "back/tree"), [&] {
        auto tree = test::treeContents(folder / "tree");
        std::erase_if(tree, [](const auto &item) { return item.first == "empty folder/"; });
        return tree;
    }());
    EXPECT_EQ(test::readFile(folder / "back/single.txt"), std::string(10'000, 's'));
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
    const auto failure = test::caught<Failure>([&] {
        ZipArchive::write(
            {{(folder / "file").string(), "fine.txt"}, {(folder / "file").string(), GetParam().entryName}},
            archive, {});
    });
    EXPECT_EQ(failure, GetParam().failure);
    EXPECT_FALSE(fs::exists(archive));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ZipWriteRefusedNameTest,
    testing::Values(RefusedNameCase{"carriageReturn", "notes\r",
                                    Failure::unsafeEntry("notes\r", "contains controlCharacter(\"\\r\")")},
                    RefusedNameCase{"backslash", "a\\b", Failure::unsafeEntry("a\\b", "contains separator")},
                    RefusedNameCase{"parent", "a/../b",
                                    Failure::unsafeEntry("a/../b", "contains traversal")}),
    [](const auto &info) { return info.param.name; });

TEST(ZipWrite, HoldsToTheLimitsOfThePlainFormat)
{
    const test::TempFolder folder;
    test::writeFile(folder / "empty", "");
    const std::string empty = folder / "empty";

    // The most entries, and one more, which is refused before anything is created.
    std::vector<PackedFile> most;
    for (int index = 0; index < 65'534; ++index)
        most.push_back({empty, std::to_string(index)});
    ZipArchive::write(most, folder / "most.zip", {});
    EXPECT_EQ(ZipArchive::readEntries(folder / "most.zip").size(), 65'534U);
    most.push_back({empty, "one more"});
    EXPECT_EQ(test::caught<Failure>([&] { ZipArchive::write(most, folder / "too many.zip", {}); }),
              Failure::unsupported("more than 65 534 files in one archive (the ZIP64 format)"));
    EXPECT_FALSE(fs::exists(folder / "too many.zip"));

    const std::string longest(65'535, 'n');
    ZipArchive::write({{empty, longest}}, folder / "long.zip", {});
    EXPECT_EQ(ZipArchive::readEntries(folder / "long.zip").at(0).name, longest);
    EXPECT_EQ(test::caught<Failure>([&] {
                  ZipArchive::write({{empty, longest + "n"}}, folder / "longer.zip", {});
              }),
              Failure::unsupported("a name longer than 65 535 bytes"));

    // A sparse file just past the limit: refused from its size, never read.
    test::writeFile(folder / "huge", "");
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
    EXPECT_EQ(test::caught<Failure>([&] {
                  ZipArchive::write({{folder / "a", "a"}, {gone, "gone"}}, folder / "packed.zip", {});
              }),
              Failure::io("could not open " + gone));

    std::stop_source stop;
    const auto error = test::caught<TransferError>([&] {
        ZipArchive::write({{folder / "a", "first"}, {folder / "a", "second"}}, folder / "stopped.zip",
                          stop.get_token(), [&](const std::string &) { stop.request_stop(); });
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::cancelled);
}

} // namespace
} // namespace corvane
