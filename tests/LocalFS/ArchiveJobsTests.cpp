// Packing, unpacking and delivering into a folder, checked with the standard tools (Info-ZIP's `unzip`,
// bsdtar) and on a second file system (/dev/shm) for the working folders.

#include "LocalFS/ArchiveJobs.h"
#include "LocalFS/LocalFileService.h"
#include "TransferCore/Archives/ZipArchive.h"

#include "tests/LocalFS/LocalTestSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>
#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// A private temporary folder for the working folders, so that the test sees every one it leaves.
class ArchiveJobsTest : public ::testing::Test {
protected:
    // TMPDIR already names the tmp folder when the fixture is built, but the folder itself exists
    // only from here on. The to folder is where deliveries go.
    void SetUp() override
    {
        fs::create_directories(folder / "tmp");
        fs::create_directories(folder / "to");
    }

    // Leaves the three optional fields unset, so packing is tested with a name and a kind alone.
    static RemoteEntry entry(std::string name, RemoteEntry::Kind kind)
    {
        return RemoteEntry{std::move(name), kind, std::nullopt, std::nullopt, std::nullopt};
    }
    static RemoteEntry file(std::string name) { return entry(std::move(name), RemoteEntry::Kind::file); }
    static RemoteEntry directory(std::string name)
    {
        return entry(std::move(name), RemoteEntry::Kind::directory);
    }
    static RemoteEntry symlink(std::string name)
    {
        return entry(std::move(name), RemoteEntry::Kind::symlink);
    }
    // Only pairs a path below from with its entry. The test has to create the file, folder or link
    // there itself.
    ArchiveJobs::PackSource source(const RemoteEntry &entry) const
    {
        return {(folder / "from" / entry.name).string(), entry};
    }
    // Names whatever lies in the private TMPDIR. An empty result after a failure shows that the
    // job removed its own working folder.
    std::vector<std::string> workingFolders() const
    {
        std::vector<std::string> names;
        for (const auto &item : fs::directory_iterator(folder / "tmp"))
            names.push_back(item.path().filename().string());
        return names;
    }
    // Turns the outcome into text, so one comparison covers both the refusal and its wording; an
    // unexpected success shows up as "packed". Exceptions of other types pass through and fail the
    // test.
    static std::string packFailure(const std::vector<ArchiveJobs::PackSource> &sources)
    {
        try {
            ArchiveJobs::pack(sources, "out.zip", {});
        } catch (const ArchiveJobs::Failure &failure) {
            return failure.description();
        }
        return "packed";
    }

    // The order matters: the override takes its value from this folder's path, so the folder has
    // to be built first. Destruction runs the other way round, ending the override before the
    // folder goes.
    test::TempFolder folder;
    test::EnvironmentOverride temporary{"TMPDIR", (folder / "tmp").string()};
    LocalFileService local;
};

TEST_F(ArchiveJobsTest, PacksFilesAndFoldersInAPrivateWorkingFolderThatUnzipAccepts)
{
    writeFile((folder / "from" / "a.txt").string(), "alpha");
    fs::create_directories(folder / "from" / "Photos" / "2026" / "empty");
    writeFile(folder / "from" / "Photos" / "one.jpg", "one");
    writeFile(folder / "from" / "Photos" / "2026" / "two.jpg", "two");
    // A link and the empty folder above are offered for packing too. Neither appears in the names
    // expected below, which hold regular files only.
    fs::create_symlink("a.txt", folder / "from" / "link");

    const ArchiveJobs::Made made = ArchiveJobs::pack(
        {source(file("a.txt")), source(directory("Photos")), source(symlink("link"))}, "Bundle.zip", {});
    ASSERT_EQ(made.items.size(), 1u);
    EXPECT_EQ(made.items.front(), made.folder + "/Bundle.zip");
    EXPECT_EQ(fs::path(made.folder).parent_path(), folder / "tmp");
    EXPECT_TRUE(fs::path(made.folder).filename().string().starts_with("corvane-pack-"));
    EXPECT_EQ(test::modeOf(made.folder), 0700u);

    EXPECT_EQ(test::runCommand({"unzip", "-tq", made.items.front()}).exitCode, 0);
    std::vector<std::string> names;
    std::string listing = test::runCommand({"unzip", "-Z1", made.items.front()}).standardOutput;
    // Cuts the listing at each line feed and moves start just past it. Text after the last line
    // feed would be dropped, but unzip ends each name with one.
    for (std::size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1)
        names.push_back(listing.substr(start, end - start));
    // Sorting frees the check from the order of entries in the archive. Capitals sort before small
    // letters, so Photos comes ahead of a.txt.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Photos/2026/two.jpg", "Photos/one.jpg", "a.txt"}));
}

TEST_F(ArchiveJobsTest, RefusesToPackNothingOrAFolderWalkedOnlyInPartAndLeavesNoWorkingFolder)
{
    fs::create_directories(folder / "from" / "Empty" / "inner");
    fs::create_symlink("Empty", folder / "from" / "link");
    // Empty holds just another folder, and the link is not followed or counted as a file, so
    // nothing is left to pack.
    EXPECT_EQ(packFailure({source(directory("Empty")), source(symlink("link"))}),
              "There are no files to pack — a folder with nothing in it makes an empty archive.");

    // Seventeen levels below the folder: one more than the walk goes.
    fs::path deep = folder / "from" / "Deep";
    for (int level = 0; level < 17; ++level)
        deep /= "level";
    fs::create_directories(deep);
    writeFile(deep / "bottom.txt", "b");
    writeFile(folder / "from" / "a.txt", "alpha");
    // The readable a.txt does not rescue the job: one folder walked in part refuses the whole pack
    // instead of leaving bottom.txt out silently.
    EXPECT_EQ(packFailure({source(file("a.txt")), source(directory("Deep"))}),
              "Deep could not be read all the way through, so it was not packed.");
    EXPECT_TRUE(workingFolders().empty());
}

TEST_F(ArchiveJobsTest, UnpacksZipAndTarIntoAWorkingFolderAndReturnsTheTopLevelItems)
{
    writeFile(folder / "tree" / "top.txt", "top");
    writeFile(folder / "tree" / "Docs" / "inner.txt", "inner");
    // Both tools run inside tree and archive the dot, so the top-level items are Docs and top.txt
    // and not tree itself.
    test::runCommand(
        {"sh", "-c",
         "cd '" + (folder / "tree").string() + "' && zip -qr ../a.zip . && bsdtar -czf ../a.tar.gz ."});
    for (const auto &[archive, kind] : {std::pair{"a.zip", ArchiveJobs::ArchiveKind::zip},
                                        std::pair{"a.tar.gz", ArchiveJobs::ArchiveKind::external}}) {
        SCOPED_TRACE(archive);
        const ArchiveJobs::Made made = ArchiveJobs::unpack((folder / archive).string(), kind, {});
        std::vector<std::string> items = made.items;
        std::ranges::sort(items);
        EXPECT_EQ(items, (std::vector<std::string>{made.folder + "/Docs", made.folder + "/top.txt"}));
        EXPECT_TRUE(fs::path(made.folder).filename().string().starts_with("corvane-unpack-"));
        EXPECT_EQ(readFile(fs::path(made.folder) / "Docs" / "inner.txt"), "inner");
        // A successful unpack leaves its folder to the caller. Without this removal the check for
        // an empty tmp at the end would fail.
        ArchiveJobs::removeWorkingFolder(made.folder);
    }

    // When unpacking throws, the caller never learns the folder's name, so unpack has to clean up
    // by itself.
    writeFile(folder / "broken.zip", "not an archive at all");
    EXPECT_THROW(ArchiveJobs::unpack((folder / "broken.zip").string(), ArchiveJobs::ArchiveKind::zip, {}),
                 std::exception);
    EXPECT_TRUE(workingFolders().empty());
}

// Delivery moves what is free, leaves taken names alone (file or folder, whatever their case of kind), and
// removes the working folder with what was left in it.
TEST_F(ArchiveJobsTest, DeliveryNeverReplacesAndRemovesTheWorkingFolderAfterwards)
{
    const std::string working = ArchiveJobs::makeWorkingFolder("corvane-unpack-");
    writeFile(fs::path(working) / "new.txt", "new");
    writeFile(fs::path(working) / "taken.txt", "made");
    writeFile(fs::path(working) / "Folder" / "inside.txt", "made");
    writeFile(folder / "to" / "taken.txt", "kept");
    writeFile(folder / "to" / "Folder" / "old.txt", "kept");

    // Of the three items only new.txt has a free name. The other two come back in taken, in the
    // order they were passed, and a taken name is not counted as a failure.
    const ArchiveJobs::Delivery delivery =
        ArchiveJobs::deliver(working, {working + "/new.txt", working + "/taken.txt", working + "/Folder"},
                             (folder / "to").string(), local, {});
    EXPECT_EQ(delivery.taken, (std::vector<std::string>{"taken.txt", "Folder"}));
    EXPECT_TRUE(delivery.failures.empty());
    EXPECT_EQ(readFile(folder / "to" / "new.txt"), "new");
    EXPECT_EQ(readFile(folder / "to" / "taken.txt"), "kept");
    // An existing folder is not merged into: the made Folder stays out as a whole, even though
    // inside.txt would clash with nothing.
    EXPECT_FALSE(fs::exists(folder / "to" / "Folder" / "inside.txt"));
    EXPECT_FALSE(fs::exists(working));
}

// The temporary folder is often a tmpfs: working folders there reach a folder on the disk whole.
TEST_F(ArchiveJobsTest, DeliversAcrossFileSystemsFromATemporaryFolderInDevShm)
{
    struct stat shm {
    }, here{};
    // Equal device numbers mean one file system, where a plain rename would do and the test would
    // prove nothing. A failed stat skips it as well.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(folder.path().c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev)
        GTEST_SKIP() << "/dev/shm is no other file system here";
    // mkdtemp writes the chosen name over the six X characters in place, so it needs a writable
    // string; afterwards pattern holds the real path.
    std::string pattern = "/dev/shm/corvane-archive-jobs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Covers the fixture's own TMPDIR until this test ends, so the unpack below makes its working
    // folder in shared memory.
    const test::EnvironmentOverride onShm("TMPDIR", pattern);

    // 3 << 20 is 3,145,728 bytes, enough to show that a nested file's contents arrive complete and
    // not just its name.
    writeFile(folder / "tree" / "Docs" / "big.bin", std::string(3 << 20, 'x'));
    writeFile(folder / "tree" / "top.txt", "top");
    test::runCommand({"sh", "-c", "cd '" + (folder / "tree").string() + "' && zip -qr ../a.zip ."});
    const ArchiveJobs::Made made =
        ArchiveJobs::unpack((folder / "a.zip").string(), ArchiveJobs::ArchiveKind::zip, {});
    EXPECT_TRUE(made.folder.starts_with(pattern + "/corvane-unpack-"));
    // A rename cannot cross file systems, so the contents must be copied over here and the working
    // folder removed afterwards.
    const ArchiveJobs::Delivery delivery =
        ArchiveJobs::deliver(made.folder, made.items, (folder / "to").string(), local, {});
    EXPECT_TRUE(delivery.taken.empty());
    EXPECT_TRUE(delivery.failures.empty());
    EXPECT_EQ(readFile(folder / "to" / "Docs" / "big.bin"), std::string(3 << 20, 'x'));
    EXPECT_EQ(readFile(folder / "to" / "top.txt"), "top");
    EXPECT_FALSE(fs::exists(made.folder));
    // This folder lies outside the fixture's temporary folder, so nothing else in the test removes
    // it.
    fs::remove_all(pattern);
}

// Testing reads an archive through: ZIP archives from Info-ZIP and tar.gz from bsdtar pass with their entry
// counts; a changed byte in a ZIP entry fails with the reader's own text. No working folder stays behind.
TEST_F(ArchiveJobsTest, TestsArchivesOfTheStandardToolsAndLeavesNoWorkingFolder)
{
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        writeFile(folder / "tree" / name, std::string(name) + " holds some text to store");
    const std::string zip = (folder / "Pack.ZIP").string();
    const std::string tar = (folder / "pack.tar.gz").string();
    // The option -0 stores entries uncompressed, which keeps their text findable in the archive's
    // bytes for the damage done below. The tar takes only two of the three files, so the two
    // counts differ.
    ASSERT_EQ(test::runCommand({"sh", "-c",
                                "cd '" + (folder / "tree").string() + "' && zip -q -0 '" + zip +
                                    "' a.txt b.txt c.txt && bsdtar -czf '" + tar + "' a.txt b.txt"})
                  .exitCode,
              0);
    EXPECT_EQ(ArchiveJobs::test(zip, ArchiveJobs::ArchiveKind::zip, {}), 3);
    EXPECT_EQ(ArchiveJobs::test(tar, ArchiveJobs::ArchiveKind::external, {}), 2);
    EXPECT_TRUE(workingFolders().empty());

    // One byte of b.txt's stored text changed: its CRC no longer matches.
    std::string bytes = test::readFile(zip);
    // Searching for the name together with the next word finds the stored text and not the entry's
    // name in a header.
    const std::size_t at = bytes.find("b.txt holds");
    ASSERT_NE(at, std::string::npos);
    // In "b.txt holds" the h is at offset 6. Swapping one letter for another keeps every length
    // and offset in the archive valid, so only the checksum can give the damage away.
    bytes[at + 6] = 'H';
    writeFile(zip, bytes);
    std::string readerText;
    try {
        // Extracting the same damaged file directly yields the reader's message, which testing the
        // archive must then pass on unchanged.
        ZipArchive::extract(zip, (folder / "to").string(), {});
    } catch (const std::exception &failure) {
        readerText = failure.what();
    }
    // Had the extraction passed, the text would be empty and the comparison below would mean
    // nothing.
    ASSERT_FALSE(readerText.empty());
    try {
        ArchiveJobs::test(zip, ArchiveJobs::ArchiveKind::zip, {});
        ADD_FAILURE() << "the damaged archive passed";
    } catch (const std::exception &failure) {
        EXPECT_EQ(std::string(failure.what()), readerText);
    }
    EXPECT_TRUE(workingFolders().empty());
}

// An empty kind means that the name is not taken for an archive.
struct KindCase {
    const char *name;
    const char *path;
    std::optional<ArchiveJobs::ArchiveKind> kind;
};

class ArchiveKindTest : public testing::TestWithParam<KindCase> {};

TEST_P(ArchiveKindTest, ReadsTheKindFromTheName)
{
    // Takes what follows the last slash: for "/f/pack.7z" the slash is at 2, so the name starts at
    // 3. Without a slash, npos + 1 wraps to 0 and the whole path is used.
    const std::string path = GetParam().path;
    EXPECT_EQ(ArchiveJobs::kindOf(path, path.substr(path.rfind('/') + 1)), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    ArchiveJobs, ArchiveKindTest,
    testing::Values(KindCase{"zipInCapitals", "/f/Archive.ZIP", ArchiveJobs::ArchiveKind::zip},
                    KindCase{"tarGz", "/f/pack.tar.gz", ArchiveJobs::ArchiveKind::external},
                    KindCase{"sevenZip", "/f/pack.7z", ArchiveJobs::ArchiveKind::external},
                    KindCase{"picture", "/f/photo.jpg", std::nullopt},
                    KindCase{"zipWithoutADot", "/f/zip", std::nullopt}),
    [](const testing::TestParamInfo<KindCase> &info) { return info.param.name; });

} // namespace
} // namespace corvane
