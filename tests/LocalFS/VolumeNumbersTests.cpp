/*
 * Pins how a path is judged to lie on the same file system as a root folder: the number is taken
 * once from the temporary folder, then a subfolder, a symbolic link, /proc and an absent path are
 * held against it.
 */
#include "LocalFS/VolumeNumbers.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane {
namespace {

TEST(VolumeNumbersTest, AFolderInsideTheSameVolumeStaysAndOtherFileSystemsDoNot)
{
    test::TempFolder temp;
    std::filesystem::create_directory(temp / "inner");
    std::filesystem::create_symlink("/proc", temp / "toProc");
    const std::string root = temp.path().string() + "/";

    const auto volume = VolumeNumbers::localVolumeNumber(temp.path().string());
    // Stops the test here when there is no number, because the checks below dereference it.
    ASSERT_TRUE(volume.has_value()) << "the temporary folder is on a local file system";
    EXPECT_EQ(VolumeNumbers::fileSystemNumber((temp / "inner").string()), volume);
    EXPECT_TRUE(VolumeNumbers::staysOnVolume((temp / "inner").string(), root, *volume));
    // A link is judged by itself, not by the file system it points into.
    EXPECT_TRUE(VolumeNumbers::staysOnVolume((temp / "toProc").string(), root, *volume));
    EXPECT_FALSE(VolumeNumbers::staysOnVolume("/proc", root, *volume));
    // A path that does not exist is off the volume and has no number; neither case throws.
    EXPECT_FALSE(VolumeNumbers::staysOnVolume((temp / "missing").string(), root, *volume));
    EXPECT_FALSE(VolumeNumbers::fileSystemNumber((temp / "missing").string()).has_value());
    EXPECT_FALSE(VolumeNumbers::localVolumeNumber((temp / "missing").string()).has_value());
}

} // namespace
} // namespace corvane
