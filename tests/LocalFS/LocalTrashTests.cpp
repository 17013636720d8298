/*
 * Moves real files to the Trash and checks where they land, what their info files say and which
 * errors come back. The override of XDG_DATA_HOME puts the home Trash at data/Trash in each test's
 * temporary folder, so the fixture tests can read its files and info folders directly. The volume
 * tests run every VolumeCase twice on a private tmpfs, once through the move and once through the
 * lookup. Both compare with the same expected text, which ties the lookup's answer to what the
 * move does.
 */
#include "LocalFS/LocalFileService.h"
#include "LocalFS/LocalTrash.h"

#include "tests/LocalFS/LocalTestSupport.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

class LocalTrashTest : public ::testing::Test {
protected:
    std::string path(const std::string &relative) const { return (folder / relative).string(); }

    // "<where the item went, relative to the folder> | <Path line of its info file>", or the failure.
    std::string trash(const std::string &relative)
    {
        // The error becomes text, so one string comparison covers both success and the exact
        // failure, category and path included.
        try {
            service.moveToTrash(path(relative), {});
        } catch (const TransferError &error) {
            return "error " + test::describe(error);
        }
        return "moved";
    }

    // Must stay declared before dataHome, whose initialiser reads it. Members are destroyed in
    // reverse order, so the folder also outlives the override that points into it.
    test::TempFolder folder;
    // Points the home Trash into the test's folder for the test's duration.
    test::EnvironmentOverride dataHome{"XDG_DATA_HOME", (folder / "data").string()};
    LocalFileService service;
};

TEST_F(LocalTrashTest, AnItemOnTheHomeVolumeGoesToTheHomeTrash)
{
    fs::create_directory(folder / "docs");
    writeFile(folder / "docs" / "report 1.txt", "first");
    ASSERT_EQ(trash("docs/report 1.txt"), "moved");

    const fs::path home = folder / "data" / "Trash";
    EXPECT_EQ(readFile(home / "files" / "report 1.txt"), "first");
    EXPECT_FALSE(fs::exists(folder / "docs" / "report 1.txt"));
    const std::string info = readFile(home / "info" / "report 1.txt.trashinfo");
    // Only the info file escapes the name: the space becomes %20 there, while the item under files
    // keeps its plain space.
    const std::string escaped = path("docs/report%201.txt");
    const std::string head = "[Trash Info]\nPath=" + escaped + "\nDeletionDate=";
    ASSERT_EQ(info.substr(0, head.size()), head);
    // The date in local time, as YYYY-MM-DDThh:mm:ss.
    std::string date = info.substr(head.size());
    // Turning each digit into 9 checks the shape without knowing the time: 2031-04-05T06:07:08
    // becomes 9999-99-99T99:99:99. The newline in the expected text also shows that nothing
    // follows the date.
    for (char &c : date)
        if (c >= '0' && c <= '9')
            c = '9';
    EXPECT_EQ(date, "9999-99-99T99:99:99\n");
    // The empty part stands for the Trash folder itself, so all three folders must be open to
    // their owner alone.
    for (const char *part : {"", "files", "info"})
        EXPECT_EQ(test::modeOf(home / part), 0700u) << part;
}

TEST_F(LocalTrashTest, ANameAlreadyInTheTrashGetsANumber)
{
    // Each move takes the file away, so the same path can be written again. The contents differ to
    // show which item got which name.
    for (const char *content : {"first", "second", "third"}) {
        writeFile(folder / "same.txt", content);
        ASSERT_EQ(trash("same.txt"), "moved");
    }
    const fs::path files = folder / "data" / "Trash" / "files";
    EXPECT_EQ(readFile(files / "same.txt"), "first");
    // Numbers start at 2 and follow the whole name, extension included. The info file takes the
    // numbered name too, so the two stay paired.
    EXPECT_EQ(readFile(files / "same.txt.2"), "second");
    EXPECT_EQ(readFile(files / "same.txt.3"), "third");
    EXPECT_TRUE(fs::exists(folder / "data" / "Trash" / "info" / "same.txt.3.trashinfo"));
}

TEST_F(LocalTrashTest, ALinkIsTrashedItselfAndAMissingItemIsNotFound)
{
    writeFile(folder / "target", "kept");
    fs::create_symlink(folder / "target", folder / "link");
    ASSERT_EQ(trash("link"), "moved");
    EXPECT_TRUE(fs::is_symlink(folder / "data" / "Trash" / "files" / "link"));
    EXPECT_EQ(readFile(folder / "target"), "kept");
    EXPECT_EQ(trash("missing"), "error notFound: No such file or directory (" + path("missing") + ")");
}

// Items on another volume go to that volume's own Trash. The volume is a tmpfs mounted in a private mount
// namespace, so the machine's real volumes are never touched.
struct VolumeCase {
    // Becomes the test's name suffix, so it has to be unique and made of characters GoogleTest
    // accepts there.
    const char *name;
    // Runs on the mounted, still empty volume, before the item is made, and leaves there whatever
    // Trash the case needs.
    std::function<void(const fs::path &volume)> prepare;
    // Where the item went (relative to the volume, <uid> for the user's id), or the failure.
    const char *expected;
};

class LocalVolumeTrashTest : public ::testing::TestWithParam<VolumeCase> {};

std::string withUid(const std::string &text)
{
    return test::substituted(text, "<uid>", std::to_string(geteuid()));
}

TEST_P(LocalVolumeTrashTest, UsesTheVolumesTrashWhereItIsSafe)
{
    const VolumeCase &row = GetParam();
    test::TempFolder folder;
    test::EnvironmentOverride dataHome{"XDG_DATA_HOME", (folder / "data").string()};
    fs::create_directory(folder / "volume");
    const fs::path volume = folder / "volume";
    // The callback reports through its returned text, and the comparison happens outside it. Each
    // return has to be a std::string, because the lambda has a single deduced return type.
    const std::string result = test::runOnPrivateTmpfs(volume.string(), "size=1m", [&] {
        row.prepare(volume);
        fs::create_directory(volume / "dir");
        writeFile(volume / "dir" / "item", "content");
        try {
            LocalFileService().moveToTrash((volume / "dir" / "item").string(), {});
        } catch (const TransferError &error) {
            // A failed move must leave the item where it was, so its survival is part of the
            // expected text.
            return "error " + test::describe(error) +
                   (fs::exists(volume / "dir" / "item") ? " (item kept)" : "");
        }
        for (const char *trash : {".Trash/<uid>", ".Trash-<uid>"}) {
            const fs::path root = volume / withUid(trash);
            // The 26 characters are the header (12), the newline (1), "Path=" (5) and "dir/item"
            // (8), which cuts off the changing deletion date. Path is relative to the volume here,
            // unlike the absolute one in the home Trash. The mode prints in decimal, so 0700 reads
            // 448.
            if (fs::exists(root / "files" / "item"))
                return withUid(trash) + " " + readFile(root / "info" / "item.trashinfo").substr(0, 26) + " " +
                       std::to_string(test::modeOf(root));
        }
        return std::string("nowhere");
    });
    CORVANE_SKIP_WHEN_UNPREPARED(result);
    EXPECT_EQ(result, test::substituted(withUid(row.expected), "<volume>", volume.string()));
}

// The lookup names the Trash the move then uses (none where the move fails), and makes nothing on its way.
TEST_P(LocalVolumeTrashTest, TheLookupFindsThatTrashWithoutMakingIt)
{
    const VolumeCase &row = GetParam();
    test::TempFolder folder;
    test::EnvironmentOverride dataHome{"XDG_DATA_HOME", (folder / "data").string()};
    fs::create_directory(folder / "volume");
    const fs::path volume = folder / "volume";
    const std::string result = test::runOnPrivateTmpfs(volume.string(), "size=1m", [&] {
        row.prepare(volume);
        fs::create_directory(volume / "dir");
        // Lists every path on the volume. Equal listings before and after the lookup show that it
        // neither made nor removed anything.
        const auto tree = [&] {
            std::string listed;
            for (const auto &entry : fs::recursive_directory_iterator(volume))
                listed += entry.path().string() + "\n";
            return listed;
        };
        const std::string before = tree();
        const auto found = LocalTrash::trashFolderFor((volume / "dir").string());
        if (tree() != before)
            return std::string("the lookup made something");
        if (!found)
            return std::string("none");
        return fs::relative(*found, volume).string();
    });
    CORVANE_SKIP_WHEN_UNPREPARED(result);
    const std::string expected = withUid(row.expected);
    // Only the folder part of the row matters here: for user 1000, ".Trash-1000 [Trash Info]..."
    // is cut at the first space to ".Trash-1000". Rows that expect an error become "none".
    EXPECT_EQ(result, expected.starts_with("error") ? "none" : expected.substr(0, expected.find(' ')));
}

TEST_F(LocalTrashTest, TheLookupOnTheHomeVolumeNamesTheHomeTrashEvenBeforeItExists)
{
    fs::create_directory(folder / "docs");
    EXPECT_EQ(LocalTrash::trashFolderFor(path("docs")), (folder / "data" / "Trash").string());
    EXPECT_FALSE(fs::exists(folder / "data"));
    EXPECT_EQ(LocalTrash::trashFolderFor(path("missing")), std::nullopt);
    // A plain file in the Trash's place leaves no usable Trash, so the lookup must answer with
    // nothing instead of naming that path.
    writeFile(folder / "data" / "Trash", "a file where the Trash should be");
    EXPECT_EQ(LocalTrash::trashFolderFor(path("docs")), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, LocalVolumeTrashTest,
    ::testing::Values(
        VolumeCase{"noTrashYet", [](const fs::path &) {}, ".Trash-<uid> [Trash Info]\nPath=dir/item 448"},
        VolumeCase{"sharedStickyTrash",
                   [](const fs::path &v) {
                       // The mode is set by chmod because create_directory sets no sticky bit and
                       // its permissions are cut by the umask.
                       fs::create_directory(v / ".Trash");
                       ::chmod((v / ".Trash").c_str(), 01777);
                   },
                   ".Trash/<uid> [Trash Info]\nPath=dir/item 448"},
        VolumeCase{"sharedTrashWithoutStickyBit",
                   [](const fs::path &v) {
                       // Differs from the row before only in the sticky bit, so that bit alone
                       // decides between the shared folder and the user's own .Trash-<uid>.
                       fs::create_directory(v / ".Trash");
                       ::chmod((v / ".Trash").c_str(), 0777);
                   },
                   ".Trash-<uid> [Trash Info]\nPath=dir/item 448"},
        VolumeCase{"sharedTrashThatIsALink",
                   [](const fs::path &v) {
                       fs::create_directory(v / "elsewhere");
                       ::chmod((v / "elsewhere").c_str(), 01777);
                       // The link's target has the sticky mode that the shared row accepts, so the
                       // fallback here comes from .Trash being a link.
                       fs::create_directory_symlink(v / "elsewhere", v / ".Trash");
                   },
                   ".Trash-<uid> [Trash Info]\nPath=dir/item 448"},
        VolumeCase{"noUsableTrash",
                   [](const fs::path &v) { writeFile(v / withUid(".Trash-<uid>"), "a file, not a folder"); },
                   "error unsupportedOperation: this volume has no Trash (<volume>/dir/item) (item kept)"}),
    [](const ::testing::TestParamInfo<VolumeCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
