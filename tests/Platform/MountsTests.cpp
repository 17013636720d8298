/*
 * Feeds lines in the format of Linux's mountinfo table to the parser and checks the fields it
 * reads and whether the mount counts as a volume. Each parameterized row passes one line through
 * parseMountInfo and hands the result to isVolume. Separate tests cover tables of several lines,
 * the naming of volumes and the decoding of octal escapes.
 */
#include "Platform/Mounts.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// One table line and what must come of it. `readOnly` is expected when either the mount's own
// options or the superblock options at the line's end hold the word ro.
struct LineRow {
    const char *name;
    const char *line;
    const char *mountPoint;
    const char *type;
    bool readOnly;
    bool isVolume;
};

class MountLineTest : public testing::TestWithParam<LineRow> {};

TEST_P(MountLineTest, ReadsTheFieldsAndJudgesWhetherItIsAVolume)
{
    const auto lines = Mounts::parseMountInfo(GetParam().line);
    // Stops the test on any other count, since the checks below read the first element.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].mountPoint, GetParam().mountPoint);
    EXPECT_EQ(lines[0].fileSystemType, GetParam().type);
    EXPECT_EQ(lines[0].isReadOnly, GetParam().readOnly);
    EXPECT_EQ(Mounts::isVolume(lines[0]), GetParam().isVolume);
}

// The type alone does not decide: an overlay counts at / but not at /var/lib/x, and a tmpfs counts
// under /mnt and /run/media but not at /mntx, which merely begins with the same letters. Options
// are compared as whole words, so errors=remount-ro does not make a mount read-only. The doubled
// backslashes reach the parser as \040 and \011, which stand for a space and a tab.
INSTANTIATE_TEST_SUITE_P(
    Lines, MountLineTest,
    testing::Values(
        LineRow{"root", "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard", "/", "ext4", false, true},
        LineRow{"overlayRootIsAVolume", "30 1 0:50 / / rw - overlay overlay rw,lowerdir=/l", "/", "overlay",
                false, true},
        LineRow{"overlayElsewhereIsNot", "31 30 0:51 / /var/lib/x rw - overlay overlay rw", "/var/lib/x",
                "overlay", false, false},
        LineRow{"optionalFields",
                "36 35 98:0 /d /media/ana/STICK rw,noatime master:1 shared:7 - vfat /dev/sdb1 rw",
                "/media/ana/STICK", "vfat", false, true},
        LineRow{"octalEscapes", "40 27 8:17 / /media/My\\040Disk\\011x rw - ext4 /dev/sdb1 rw",
                "/media/My Disk\tx", "ext4", false, true},
        LineRow{"readOnlyMount", "41 27 7:0 / /media/cd ro,relatime - iso9660 /dev/sr0 ro", "/media/cd",
                "iso9660", true, true},
        LineRow{"readOnlySuperblock", "42 27 8:1 / /data rw - ext4 /dev/sda1 ro,errors=remount-ro", "/data",
                "ext4", true, true},
        LineRow{"roPrefixIsNotReadOnly", "43 27 8:2 / /srv rw,relatime - ext4 /dev/sda2 rw,errors=remount-ro",
                "/srv", "ext4", false, true},
        LineRow{"proc", "21 27 0:20 / /proc rw - proc proc rw", "/proc", "proc", false, false},
        LineRow{"runtimeTmpfs", "25 23 0:23 / /run/user/0 rw - tmpfs tmpfs rw", "/run/user/0", "tmpfs", false,
                false},
        LineRow{"tmpfsUnderMnt", "50 27 0:60 / /mnt/scratch rw - tmpfs scratch rw", "/mnt/scratch", "tmpfs",
                false, true},
        LineRow{"tmpfsUnderRunMedia", "51 27 0:61 / /run/media/ana/RAM rw - tmpfs x rw", "/run/media/ana/RAM",
                "tmpfs", false, true},
        LineRow{"tmpfsBesideMntIsNot", "52 27 0:62 / /mntx rw - tmpfs x rw", "/mntx", "tmpfs", false, false},
        LineRow{"cgroup", "32 31 0:29 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu", "/sys/fs/cgroup/cpu",
                "cgroup", false, false},
        LineRow{"networkShare", "60 27 0:70 / /home/ana/share rw - nfs4 host:/x rw", "/home/ana/share",
                "nfs4", false, true}),
    [](const testing::TestParamInfo<LineRow> &info) { return info.param.name; });

TEST(MountsTest, KeepsTheTablesOrderAndLeavesOutMalformedLines)
{
    // The second line has no fields to read and the third lacks the lone dash that comes before
    // the file system type. Both are skipped without ending the parse, and /b stays ahead of /a in
    // the input, so the result is not sorted by name.
    const auto lines = Mounts::parseMountInfo("27 1 254:0 / / rw - ext4 /dev/vda rw\n"
                                              "garbage\n"
                                              "28 27 8:1 / /b rw shared:1\n"
                                              "29 27 8:2 / /a rw - ext4 /dev/sdb rw\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].mountPoint, "/");
    EXPECT_EQ(lines[1].mountPoint, "/a");
}

TEST(MountsTest, NamesAVolumeByItsLastComponent)
{
    EXPECT_EQ(Mounts::lastComponent("/"), "/");
    EXPECT_EQ(Mounts::lastComponent("/media/ana/STICK"), "STICK");
    // A trailing slash does not make the name empty; the root alone keeps its slash as its name.
    EXPECT_EQ(Mounts::lastComponent("/mnt/x/"), "x");
    // \134 is the octal code of a backslash and becomes one. \0 lacks the three digits of an
    // escape and stays as it is.
    EXPECT_EQ(Mounts::decodeMountText("a\\134b\\0"), "a\\b\\0");
}

} // namespace
} // namespace corvane
