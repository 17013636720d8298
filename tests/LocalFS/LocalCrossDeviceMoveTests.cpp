/*
 * Moves a small tree from the test folder onto a tmpfs mounted over its "volume" subfolder, then
 * checks what arrived and what was left behind. The mount is visible only in a forked child, so a
 * step both makes the move and inspects the result there, and hands back one line of text for the
 * parent to compare. The source tree and the service are created in the parent before the fork.
 */
#include "LocalFS/LocalFileService.h"

#include "tests/LocalFS/LocalTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// rename() onto another file system copies and removes, as the platform's move does. The other file system is
// a tmpfs in a private mount namespace.
class LocalCrossDeviceMoveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder / "source" / "sub");
        writeFile(folder / "source" / "run.sh", "#!/bin/sh\n");
        ::chmod((folder / "source" / "run.sh").c_str(), 0750);
        // The second element is the modification time; its half second shows whether fractions of
        // a second survive the copy.
        const timespec times[2] = {{1600000000, 0}, {1600000000, 500000000}};
        ::utimensat(AT_FDCWD, (folder / "source" / "run.sh").c_str(), times, 0);
        writeFile(folder / "source" / "sub" / "data", std::string(3 << 20, 'd'));
        fs::create_symlink("sub/data", folder / "source" / "link");
        fs::create_directory(folder / "volume");
    }

    std::string onOtherVolume(const std::function<std::string()> &step)
    {
        return test::runOnPrivateTmpfs((folder / "volume").string(), "size=16m", step);
    }

    test::TempFolder folder;
    LocalFileService service;
};

TEST_F(LocalCrossDeviceMoveTest, CopiesTheTreeWithModesTimesAndLinksThenRemovesTheSource)
{
    const std::string result = onOtherVolume([&] {
        service.rename((folder / "source").string(), (folder / "volume" / "moved").string(), {});
        const fs::path moved = folder / "volume" / "moved";
        struct stat script {};
        ::lstat((moved / "run.sh").c_str(), &script);
        return std::to_string(fs::exists(folder / "source")) + " " + readFile(moved / "run.sh").substr(0, 9) +
               " " + std::to_string(script.st_mode & 07777) + " " + std::to_string(script.st_mtim.tv_sec) +
               "." + std::to_string(script.st_mtim.tv_nsec) + " " +
               std::to_string(fs::file_size(moved / "sub" / "data")) + " " +
               fs::read_symlink(moved / "link").string();
    });
    CORVANE_SKIP_WHEN_UNPREPARED(result);
    // The leading 0 says the source is gone, 488 is mode 0750 in decimal (7 * 64 + 5 * 8), and
    // 3145728 is 3 << 20, the size of the data file.
    EXPECT_EQ(result, "0 #!/bin/sh 488 1600000000.500000000 3145728 sub/data");
}

TEST_F(LocalCrossDeviceMoveTest, NeverReplacesWhatIsAtTheTarget)
{
    const std::string source = (folder / "source").string();
    const std::string result = onOtherVolume([&] {
        fs::create_directory(folder / "volume" / "taken");
        writeFile(folder / "volume" / "taken" / "mine", "mine");
        try {
            service.rename(source, (folder / "volume" / "taken").string(), {});
            return std::string("moved");
        } catch (const TransferError &error) {
            return test::describe(error) + " " + readFile(folder / "volume" / "taken" / "mine");
        }
    });
    CORVANE_SKIP_WHEN_UNPREPARED(result);
    // The message names the source rather than the occupied target, and the trailing "mine" shows
    // that the file already there kept its content.
    EXPECT_EQ(result, "localFilesystem: File exists (" + source + ") mine");
    // The source lies outside the tmpfs, so the parent sees whatever the child did to it.
    EXPECT_EQ(readFile(folder / "source" / "run.sh"), "#!/bin/sh\n");
}

} // namespace
} // namespace corvane
