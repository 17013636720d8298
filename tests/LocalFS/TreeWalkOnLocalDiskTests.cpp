/*
 * Runs TreeWalk over a real tree on disk and takes the system's find as the reference for what it
 * must report. The fixture builds the tree, walk() collects it through LocalFileService, and
 * find() and lines() turn the tool's output into lists to compare. The tests cover every depth
 * limit the tree can tell apart, a folder another user may not enter and a name that is not UTF-8.
 */
#include "LocalFS/LocalFileService.h"
#include "TransferCore/TreeWalk.h"

#include "tests/LocalFS/LocalTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

// A final newline adds no empty entry and empty text gives an empty list, so the size equals the
// number of paths found.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// A tree five folders deep with hidden entries, an empty folder, a link to a folder (never followed) and a
// folder that only its owner may enter.
class TreeWalkOnLocalDiskTest : public ::testing::Test {
protected:
    // The temporary folder is opened to others first, so that the walk as another user can reach
    // the tree and is refused only at the closed folder.
    void SetUp() override
    {
        ::chmod(folder.path().c_str(), 0755);
        fs::create_directories(root() / "a" / "b" / "c" / "d" / "e");
        fs::create_directories(root() / "empty");
        fs::create_directories(root() / "with spaces" / ".hidden folder");
        fs::create_directories(root() / "closed");
        for (const char *file : {"top.txt", ".hidden", "a/a1", "a/a2", "a/b/b1", "a/b/c/c1", "a/b/c/d/d1",
                                 "a/b/c/d/e/e1", "with spaces/.hidden folder/x", "closed/secret"})
            writeFile(root() / file, "x");
        // If the walk followed this link, the entries of "a" would be reported a second time.
        fs::create_directory_symlink(root() / "a", root() / "link-to-a");
        ::chmod((root() / "closed").c_str(), 0700);
    }

    fs::path root() const { return folder / "tree"; }

    std::string find(const std::string &arguments) const
    {
        return test::shellOutput("find '" + root().string() + "' " + arguments + " 2>/dev/null");
    }

    TreeWalk::Collected walk(std::int64_t maxDepth) const
    {
        // The callback accepts every entry, so the collected list can be compared with find's in
        // full.
        return TreeWalk(std::make_shared<LocalFileService>(), {maxDepth, 1000000})
            .collect(root().string(), [](const TreeWalk::Found &) { return true; });
    }

    test::TempFolder folder;
};

TEST_F(TreeWalkOnLocalDiskTest, CountsEqualFindAtEveryDepth)
{
    // A limit of d reads folders down to depth d and so reports entries down to d + 1. Limit 0
    // reads only the root and lists its direct entries, which is find's -maxdepth 1. The deepest
    // folder, e, lies at depth 5, so limits 5 and 6 complete the walk.
    for (std::int64_t depth = 0; depth <= 6; ++depth) {
        SCOPED_TRACE("maxDepth " + std::to_string(depth));
        const TreeWalk::Collected collected = walk(depth);
        const std::string entryDepth = std::to_string(depth + 1);

        std::vector<std::string> expected =
            lines(find("-mindepth 1 -maxdepth " + entryDepth + " -printf '%P\\n'"));
        std::vector<std::string> reported;
        for (const TreeWalk::Found &found : collected.found)
            reported.push_back(found.relativePath);
        // find lists in another order, so both sides are sorted. The unsorted list is kept for the
        // order check below.
        std::vector<std::string> sorted = reported;
        std::ranges::sort(sorted);
        std::ranges::sort(expected);
        EXPECT_EQ(sorted, expected);

        const auto folders =
            static_cast<std::int64_t>(lines(find("-maxdepth " + std::to_string(depth) + " -type d")).size());
        EXPECT_EQ(collected.report.directoriesRead, folders);
        EXPECT_EQ(collected.report.unreadable, 0);
        // The limit counts as reached only if it left a folder unread. At limit 4 folder e remains
        // one level below, while at limit 5 only files do.
        const bool folderBeyond =
            !find("-mindepth " + entryDepth + " -maxdepth " + entryDepth + " -type d").empty();
        EXPECT_EQ(collected.report.ending,
                  folderBeyond ? TreeWalk::Ending::reachedDepthLimit : TreeWalk::Ending::completed);

        // Pre-order: every entry comes after the folder that holds it.
        std::set<std::string> seen;
        for (const std::string &path : reported) {
            const auto slash = path.rfind('/');
            if (slash != std::string::npos) {
                EXPECT_TRUE(seen.contains(path.substr(0, slash))) << path;
            }
            seen.insert(path);
        }
    }
}

// The walk as another user cannot enter the closed folder; find under setpriv sees the same tree.
TEST_F(TreeWalkOnLocalDiskTest, AFolderOthersCannotEnterIsUnreadable)
{
    // Changing to another user needs root.
    CORVANE_REQUIRE_ROOT();
    const std::string result = test::runAsOtherUser([&] {
        const TreeWalk::Collected collected = walk(100);
        return std::to_string(collected.found.size()) + " entries, " +
               std::to_string(collected.report.directoriesRead) + " read, " +
               std::to_string(collected.report.unreadable) + " unreadable";
    });
    // find runs as the same kind of unprivileged user, so it lists the closed folder but not the
    // file in it: 19 of the 20 entries.
    const std::size_t findCount =
        lines(test::shellOutput("setpriv --reuid=65534 --regid=65534 --clear-groups find '" +
                                root().string() + "' -mindepth 1 2>/dev/null"))
            .size();
    // This find runs as root and counts all ten folders, the root included. Taking away the closed
    // one leaves the 9 that the walk must have read.
    const std::size_t findFolders = lines(find("-type d")).size();
    EXPECT_EQ(result, std::to_string(findCount) + " entries, " + std::to_string(findFolders - 1) +
                          " read, 1 unreadable");
}

// A folder holding a name that is not UTF-8 would list incompletely, so the walk counts it unreadable whole.
TEST_F(TreeWalkOnLocalDiskTest, AFolderWithANameThatIsNotUtf8IsUnreadable)
{
    // The byte 0xff never occurs in UTF-8.
    writeFile(root() / "a" / std::string("bad-\xff"), "x");
    const TreeWalk::Collected collected = walk(100);
    EXPECT_EQ(collected.report.unreadable, 1);
    // The valid names beside the bad one, such as a1 and b, must be missing too, and with them
    // everything below b.
    EXPECT_TRUE(std::ranges::none_of(
        collected.found, [](const TreeWalk::Found &found) { return found.relativePath.starts_with("a/"); }));
}

} // namespace
} // namespace corvane
