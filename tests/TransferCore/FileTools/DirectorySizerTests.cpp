/*
 * Measures folders on the real disk and compares the sums with known answers. One test takes its
 * answer from the find tool; the others share a tree with files of ten, five and one bytes on
 * three levels. A hooked service steps in where listings must fail, be altered or trigger a stop.
 */
#include "TransferCore/FileTools/DirectorySizer.h"

#include "LocalFS/LocalFileService.h"
#include "TransferCore/TransferError.h"
#include "tests/TransferCore/Execution/HookedFileService.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <sstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;

const auto everyFolder = [](const std::string &) { return true; };

TEST(DirectorySizer, AddsWhatFindCountsWithoutFollowingLinks)
{
    const test::TempFolder folder;
    test::makeSampleTree(folder / "tree");
    test::writeFile(folder / "outside/big", std::string(50'000, 'o'));
    // Following either link would add the 50,000 bytes outside the tree. The find call passes over
    // links too, so both sides leave them out.
    fs::create_directory_symlink(folder / "outside", folder / "tree/link to folder");
    fs::create_symlink(folder / "outside/big", folder / "tree/link to file");
    const std::string sizes =
        test::runCommand({"find", (folder / "tree").string(), "-type", "f", "-printf", "%s\\n"})
            .standardOutput;
    std::int64_t expectedBytes = 0;
    std::int64_t expectedFiles = 0;
    std::istringstream lines(sizes);
    for (std::int64_t size = 0; lines >> size; ++expectedFiles)
        expectedBytes += size;

    LocalFileService local;
    const DirectorySize size = DirectorySizer(local, 64, everyFolder).measure((folder / "tree").string(), {});

    EXPECT_EQ(size, (DirectorySize{expectedBytes, expectedFiles, 0, 0, true}));
    EXPECT_TRUE(size.isExact());
    EXPECT_EQ(DirectorySizer(local, 64, everyFolder).measure((folder / "tree/").string(), {}), size);
}

class DirectorySizerShapes : public testing::Test {
protected:
    void SetUp() override
    {
        // The running sums by depth are 10, 15 and 16, so the byte count alone shows how deep a
        // walk went.
        test::writeFile(folder / "top/ten", "0123456789");
        test::writeFile(folder / "top/sub/five", "01234");
        test::writeFile(folder / "top/sub/deeper/one", "1");
        fs::create_directories(folder / "empty");
    }

    DirectorySize measure(FileService &service, int maxDepth,
                          DirectorySizer::DescendsInto descends = everyFolder, std::stop_token stop = {})
    {
        return DirectorySizer(service, maxDepth, std::move(descends))
            .measure((folder / "top").string(), stop);
    }

    test::TempFolder folder;
    LocalFileService local;
};

TEST_F(DirectorySizerShapes, DepthLimitAndRefusedFolders)
{
    EXPECT_EQ(measure(local, 2), (DirectorySize{16, 3, 0, 0, true}));
    // Limit 1 reads top and sub, 10 + 5 = 15 bytes, and leaves deeper unread, which turns the last
    // field, finished, to false.
    EXPECT_EQ(measure(local, 1), (DirectorySize{15, 2, 0, 0, false}));
    EXPECT_EQ(measure(local, 0), (DirectorySize{10, 1, 0, 0, false}));
    EXPECT_EQ(measure(local, -1), (DirectorySize{0, 0, 0, 0, false}));
    const auto notSub = [](const std::string &path) { return !path.ends_with("/sub"); };
    // A folder the callback refuses does not make the result unfinished, although the same limit
    // did so above when sub was wanted.
    EXPECT_EQ(measure(local, 0, notSub), (DirectorySize{10, 1, 0, 0, true}));
    EXPECT_EQ(DirectorySizer(local, 0, everyFolder).measure((folder / "empty").string(), {}),
              (DirectorySize{0, 0, 0, 0, true}));
}

TEST_F(DirectorySizerShapes, CountsUnreadableFoldersAndUnknownSizes)
{
    test::HookedFileService hooked;
    hooked.before = [](std::string_view call, const std::string &path) {
        if (call == "listDirectory" && path.ends_with("/deeper"))
            throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt, "Permission denied");
    };
    hooked.listingShows = [](std::vector<RemoteEntry> &entries) {
        for (auto &entry : entries)
            if (entry.name == "five")
                entry.size.reset();
    };
    const DirectorySize size = measure(hooked, 64);
    // ten gives 10 bytes; five still counts as a file but adds an unknown size instead of bytes;
    // deeper adds one unreadable folder. The walk is finished, yet not exact.
    EXPECT_EQ(size, (DirectorySize{10, 2, 1, 1, true}));
    EXPECT_FALSE(size.isExact());

    hooked.before = [](std::string_view call, const std::string &) {
        if (call == "listDirectory")
            throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt, "Permission denied");
    };
    EXPECT_EQ(measure(hooked, 64), (DirectorySize{0, 0, 1, 0, true}));
}

TEST_F(DirectorySizerShapes, AStopReturnsWhatWasCountedUnfinished)
{
    test::HookedFileService hooked;
    std::stop_source stop;
    hooked.after = [&](std::string_view call, const std::string &path) {
        if (call == "listDirectory" && path.ends_with("/sub"))
            stop.request_stop();
    };
    const DirectorySize size = measure(hooked, 64, everyFolder, stop.get_token());
    EXPECT_FALSE(size.finished);
    // The stop comes once sub has been listed, so five and one must stay uncounted; ten may have
    // been added by then.
    EXPECT_LE(size.files, 1);

    // A listing the stop cuts off counts as no unreadable folder.
    hooked.after = nullptr;
    hooked.before = [](std::string_view, const std::string &) { throw TransferError::cancelled(); };
    // No stop is requested on this token: the cancelled error alone must leave the result
    // unfinished.
    EXPECT_EQ(measure(hooked, 64), (DirectorySize{0, 0, 0, 0, false}));
}

TEST_F(DirectorySizerShapes, SizesSaturate)
{
    test::HookedFileService hooked;
    // Each size becomes 2^62, so two of the three files already sum to 2^63, one above the largest
    // value. The total must stay at that largest value.
    hooked.listingShows = [](std::vector<RemoteEntry> &entries) {
        for (auto &entry : entries)
            if (entry.kind == RemoteEntry::Kind::file)
                entry.size = std::numeric_limits<std::int64_t>::max() / 2 + 1;
    };
    EXPECT_EQ(measure(hooked, 64).bytes, std::numeric_limits<std::int64_t>::max());
}

} // namespace
} // namespace corvane
