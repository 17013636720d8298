// Carrying out a batch rename on the local disk, through a service that records every rename and can make
// the existence question fail for chosen names: the two phases through one token, the check before each
// final rename, the move back, and what the run reports.

#include "TransferCore/Rename/RenameRun.h"

#include "TransferCore/TransferError.h"
#include "tests/support/LocalDiskPassThrough.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The local disk, recording renames as (from name, to name) and failing `stat` of chosen names with
// permissionDenied, as a server that may not look there would.
class RecordingDisk final : public test::LocalDiskPassThrough {
public:
    RemoteEntry stat(const std::string &path, std::stop_token stop) override
    {
        if (uncheckable.contains(fs::path(path).filename().string()))
            throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt,
                                "may not look at " + path);
        return disk_.stat(path, stop);
    }
    void rename(const std::string &from, const std::string &to, std::stop_token stop) override
    {
        renames.emplace_back(fs::path(from).filename().string(), fs::path(to).filename().string());
        disk_.rename(from, to, stop);
    }

    std::set<std::string> uncheckable;
    Pairs renames;
};

// Each file holds its own name, so where it went shows in the folder afterwards.
std::map<std::string, std::string> folderContents(const fs::path &folder)
{
    std::map<std::string, std::string> contents;
    for (const auto &item : fs::directory_iterator(folder)) {
        std::ifstream in(item.path(), std::ios::binary);
        contents[item.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return contents;
}

struct RunCase {
    const char *name;
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> renames; // old name, new name
    std::set<std::string> uncheckable;
    std::vector<std::string> failures;
    Pairs completed;
    std::map<std::string, std::string> after; // name -> the name it held before
    bool twoPhase;
};

class RenameRunTest : public testing::TestWithParam<RunCase> {};

TEST_P(RenameRunTest, RenamesWithoutReplacingAnything)
{
    const RunCase &row = GetParam();
    test::TempFolder folder;
    for (const std::string &name : row.files)
        std::ofstream(folder / name) << name;
    std::vector<RenamePlan::Entry> entries;
    for (const auto &[oldName, newName] : row.renames)
        entries.push_back({oldName, newName, std::nullopt});
    RecordingDisk disk;
    disk.uncheckable = row.uncheckable;

    const RenameRun::Result result = RenameRun::carryOut(disk, folder.path().string(), entries);

    EXPECT_EQ(result.failures, row.failures);
    EXPECT_EQ(result.completed, row.completed);
    EXPECT_EQ(folderContents(folder.path()), row.after) << "nothing replaced, nothing left aside";
    // Every file of a two-phase run first takes its old name with the run's one token; a direct run has none.
    std::set<std::string> tokens;
    const std::regex temporary(R"(.+\.corvane-rename-([0-9A-F]{8}))");
    for (const auto &[from, to] : disk.renames) {
        std::smatch match;
        if (std::regex_match(to, match, temporary)) {
            EXPECT_EQ(to, from + ".corvane-rename-" + match[1].str());
            tokens.insert(match[1]);
        }
    }
    EXPECT_EQ(tokens.size(), row.twoPhase ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Batches, RenameRunTest,
    testing::Values(
        RunCase{"swap",
                {"a", "b"},
                {{"a", "b"}, {"b", "a"}},
                {},
                {},
                {{"b", "a"}, {"a", "b"}},
                {{"a", "b"}, {"b", "a"}},
                true},
        RunCase{"renumbering",
                {"file 1", "file 2"},
                {{"file 1", "file 2"}, {"file 2", "file 3"}},
                {},
                {},
                {{"file 2", "file 1"}, {"file 3", "file 2"}},
                {{"file 2", "file 1"}, {"file 3", "file 2"}},
                true},
        RunCase{"caseOnly",
                {"readme.txt"},
                {{"readme.txt", "README.txt"}},
                {},
                {},
                {{"README.txt", "readme.txt"}},
                {{"README.txt", "readme.txt"}},
                true},
        // A hidden file the plan did not know of keeps its name and bytes.
        RunCase{"takenTarget",
                {"a", "b", ".c"},
                {{"a", ".c"}, {"b", "d"}},
                {},
                {"a"},
                {{"d", "b"}},
                {{"a", "a"}, {"d", "b"}, {".c", ".c"}},
                false},
        RunCase{"uncheckableTarget", {"a"}, {{"a", "z"}}, {"z"}, {"a"}, {}, {{"a", "a"}}, false},
        // The file that cannot reach its new name goes back to its old one.
        RunCase{"uncheckableInSecondPhase",
                {"a", "b"},
                {{"a", "A"}, {"b", "c"}},
                {"c"},
                {"b"},
                {{"A", "a"}},
                {{"A", "a"}, {"b", "b"}},
                true},
        // A new name that cannot be used keeps its file under its old name, which then blocks the other.
        RunCase{"unusableNameInTwoPhases",
                {"a", "b"},
                {{"a", "b"}, {"b", "x/y"}},
                {},
                {"b", "a"},
                {},
                {{"a", "a"}, {"b", "b"}},
                true},
        RunCase{"unusableNames",
                {"a", "b"},
                {{"a", "x/y"}, {"b", ".."}},
                {},
                {"a", "b"},
                {},
                {{"a", "a"}, {"b", "b"}},
                false}),
    [](const testing::TestParamInfo<RunCase> &info) { return info.param.name; });

TEST(RenameRun, KeepsOnlyEntriesWithoutProblemsThatChangeTheName)
{
    const std::vector<RenamePlan::Entry> entries{
        {"a", "b", std::nullopt},
        {"c", "c", std::nullopt},
        {"caf\u00e9", "cafe\u0301", std::nullopt},
        {"d", "e/f", RenamePlan::Problem::unusableName("a slash or backslash")},
        {"g", "h", std::nullopt},
    };
    const auto kept = RenameRun::keptEntries(entries);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].oldName, "a");
    EXPECT_EQ(kept[1].oldName, "g");
}

TEST(RenameRun, AFileWhoseMoveBackFailsKeepsItsTemporaryNameAndIsReported)
{
    test::TempFolder folder;
    for (const char *name : {"a", "b"})
        std::ofstream(folder / name) << name;
    // b reaches its temporary name and cannot go on to c, whose check fails; by then a holds the name b, so b
    // cannot come back either.
    RecordingDisk disk;
    disk.uncheckable = {"c"};
    const std::vector<RenamePlan::Entry> entries{{"a", "b", std::nullopt}, {"b", "c", std::nullopt}};

    const RenameRun::Result result = RenameRun::carryOut(disk, folder.path().string(), entries);

    EXPECT_EQ(result.failures, std::vector<std::string>{"b"});
    EXPECT_EQ(result.completed, (Pairs{{"b", "a"}}));
    const auto contents = folderContents(folder.path());
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents.at("b"), "a");
    EXPECT_TRUE(contents.rbegin()->first.starts_with("b.corvane-rename-"));
    EXPECT_EQ(contents.rbegin()->second, "b") << "b's file stays whole under its temporary name";
}

} // namespace
} // namespace corvane
