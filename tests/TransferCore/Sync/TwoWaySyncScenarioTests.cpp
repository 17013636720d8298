// Two-way runs end to end on two real local trees with the baseline kept in a real database: plan, carry the
// work out by hand, list again, record the next baseline, save and load it for a swapped pair, and plan
// again. After each run nothing is left to do, and no file holds content that came from neither side.

#include "TransferCore/Execution/TransferPlanner.h"
#include "TransferCore/Sync/SyncPair.h"
#include "TransferCore/Sync/TwoWaySyncPlan.h"
#include "TransferCore/Sync/TwoWaySyncWork.h"

#include "LocalFS/LocalFileService.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "tests/SQLiteStore/SqliteCli.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace corvane::TwoWaySync {
namespace {

namespace fs = std::filesystem;
using Contents = std::map<std::string, std::string>; // relative path -> content

void writeFile(const fs::path &path, const std::string &content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string readFile(const fs::path &path)
{
    std::ifstream input(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

Contents contentsOf(const fs::path &root)
{
    Contents contents;
    for (const auto &item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file())
            contents[fs::relative(item.path(), root).generic_string()] = readFile(item.path());
    }
    return contents;
}

TransferPlan listing(const fs::path &root)
{
    TransferPlan plan = TransferPlanner{std::make_shared<LocalFileService>(), 64}.plan(root.string());
    EXPECT_TRUE(plan.skipped.empty());
    return plan;
}

void copyFile(const std::string &from, const std::string &to)
{
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

class TwoWayScenario {
public:
    explicit TwoWayScenario(unsigned seed) : random_(seed)
    {
        // The left pane's folder sorts after the right one's, so the pair is stored swapped.
        pair_ = SyncPair::make("local", left_.string(), "local", right_.string());
    }

    const fs::path &left() const { return left_; }
    const fs::path &right() const { return right_; }
    const SyncPair &pair() const { return pair_; }
    const fs::path &database() const { return database_; }
    std::mt19937 &random() { return random_; }

    // One run: plan against the stored baseline, settle every conflict one way or the other, carry the work
    // out, list again and store the next baseline. Returns the plan.
    std::vector<Entry> run(const Options &options)
    {
        const Baseline baseline = store_.loadBaseline(pair_);
        const TransferPlan lefts = listing(left_);
        const TransferPlan rights = listing(right_);
        const auto entries =
            plan(lefts.files, rights.files, left_.string(), right_.string(), baseline, options);
        Resolutions resolutions;
        for (const Entry &entry : entries) {
            if (entry.action.kind == Action::Kind::conflict)
                resolutions[entry.relativePath] =
                    random_() % 2 == 0 ? Resolution::keepLeft : Resolution::keepRight;
        }
        const Work queued = work(entries, resolutions);
        for (const Entry &entry : queued.copiesToRight)
            copyFile(entry.leftPath, entry.rightPath);
        for (const Entry &entry : queued.copiesToLeft)
            copyFile(entry.rightPath, entry.leftPath);
        for (const Entry &entry : queued.removalsFromRight)
            fs::remove(entry.rightPath);
        for (const Entry &entry : queued.removalsFromLeft)
            fs::remove(entry.leftPath);
        const TransferPlan leftsAfter = listing(left_);
        const TransferPlan rightsAfter = listing(right_);
        store_.saveBaseline(newBaseline(baseline, entries, queued.copiesToRight, queued.copiesToLeft,
                                        queued.removalsFromRight, queued.removalsFromLeft, leftsAfter.files,
                                        rightsAfter.files),
                            pair_);
        return entries;
    }

    // The actions a plan against the stored baseline holds now, with how many of each.
    std::map<Action::Kind, int> pending(const Options &options)
    {
        std::map<Action::Kind, int> counts;
        for (const Entry &entry : plan(listing(left_).files, listing(right_).files, left_.string(),
                                       right_.string(), store_.loadBaseline(pair_), options))
            ++counts[entry.action.kind];
        return counts;
    }

private:
    test::TempFolder folder_;
    fs::path left_ = folder_ / "pane-b";
    fs::path right_ = folder_ / "pane-a";
    fs::path database_ = folder_ / "corvane.sqlite";
    SQLiteStateStore store_{database_};
    SyncPair pair_;
    std::mt19937 random_;
};

// Every content of both trees, to check that a run only ever moves contents that were there.
std::set<std::string> allContents(const fs::path &left, const fs::path &right)
{
    std::set<std::string> all;
    for (const fs::path &root : {left, right}) {
        for (const auto &[path, content] : contentsOf(root))
            all.insert(content);
    }
    return all;
}

void expectOnlyKnownContents(const fs::path &left, const fs::path &right, const std::set<std::string> &before)
{
    for (const fs::path &root : {left, right}) {
        for (const auto &[path, content] : contentsOf(root))
            EXPECT_TRUE(before.contains(content)) << root / path << " holds \"" << content << "\"";
    }
}

const std::vector<std::string> folders{"", "docs/", "docs/old/", "media/"};

class TwoWaySyncScenarioTest : public testing::TestWithParam<unsigned> {};

TEST_P(TwoWaySyncScenarioTest, RunsLeaveNothingToDoAndInventNoContent)
{
    TwoWayScenario scenario(GetParam());
    auto &random = scenario.random();
    const Options options{"", "", true, 2.0, false};
    ASSERT_TRUE(scenario.pair().isSwapped);

    // First run, without a baseline: files on one side, on both alike, on both different.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    std::vector<std::string> paths;
    for (int index = 0; index < 40; ++index) {
        const std::string path = folders[random() % folders.size()] + "f" + std::to_string(index) + ".txt";
        paths.push_back(path);
        const std::string content = "original " + path;
        switch (random() % 4) {
        case 0:
            writeFile(scenario.left() / path, content);
            break;
        case 1:
            writeFile(scenario.right() / path, content);
            break;
        case 2:
            writeFile(scenario.left() / path, content);
            writeFile(scenario.right() / path, content);
            break;
        default:
            writeFile(scenario.left() / path, content + " on the left");
            writeFile(scenario.right() / path, content + " on the right, longer");
            break;
        }
        for (const fs::path &root : {scenario.left(), scenario.right()}) {
            if (fs::exists(root / path))
                fs::last_write_time(root / path, old);
        }
    }
    std::set<std::string> before = allContents(scenario.left(), scenario.right());
    const auto firstRun = scenario.run(options);
    expectOnlyKnownContents(scenario.left(), scenario.right(), before);
    EXPECT_EQ(contentsOf(scenario.left()), contentsOf(scenario.right()));
    EXPECT_EQ(scenario.pending(options), (std::map<Action::Kind, int>{{Action::Kind::unchanged, 40}}));

    // The rows hold the key's first side (the right pane here) in the "a" columns: a file copied across has
    // the copy's fresh time on the written side and the original's year-old time on the other.
    int copies = 0;
    for (const Entry &entry : firstRun) {
        if (entry.action.kind != Action::Kind::copy)
            continue;
        ++copies;
        const bool writtenOnRight = entry.action.side == Side::left;
        EXPECT_EQ(test::sqliteCli(scenario.database(), "SELECT a_mtime > b_mtime, a_size = b_size FROM "
                                                       "sync_baselines WHERE path = '" +
                                                           entry.relativePath + "'"),
                  writtenOnRight ? "1|1" : "0|1")
            << entry.relativePath;
    }
    EXPECT_GT(copies, 0);

    // Random edits, additions and deletions on both sides; every edit changes the size.
    for (int index = 0; index < 40; ++index) {
        const std::string &path = paths[index];
        const fs::path leftFile = scenario.left() / path;
        const fs::path rightFile = scenario.right() / path;
        switch (random() % 7) {
        case 0:
            writeFile(leftFile, readFile(leftFile) + " +left " + std::to_string(index));
            break;
        case 1:
            writeFile(rightFile, readFile(rightFile) + " +right edit " + std::to_string(index));
            break;
        case 2: // both edited: a conflict
            writeFile(leftFile, readFile(leftFile) + " +left " + std::to_string(index));
            writeFile(rightFile, readFile(rightFile) + " +right edit " + std::to_string(index));
            break;
        case 3: // deleted on one side, untouched on the other: the deletion is carried across
            fs::remove(random() % 2 == 0 ? leftFile : rightFile);
            break;
        case 4: // deleted on one side, edited on the other: a conflict
            fs::remove(leftFile);
            writeFile(rightFile, readFile(rightFile) + " +right edit " + std::to_string(index));
            break;
        default:
            break;
        }
    }
    for (int index = 0; index < 8; ++index) {
        const std::string path = folders[random() % folders.size()] + "new" + std::to_string(index) + ".txt";
        writeFile((index % 2 == 0 ? scenario.left() : scenario.right()) / path, "new " + path);
    }
    before = allContents(scenario.left(), scenario.right());
    const auto secondRun = scenario.run(options);
    const auto kinds = [&](Action::Kind kind) {
        return std::ranges::count_if(secondRun,
                                     [&](const Entry &entry) { return entry.action.kind == kind; });
    };
    EXPECT_GT(kinds(Action::Kind::conflict), 0);
    EXPECT_GT(kinds(Action::Kind::remove), 0);
    EXPECT_GT(kinds(Action::Kind::copy), 0);
    expectOnlyKnownContents(scenario.left(), scenario.right(), before);
    EXPECT_EQ(contentsOf(scenario.left()), contentsOf(scenario.right()));
    const auto pending = scenario.pending(options);
    ASSERT_EQ(pending.size(), 1U);
    EXPECT_EQ(pending.begin()->first, Action::Kind::unchanged);
    EXPECT_EQ(pending.begin()->second, static_cast<int>(contentsOf(scenario.left()).size()));
}

INSTANTIATE_TEST_SUITE_P(Seeds, TwoWaySyncScenarioTest, testing::Values(11U, 12U, 13U),
                         [](const auto &info) { return "seed" + std::to_string(info.param); });

} // namespace
} // namespace corvane::TwoWaySync
