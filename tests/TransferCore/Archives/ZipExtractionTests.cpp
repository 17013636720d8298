/*
 * Extracts archives into temporary folders and looks at what is on disk afterwards. Sound archives
 * are compared with what the unzip command writes, the others with the failure expected. Two kinds
 * of failure are kept apart: an archive refused as a whole leaves no destination folder, while
 * damage met in one entry keeps the files written before it. The tests also cover files, folders
 * and links already in the destination, and a stop request between entries.
 */
#include "TransferCore/Archives/ZipArchive.h"
#include "TransferCore/TransferError.h"

#include "tests/support/ArchiveFixtures.h"
#include "tests/support/CaughtError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using ZipArchive::Failure;

// Extracts with a default stop token, which has no source and so can never ask for a stop, and
// without a callback. The result is the list of paths of the files written.
std::vector<std::string> extract(const std::string &archive, const fs::path &destination)
{
    return ZipArchive::extract(archive, destination.string(), std::stop_token());
}

// Names of the part files left in a folder tree.
std::vector<std::string> partFilesIn(const fs::path &root)
{
    std::vector<std::string> parts;
    // This iterator throws when root does not exist, so a caller must know that the folder is
    // there.
    for (const auto &item : fs::recursive_directory_iterator(root))
        if (item.path().filename().string().starts_with(".corvane-part-"))
            parts.push_back(item.path().string());
    return parts;
}

struct InfoZipCase {
    std::string name;
    std::string command; // run in the sample tree with "$0" as the archive path
};

class ZipExtractLikeUnzipTest : public testing::TestWithParam<InfoZipCase> {};

TEST_P(ZipExtractLikeUnzipTest, WritesTheSameTreeAsUnzip)
{
    const test::TempFolder folder;
    test::makeSampleTree(folder / "tree");
    const std::string archive = folder / "archive.zip";
    // After sh -c the first argument becomes $0, so the archive path reaches the command without
    // being pasted into its text.
    test::runIn(folder / "tree", {"sh", "-c", GetParam().command, archive});
    test::runIn(folder.path(), {"unzip", "-q", archive, "-d", "by-unzip"});

    extract(archive, folder / "ours");

    EXPECT_EQ(test::treeContents(folder / "ours"), test::treeContents(folder / "by-unzip"));
    // Two empty trees would also be equal, so this proves that something was extracted.
    EXPECT_FALSE(test::treeContents(folder / "ours").empty());
}

// In the last row zip reads and writes pipes, the closing cat keeping its output one, so it cannot
// go back to fill in the local header. There -fz- turns ZIP64 off, since readEntries refuses that
// format.
INSTANTIATE_TEST_SUITE_P(
    Archives, ZipExtractLikeUnzipTest,
    testing::Values(InfoZipCase{"deflated", "zip -q -r \"$0\" ."},
                    InfoZipCase{"stored", "zip -q -r -0 \"$0\" ."},
                    InfoZipCase{"bestCompression", "zip -q -r -9 \"$0\" ."},
                    // Sizes and CRC follow the data in a descriptor; the directory has them too.
                    InfoZipCase{"streamedWithDataDescriptor",
                                "cat 'report 2024.txt' | zip -q -fz- - - | cat > \"$0\""}),
    [](const auto &info) { return info.param.name; });

TEST(ZipExtract, ListsTheFilesWrittenInArchiveOrderAndReportsEachEntry)
{
    const test::TempFolder folder;
    const std::string archive = test::craftedZip(folder.path(), "plain");
    std::vector<std::string> reported;
    const auto written = ZipArchive::extract(archive, (folder / "out/").string(), std::stop_token(),
                                             [&](const std::string &name) { reported.push_back(name); });
    const std::string out = (folder / "out").string();
    // The slash at the end of the destination is not doubled in the paths, and the folder entry is
    // missing here although it is reported below.
    EXPECT_EQ(written, (std::vector<std::string>{out + "/a.txt", out + "/folder/b.txt"}));
    EXPECT_EQ(reported, (std::vector<std::string>{"a.txt", "folder/", "folder/b.txt"}));
    EXPECT_EQ(test::readFile(folder / "out/folder/b.txt"), std::string(1000, 'b'));
}

TEST(ZipExtract, ReplacesAFileButNeverAFolder)
{
    const test::TempFolder folder;
    const std::string archive = test::craftedZip(folder.path(), "plain");
    // Longer than the five bytes that replace it, so writing over it without cutting it off would
    // leave a visible tail.
    test::writeFile(folder / "out/a.txt", "older and longer contents");
    extract(archive, folder / "out");
    EXPECT_EQ(test::readFile(folder / "out/a.txt"), "data\n");

    // The file must go first, because a folder cannot be made under the name of an existing file.
    // The folder inside means that b.txt is not empty, so it could not be cleared away by removing
    // an empty folder.
    fs::remove(folder / "out/folder/b.txt");
    fs::create_directories(folder / "out/folder/b.txt/inside");
    const auto failure = test::caught<Failure>([&] { extract(archive, folder / "out"); });
    EXPECT_EQ(failure,
              Failure::io("folder/b.txt is a file in the archive but a folder here; nothing was replaced"));
    EXPECT_TRUE(fs::is_directory(folder / "out/folder/b.txt/inside"));
    EXPECT_TRUE(partFilesIn(folder / "out").empty());
}

TEST(ZipExtract, NeverWritesThroughALinkInTheDestination)
{
    const test::TempFolder folder;
    const std::string archive = test::craftedZip(folder.path(), "plain");
    fs::create_directories(folder / "elsewhere");
    test::writeFile(folder / "elsewhere/a.txt", "keep me");
    fs::create_directories(folder / "out");
    // A link where the archive has a file is replaced, not followed.
    fs::create_symlink(folder / "elsewhere/a.txt", folder / "out/a.txt");
    // A link where the archive has a folder stops the extraction.
    fs::create_directory_symlink(folder / "elsewhere", folder / "out/folder");

    // The entries are a.txt, folder/ and folder/b.txt in that order, so a.txt is already in place
    // when the link at out/folder ends the run. That is why the checks below find both a new file
    // and an error.
    const auto error = test::caught<TransferError>([&] { extract(archive, folder / "out"); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::localFilesystem);
    EXPECT_NE(error->message().find(folder / "out/folder"), std::string::npos) << error->message();
    EXPECT_FALSE(fs::is_symlink(folder / "out/a.txt"));
    EXPECT_EQ(test::readFile(folder / "out/a.txt"), "data\n");
    EXPECT_EQ(test::readFile(folder / "elsewhere/a.txt"), "keep me");
    EXPECT_FALSE(fs::exists(folder / "elsewhere/b.txt"));
}

struct RefusedCase {
    std::string name;
    Failure failure;
};

class ZipExtractRefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(ZipExtractRefusedTest, LeavesTheDestinationUntouched)
{
    const test::TempFolder folder;
    const std::string archive = test::craftedZip(folder.path(), GetParam().name);
    const auto failure = test::caught<Failure>([&] { extract(archive, folder / "out"); });
    EXPECT_EQ(failure, GetParam().failure) << (failure ? failure->description() : "no failure");
    // The refusal comes before the first write, so even the destination folder is not made.
    EXPECT_FALSE(fs::exists(folder / "out"));
    // Seen from out, ../evil.txt leads to this path beside it.
    EXPECT_FALSE(fs::exists(folder / "evil.txt"));
}

// The controlCharacter name holds U+202E, which makes the text after it display from right to
// left, so that exe.txt would look like txt.exe.
INSTANTIATE_TEST_SUITE_P(
    HostileArchives, ZipExtractRefusedTest,
    testing::Values(
        RefusedCase{"zipSlip", Failure::unsafeEntry("../evil.txt", R"(contains the name "." or "..")")},
        RefusedCase{"controlCharacter",
                    Failure::unsafeEntry("txt\u202Eexe.txt", "contains the control character \"\\u{202E}\"")},
        RefusedCase{"sharedHeader", Failure::suspiciousExpansion("second.txt")},
        RefusedCase{"totalBomb", Failure::suspiciousExpansion("its contents")},
        RefusedCase{"ratioBomb", Failure::suspiciousExpansion("bomb.bin")},
        RefusedCase{"caseCollision", Failure::collidingEntries({"Readme.txt", "README.TXT"})},
        RefusedCase{"encrypted", Failure::unsupported("encryption")}),
    [](const auto &info) { return info.param.name; });

struct DamagedCase {
    std::string name;
    Failure failure;
};

class ZipExtractDamagedTest : public testing::TestWithParam<DamagedCase> {};

TEST_P(ZipExtractDamagedTest, FailsTheEntryAndLeavesNoPartFile)
{
    const test::TempFolder folder;
    const std::string archive = test::craftedZip(folder.path(), GetParam().name);
    const auto failure = test::caught<Failure>([&] { extract(archive, folder / "out"); });
    EXPECT_EQ(failure, GetParam().failure) << (failure ? failure->description() : "no failure");
    EXPECT_FALSE(fs::exists(folder / "out/a.txt"));
    // A failure may come before the folder is made, and partFilesIn would throw on a missing one.
    if (fs::exists(folder / "out")) {
        EXPECT_TRUE(partFilesIn(folder / "out").empty());
    }
}

// The failure depends on how the damage shows: data that cannot be inflated, or inflates past its
// size, could not be decompressed; output that is too short or has the wrong checksum did not
// survive intact; stored data cut short and a bad local header both count as truncation.
INSTANTIATE_TEST_SUITE_P(
    DamagedArchives, ZipExtractDamagedTest,
    testing::Values(DamagedCase{"inflatesLonger", Failure::io("a.txt could not be decompressed")},
                    DamagedCase{"badDeflateData", Failure::io("a.txt could not be decompressed")},
                    DamagedCase{"inflatesShorter", Failure::io("a.txt did not survive extraction intact")},
                    DamagedCase{"wrongCrc", Failure::io("a.txt did not survive extraction intact")},
                    DamagedCase{"storedCutShort", Failure::truncated()},
                    DamagedCase{"badLocalHeader", Failure::truncated()}),
    [](const auto &info) { return info.param.name; });

TEST(ZipExtract, KeepsTheFilesWrittenBeforeAFailure)
{
    const test::TempFolder folder;
    const std::string archive = test::craftedZip(folder.path(), "wrongCrc");
    // The failure belongs to a.txt, as the wrongCrc row above shows; good.txt was finished before
    // it and is not rolled back.
    EXPECT_TRUE(test::caught<Failure>([&] { extract(archive, folder / "out"); }));
    EXPECT_EQ(test::readFile(folder / "out/good.txt"), "data\n");
}

TEST(ZipExtract, StopsBetweenEntriesKeepingWhatWasWritten)
{
    const test::TempFolder folder;
    const std::string archive = test::craftedZip(folder.path(), "plain");
    std::stop_source stop;
    const auto error = test::caught<TransferError>([&] {
        ZipArchive::extract(archive, (folder / "out").string(), stop.get_token(),
                            [&](const std::string &name) {
                                // The request is made while folder/ is being reported. That folder
                                // still ends up on disk, and the stop takes effect before
                                // folder/b.txt is written.
                                if (name == "folder/")
                                    stop.request_stop();
                            });
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::cancelled);
    EXPECT_TRUE(fs::exists(folder / "out/a.txt"));
    EXPECT_TRUE(fs::exists(folder / "out/folder"));
    EXPECT_FALSE(fs::exists(folder / "out/folder/b.txt"));

    std::stop_source stoppedFirst;
    // A token that is stopped from the start ends the call before the destination is created.
    stoppedFirst.request_stop();
    EXPECT_TRUE(test::caught<TransferError>(
        [&] { ZipArchive::extract(archive, (folder / "second").string(), stoppedFirst.get_token()); }));
    EXPECT_FALSE(fs::exists(folder / "second"));
}

TEST(ZipExtract, AnEmptyArchiveWritesNothing)
{
    const test::TempFolder folder;
    EXPECT_TRUE(extract(test::craftedZip(folder.path(), "onePlusEnd"), folder / "out").empty());
}

} // namespace
} // namespace corvane
