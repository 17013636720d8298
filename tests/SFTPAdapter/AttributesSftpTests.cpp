// Attribute changes through the SFTP file service on the test sshd: the modes a mask computes, as `stat`
// reads them on the server's disk, and the count of what a recursive change reaches, against `find`.

#include "TransferCore/Attributes/AttributeChange.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace corvane {
namespace {

using BitChange = AttributeChange::BitChange;
using Mask = AttributeChange::Mask;
using Kind = RemoteEntry::Kind;

class AttributesSftpTest : public test::SftpServerTest {
protected:
    std::string statMode(const std::string &path) const
    {
        // The trailing line feed of stat's output is kept, which is why the expected modes end in
        // "\n".
        return test::runCommand({"stat", "-c", "%a", path}).standardOutput;
    }
};

TEST_F(AttributesSftpTest, TheServerLeavesTheModesTheMaskComputes)
{
    // Bits not named here must stay as they are, the setuid and sticky bits included.
    Mask mask;
    mask.groupWrite = BitChange::add;
    mask.otherRead = BitChange::remove;
    mask.ownerExecute = BitChange::add;
    struct Row {
        const char *name;
        mode_t before;
        const char *after;
    };
    // For 0644, adding group write gives 0664, removing other read gives 0660 and adding owner
    // execute gives 0760. In the same way 04755 becomes 4771 and 01775 becomes 1771.
    for (const Row row :
         {Row{"plain", 0644, "760\n"}, Row{"setuid", 04755, "4771\n"}, Row{"sticky-dir", 01775, "1771\n"}}) {
        const std::string path = std::string(row.name) == "sticky-dir" ? folder->makeFolder(row.name)
                                                                       : folder->makeFile(row.name, "x");
        ASSERT_EQ(::chmod(path.c_str(), row.before), 0);
        // The mask describes only changes, so it is applied to the mode the server reports, not to
        // the one passed to chmod.
        const auto current = session->stat(path, {}).permissions;
        ASSERT_TRUE(current) << row.name;
        session->setPermissions(mask.applyingPermissions(*current), path, {});
        EXPECT_EQ(statMode(path), row.after) << row.name;
    }
}

TEST_F(AttributesSftpTest, ACountOnTheServerEqualsFind)
{
    const std::string root = folder->makeFolder("site");
    for (const char *sub : {"site/css", "site/img", "site/img/icons"})
        folder->makeFolder(sub);
    for (const char *file :
         {"site/index.html", "site/css/a.css", "site/img/logo.png", "site/img/icons/x.svg"})
        folder->makeFile(file, "x");
    // A link is neither "f" nor "d" to find, so the counts match only if the change leaves it out
    // too.
    std::filesystem::create_symlink("index.html", root + "/home.html");

    const auto find = [&](const std::string &type) {
        // -mindepth 1 keeps the root itself out of the result; the names contain no line feeds, so
        // lines equal entries.
        const auto output = test::runCommand({"find", root, "-mindepth", "1", "-type", type});
        return static_cast<std::int64_t>(std::ranges::count(output.standardOutput, '\n'));
    };
    const AttributeChange::Target site{RemoteEntry{"site", Kind::directory, {}, {}, {}}, root};
    // The two changes differ only in the last flag, which brings folders into the count.
    const AttributeChange filesOnly{Mask{}, std::nullopt, true, true, false};
    const AttributeChange both{Mask{}, std::nullopt, true, true, true};
    EXPECT_EQ(filesOnly.countReached({site}, session), find("f"));
    // The added 1 is the target folder itself: 1 + 4 files + 3 folders = 8.
    EXPECT_EQ(both.countReached({site}, session), 1 + find("f") + find("d"));
}

} // namespace
} // namespace corvane
