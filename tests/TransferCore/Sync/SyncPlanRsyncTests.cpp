// The one-way plan of random local trees against rsync's own decisions for the same two trees: rsync with
// --delete and a two-second modify window creates, replaces and deletes exactly the files the plan creates,
// replaces and removes (with removesExtras on and the default tolerance of 2 seconds).

#include "TransferCore/Execution/TransferPlanner.h"
#include "TransferCore/Sync/SyncPlan.h"

#include "LocalFS/LocalFileService.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Paths = std::set<std::string>;

struct Decisions {
    Paths created;
    Paths replaced;
    Paths removed;
};

void writeFile(const fs::path &path, std::size_t size)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// Files of one tree by modification time (seconds since 1970), so that one `touch -d` sets many.
using FilesByTime = std::map<std::int64_t, std::vector<std::string>>;

void touchAll(const FilesByTime &filesByTime)
{
    for (const auto &[seconds, files] : filesByTime) {
        std::vector<std::string> argv{"touch", "-d", "@" + std::to_string(seconds)};
        argv.insert(argv.end(), files.begin(), files.end());
        ASSERT_EQ(test::runCommand(argv).exitCode, 0);
    }
}

// Two trees built from one seed: every path is on one side or both, alike or with its size or time moved.
void makeTrees(unsigned seed, const fs::path &source, const fs::path &destination)
{
    std::mt19937 random(seed);
    const std::vector<std::string> folders{"", "docs/", "docs/old/", "photos/", "photos/2024/", "src/a/b/"};
    const std::int64_t base = 1'700'000'000;
    FilesByTime sourceTimes;
    FilesByTime destinationTimes;
    fs::create_directories(source);
    fs::create_directories(destination);
    for (int index = 0; index < 60; ++index) {
        const std::string relative =
            folders[random() % folders.size()] + "file-" + std::to_string(index) + ".dat";
        const std::size_t size = random() % 4;
        const std::int64_t time = base + static_cast<std::int64_t>(random() % 1000) * 10;
        const auto place = [&](const fs::path &root, FilesByTime &times, std::size_t withSize,
                               std::int64_t at) {
            writeFile(root / relative, withSize);
            times[at].push_back((root / relative).string());
        };
        switch (random() % 7) {
        case 0: // source only
            place(source, sourceTimes, size, time);
            break;
        case 1: // destination only
            place(destination, destinationTimes, size, time);
            break;
        case 2: // alike
            place(source, sourceTimes, size, time);
            place(destination, destinationTimes, size, time);
            break;
        case 3: // other size
            place(source, sourceTimes, size, time);
            place(destination, destinationTimes, size + 1, time);
            break;
        case 4: // a second apart: alike within the window
            place(source, sourceTimes, size, time);
            place(destination, destinationTimes, size, time + 1);
            break;
        case 5: // exactly two seconds apart: still alike
            place(source, sourceTimes, size, time);
            place(destination, destinationTimes, size, time - 2);
            break;
        default: // three seconds apart
            place(source, sourceTimes, size, time);
            place(destination, destinationTimes, size, time + 3);
            break;
        }
    }
    fs::create_directories(source / "empty/inner");
    fs::create_directories(destination / "leftover");
    writeFile(destination / "leftover/stale.dat", 1);
    destinationTimes[base].push_back((destination / "leftover/stale.dat").string());
    touchAll(sourceTimes);
    touchAll(destinationTimes);
}

Decisions planned(const fs::path &source, const fs::path &destination)
{
    const auto service = std::make_shared<LocalFileService>();
    const TransferPlan sourcePlan = TransferPlanner{service, 64}.plan(source.string());
    const TransferPlan destinationPlan = TransferPlanner{service, 64}.plan(destination.string());
    EXPECT_TRUE(sourcePlan.skipped.empty());
    EXPECT_TRUE(destinationPlan.skipped.empty());
    Decisions decisions;
    for (const SyncPlan::Entry &entry :
         SyncPlan::plan(sourcePlan.files, destinationPlan.files, destination.string(), sourcePlan.directories,
                        destinationPlan.directories, SyncPlan::Options{"", "", true, 2.0})) {
        if (entry.action == SyncPlan::Action::create)
            decisions.created.insert(entry.relativePath);
        else if (entry.action == SyncPlan::Action::replace)
            decisions.replaced.insert(entry.relativePath);
        else if (entry.action == SyncPlan::Action::removeFromDestination)
            decisions.removed.insert(entry.relativePath);
    }
    return decisions;
}

// rsync's itemised dry run: ">f+++++++++ path" creates a file, another ">f" line replaces one, and
// "*deleting path" deletes one (a path ending in "/" is a folder).
Decisions rsyncs(const fs::path &source, const fs::path &destination)
{
    const auto output = test::runCommand({"rsync", "-rni", "--delete", "--modify-window=2", "--dry-run",
                                          source.string() + "/", destination.string() + "/"});
    EXPECT_EQ(output.exitCode, 0);
    Decisions decisions;
    std::istringstream lines(output.standardOutput);
    for (std::string line; std::getline(lines, line);) {
        const auto space = line.find(' ');
        if (space == std::string::npos)
            continue;
        const std::string path = line.substr(line.find_first_not_of(' ', space));
        if (line.starts_with(">f+++++++++"))
            decisions.created.insert(path);
        else if (line.starts_with(">f"))
            decisions.replaced.insert(path);
        else if (line.starts_with("*deleting") && !path.ends_with('/'))
            decisions.removed.insert(path);
    }
    return decisions;
}

class SyncPlanRsyncTest : public testing::TestWithParam<unsigned> {};

TEST_P(SyncPlanRsyncTest, CreatesReplacesAndRemovesWhatRsyncWould)
{
    test::TempFolder folder;
    makeTrees(GetParam(), folder / "source", folder / "destination");
    const Decisions ours = planned(folder / "source", folder / "destination");
    const Decisions theirs = rsyncs(folder / "source", folder / "destination");
    EXPECT_EQ(ours.created, theirs.created);
    EXPECT_EQ(ours.replaced, theirs.replaced);
    EXPECT_EQ(ours.removed, theirs.removed);
    EXPECT_FALSE(ours.created.empty());
    EXPECT_FALSE(ours.replaced.empty());
    EXPECT_TRUE(ours.removed.contains("leftover/stale.dat"));
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncPlanRsyncTest, testing::Values(1U, 2U, 3U, 4U, 5U),
                         [](const auto &info) { return "seed" + std::to_string(info.param); });

} // namespace
} // namespace corvane
