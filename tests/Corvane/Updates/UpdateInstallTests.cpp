/*
 * Installs an update archive over a small program folder made of shell scripts, then starts the
 * result. The path is staging the archive beside the program, swapping the two folders, and
 * relaunching in a child process. What ran is read back from a file the script writes. Archives
 * that are crafted to escape, or that lack the program, must leave the installed folder as it was.
 */
#include "Corvane/Updates/UpdateInstall.h"
#include "tests/Corvane/Updates/UpdateFeedFixture.h"
#include "tests/support/CaughtError.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {
namespace {

// A program folder with a program that writes its version and arguments to a file, and the archive of a
// newer one.
class UpdateInstall : public testing::Test {
protected:
    UpdateInstall()
    {
        writeProgram(programFolder, "1.0");
        const auto next = folder / "next";
        writeProgram(next, "2.0");
        test::writeTestFile(next / "lib.txt", "library\n");
        // Packing "." from inside the folder puts the program at the top of the archive, without a
        // leading "next" folder.
        const auto made = test::runCommand({"bsdtar", "-czf", archive.string(), "-C", next.string(), "."});
        EXPECT_EQ(made.exitCode, 0);
    }

    void writeProgram(const std::filesystem::path &where, const std::string &version)
    {
        std::filesystem::create_directories(where);
        // Version 2.0 run with "--new-window /tmp" leaves the line "2.0 --new-window /tmp" in
        // ran.txt.
        test::writeTestFile(where / "corvane", "#!/bin/sh\necho \"" + version + " $*\" > '" +
                                                   (folder / "ran.txt").string() + "'\n");
        ::chmod((where / "corvane").c_str(), 0755);
    }

    test::TempFolder folder;
    // One level down, so that what is staged beside it still falls inside the temporary folder.
    std::filesystem::path programFolder = folder / "programs" / "Corvane";
    std::filesystem::path archive = folder / "update.tar.gz";
};

TEST_F(UpdateInstall, SwapsTheFoldersAndTheRelaunchedProgramIsTheNewOne)
{
    const auto staged = stageUpdate(archive, programFolder, "corvane", {});
    EXPECT_EQ(staged.parent_path(), programFolder.parent_path());
    swapProgramFolders(programFolder, staged);
    // Just the new version has lib.txt. The paths stay and the contents trade places, so `staged`
    // now holds the old program.
    EXPECT_EQ(test::readTestFile(programFolder / "lib.txt"), "library\n");
    EXPECT_TRUE(std::filesystem::exists(staged / "corvane")) << "the old program stays beside it";

    // The relaunch replaces the process: a child of the test does it.
    const std::vector<std::string> arguments{"corvane", "--new-window", "/tmp"};
    const pid_t child = ::fork();
    if (child == 0) {
        // Does not return when it succeeds. Otherwise the child must exit at once, or it would
        // carry on running the tests as a second process.
        relaunchProgram(programFolder / "corvane", arguments);
        ::_exit(127);
    }
    int status = 0;
    // Waiting first makes sure the script has finished writing ran.txt before it is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(test::readTestFile(folder / "ran.txt"), "2.0 --new-window /tmp\n");
}

TEST_F(UpdateInstall, ArchivesThatReachOutsideOrLackTheProgramAreRefused)
{
    for (const auto *name : {"traversal", "absolute", "symlink-escape"}) {
        const auto crafted = folder / (std::string(name) + ".tar");
        ASSERT_EQ(test::runCommand({"/usr/bin/python3", test::fixturePath("archives/craft-tar.py").string(),
                                    name, crafted.string()})
                      .exitCode,
                  0);
        EXPECT_TRUE(test::caught<UpdateFetchError>([&] {
            stageUpdate(crafted, programFolder, "corvane", {});
        })) << name;
        // A refused archive must not leave a half-filled staging folder behind.
        EXPECT_FALSE(std::filesystem::exists(stagingFolder(programFolder))) << name;
        EXPECT_FALSE(std::filesystem::exists(folder / "programs" / "escaped.txt")) << name;
    }
    // The archive itself is sound here, but has no program of the requested name.
    EXPECT_TRUE(
        test::caught<UpdateFetchError>([&] { stageUpdate(archive, programFolder, "other-name", {}); }));
    EXPECT_EQ(test::readTestFile(programFolder / "corvane").find("2.0"), std::string::npos)
        << "the program's folder is untouched";
}

} // namespace
} // namespace corvane
