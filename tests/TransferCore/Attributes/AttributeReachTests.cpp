// What an attribute change reaches on a real tree, counted through the local file service against `find`,
// and the modes it computes as `chmod` leaves them on disk.

#include "LocalFS/LocalFileService.h"
#include "TransferCore/Attributes/AttributeChange.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace corvane {
namespace {

using BitChange = AttributeChange::BitChange;
using Mask = AttributeChange::Mask;
using Target = AttributeChange::Target;
using Kind = RemoteEntry::Kind;
namespace fs = std::filesystem;

void touch(const fs::path &path)
{
    std::ofstream(path) << "x";
}

// How many entries below `root` `find` lists of the kinds asked (never following links), down to `maxDepth`
// levels below it.
std::int64_t findCount(const fs::path &root, bool files, bool folders, int maxDepth)
{
    std::vector<std::string> argv{"find", root.string(), "-mindepth",
                                  "1",    "-maxdepth",   std::to_string(maxDepth)};
    if (files && folders)
        argv.insert(argv.end(), {"(", "-type", "f", "-o", "-type", "d", ")"});
    else
        argv.insert(argv.end(), {"-type", files ? "f" : "d"});
    const auto output = test::runCommand(argv);
    EXPECT_EQ(output.exitCode, 0);
    return std::count(output.standardOutput.begin(), output.standardOutput.end(), '\n');
}

Target target(const fs::path &path, Kind kind)
{
    return Target{RemoteEntry{path.filename().string(), kind, {}, {}, {}}, path.string()};
}

// A folder "docs" with files, folders, links and a pipe at several depths, a chain of 20 nested folders
// ("deep"), a file "top.txt" and a link "link" beside them.
class AttributeReachTest : public testing::Test {
protected:
    AttributeReachTest()
    {
        const fs::path docs = folder / "docs";
        fs::create_directories(docs / "a" / "b" / "empty");
        for (const char *name : {"one.txt", "a/two.txt", "a/three.txt", "a/b/four.txt"})
            touch(docs / name);
        fs::create_symlink("one.txt", docs / "a" / "to-one");
        fs::create_symlink("a", docs / "to-a");
        ::mkfifo((docs / "a" / "pipe").c_str(), 0600);

        fs::path deep = folder / "deep";
        for (int level = 0; level < 20; ++level) {
            deep /= "level" + std::to_string(level);
            fs::create_directories(deep);
            touch(deep / "file");
        }
        touch(folder / "top.txt");
        fs::create_symlink("top.txt", folder / "link");
    }

    AttributeChange change(bool recursive, bool files, bool folders) const
    {
        return AttributeChange{Mask{}, std::nullopt, recursive, files, folders};
    }

    test::TempFolder folder;
    std::shared_ptr<FileService> disk = std::make_shared<LocalFileService>();
};

struct KindsCase {
    std::string name;
    bool files;
    bool folders;
};

class AttributeReachKindsTest : public AttributeReachTest, public testing::WithParamInterface<KindsCase> {};

TEST_P(AttributeReachKindsTest, CountsWhatFindListsOfTheSameKindsAndDepth)
{
    const auto [name, files, folders] = GetParam();
    const AttributeChange recursive = change(true, files, folders);
    // The walk lists folders down to depth 16 below its root, so it finds entries 17 levels down.
    const std::int64_t docsBelow = findCount(folder / "docs", files, folders, 17);
    const std::int64_t deepBelow = findCount(folder / "deep", files, folders, 17);
    ASSERT_LT(deepBelow, findCount(folder / "deep", files, folders, 40))
        << "the chain must pass the depth limit";

    EXPECT_EQ(recursive.countReached({target(folder / "docs", Kind::directory)}, disk),
              (folders ? 1 : 0) + docsBelow);
    EXPECT_EQ(recursive.countReached({target(folder / "deep", Kind::directory)}, disk),
              (folders ? 1 : 0) + deepBelow);
    EXPECT_EQ(
        static_cast<std::int64_t>(recursive.reachedInside(disk, (folder / "docs").string()).found.size()),
        docsBelow);

    // The selected file counts by its own flag; a selected link and an entry without a path never count.
    const std::vector<Target> mixed{target(folder / "top.txt", Kind::file),
                                    target(folder / "link", Kind::symlink),
                                    Target{RemoteEntry{"flat", Kind::directory, {}, {}, {}}, std::nullopt},
                                    target(folder / "docs", Kind::directory)};
    EXPECT_EQ(recursive.countReached(mixed, disk), (files ? 1 : 0) + (folders ? 1 : 0) + docsBelow);

    // Without recursion nothing inside a folder counts, whatever the flags.
    EXPECT_EQ(change(false, files, folders).countReached(mixed, disk), (files ? 1 : 0) + (folders ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(AttributeChange, AttributeReachKindsTest,
                         testing::Values(KindsCase{"FilesAndFolders", true, true},
                                         KindsCase{"FilesOnly", true, false},
                                         KindsCase{"FoldersOnly", false, true}),
                         [](const auto &info) { return info.param.name; });

TEST_F(AttributeReachTest, AWalkStopsAtTwentyThousandEntriesOfTheKindsCounted)
{
    const fs::path many = folder / "many";
    fs::create_directory(many);
    for (int index = 0; index < 20'005; ++index)
        std::ofstream(many / std::to_string(index));
    fs::create_directory(many / "sub"); // not counted with folders off, so no help in passing the limit

    EXPECT_EQ(change(true, true, true).countReached({target(many, Kind::directory)}, disk), 20'001);
    // Only the kinds counted use up the limit: the folder inside does not, and the walk still stops.
    const auto inside = change(true, true, false).reachedInside(disk, many.string());
    EXPECT_EQ(inside.found.size(), 20'000U);
    EXPECT_EQ(inside.report.ending, TreeWalk::Ending::reachedEntryLimit);
    // Each selected folder has its own walk and its own limit.
    EXPECT_EQ(change(true, false, true)
                  .countReached({target(many, Kind::directory), target(many, Kind::directory)}, disk),
              4);
}

TEST_F(AttributeReachTest, AnUnreadableOrMissingFolderAddsNothing)
{
    EXPECT_EQ(change(true, true, true).countReached({target(folder / "gone", Kind::directory)}, disk), 1);
    const auto inside = change(true, true, true).reachedInside(disk, (folder / "gone").string());
    EXPECT_TRUE(inside.found.empty());
    EXPECT_EQ(inside.report.unreadable, 1);
}

// The modes a mask computes, handed to the file service and read back with `stat -c %a`.
struct ChmodCase {
    std::string name;
    Mask mask;
    mode_t before;
    std::string after;
};

class AttributeChmodTest : public testing::TestWithParam<ChmodCase> {};

Mask maskOf(std::vector<std::pair<BitChange Mask::*, BitChange>> changes)
{
    Mask mask;
    for (const auto &[field, bitChange] : changes)
        mask.*field = bitChange;
    return mask;
}

TEST_P(AttributeChmodTest, TheFileServiceLeavesTheComputedMode)
{
    const test::TempFolder folder;
    const fs::path file = folder / "item";
    touch(file);
    ASSERT_EQ(::chmod(file.c_str(), GetParam().before), 0);
    LocalFileService disk;
    const auto current = disk.stat(file.string(), {}).permissions;
    ASSERT_TRUE(current);
    disk.setPermissions(GetParam().mask.applyingPermissions(*current), file.string(), {});
    const auto output = test::runCommand({"stat", "-c", "%a", file.string()});
    EXPECT_EQ(output.standardOutput, GetParam().after + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    AttributeChange, AttributeChmodTest,
    testing::Values(
        ChmodCase{"GroupWriteAddedOtherReadRemoved",
                  maskOf({{&Mask::groupWrite, BitChange::add}, {&Mask::otherRead, BitChange::remove}}), 0644,
                  "660"},
        ChmodCase{"SetUserIdKept", maskOf({{&Mask::otherExecute, BitChange::remove}}), 04755, "4754"},
        ChmodCase{"StickyKeptAddingASetBit", maskOf({{&Mask::ownerRead, BitChange::add}}), 01644, "1644"},
        ChmodCase{"EveryExecuteAdded",
                  maskOf({{&Mask::ownerExecute, BitChange::add},
                          {&Mask::groupExecute, BitChange::add},
                          {&Mask::otherExecute, BitChange::add}}),
                  0600, "711"}),
    [](const auto &info) { return info.param.name; });

} // namespace
} // namespace corvane
