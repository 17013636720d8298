/*
 * Checks which files may share one sync of their file system, and who is told when a sync or a
 * write-back fails. The main test puts two functions of its own in place of the system calls: one
 * holds each sync until the test lets it go, the other can fail for a chosen file. The order is
 * strict: the first caller's sync must have begun before the others ask, and they must all be
 * waiting before anything is released. A second test uses the real system calls on an open file, a
 * bad descriptor and a file under /proc.
 */
#include "LocalFS/FileSystemSyncGroups.h"

#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/TransferError.h"
#include "tests/LocalFS/HeldSyncs.h"
#include "tests/support/CaughtError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <map>
#include <string>
#include <vector>

namespace corvane {
namespace {

using test::HeldSyncs;

// The first file's caller starts sync 1 and holds it; `joining` more files ask while it runs; then every
// sync is let go. The other files' data may have been written after sync 1 began, so it cannot count for
// them.
struct SharedSyncCase {
    const char *name;
    int joining;
    int failingSync;      // 0: none fails
    int failingWriteBack; // the file (0 the first) whose own write-back check fails; -1: none
    // One text for each file, in the order of the files: "synced" or the message of the error its
    // caller got.
    std::vector<std::string> outcomes;
    std::vector<std::string> syncs; // what each sync was asked to cover, in order
};

class FileSystemSyncGroupsTest : public testing::TestWithParam<SharedSyncCase> {};

TEST_P(FileSystemSyncGroupsTest, FilesShareTheSyncsThatBeganAfterTheyAsked)
{
    const SharedSyncCase &row = GetParam();
    const test::TempFolder folder;
    std::vector<FileDescriptor> files;
    std::map<int, std::string> names;
    for (int index = 0; index <= row.joining; ++index) {
        const std::string name = "file " + std::to_string(index);
        // The descriptors stay open until the test ends, so their numbers are distinct and can
        // serve as keys for the names.
        files.emplace_back(::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(files.back().isOpen());
        names[files.back().get()] = name;
    }
    HeldSyncs syncs;
    if (row.failingSync > 0)
        syncs.fail(row.failingSync);
    // -1 is never the number of an open file, so it matches none of them.
    const int failingDescriptor = row.failingWriteBack >= 0 ? files[row.failingWriteBack].get() : -1;
    FileSystemSyncGroups groups(
        [&](int, std::uint64_t count) {
            // Records how many files this sync covers, worded as in the table, and blocks the
            // calling thread until the sync is released.
            syncs.hold(std::to_string(count) + (count == 1 ? " file" : " files"));
        },
        [&](int descriptor) {
            if (descriptor == failingDescriptor)
                throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt,
                                    "write-back of " + names.at(descriptor) + " failed");
        });

    std::vector<std::future<void>> calls;
    // Each call needs a thread of its own because sync blocks while it is held. The descriptor is
    // copied into the lambda; reading it through the loop's index below would race with the next
    // step of the loop.
    calls.push_back(std::async(std::launch::async, [&, first = files[0].get()] { groups.sync(first); }));
    // Without this wait the other files could ask before sync 1 began and be covered by it.
    syncs.waitUntilStarted(1);
    for (int index = 1; index <= row.joining; ++index)
        calls.push_back(
            std::async(std::launch::async, [&, file = files[index].get()] { groups.sync(file); }));
    // The holder of sync 1 is counted too, so two joining files make three. Letting go sooner
    // could start sync 2 with one file in it and leave the other to a third.
    test::waitForWaiters([&] { return groups.waiting(files[0].get()); }, row.joining + 1);
    syncs.release(static_cast<int>(row.syncs.size()));

    std::vector<std::string> outcomes;
    for (std::future<void> &call : calls)
        outcomes.push_back(test::syncOutcome(call));
    EXPECT_EQ(outcomes, row.outcomes);
    EXPECT_EQ(syncs.covering(), row.syncs);
    // Callers that got an error must leave the count as well.
    EXPECT_EQ(groups.waiting(files[0].get()), 0);
}

// With two joining files, sync 1 covers file 0 and sync 2 covers files 1 and 2. A failure of sync
// 2 therefore reaches two callers, and a failure of sync 1 just the first, whose error does not
// pass to those who asked later. A failed write-back check stays with its own file, even though
// the sync it shared succeeded.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSystemSyncGroupsTest,
    testing::Values(SharedSyncCase{"AFileAloneIsSyncedOnItsOwn", 0, 0, -1, {"synced"}, {"1 file"}},
                    SharedSyncCase{"FilesAskingDuringASyncShareTheNextOne",
                                   2,
                                   0,
                                   -1,
                                   {"synced", "synced", "synced"},
                                   {"1 file", "2 files"}},
                    SharedSyncCase{"AFailedSyncFailsEveryFileItCovered",
                                   2,
                                   2,
                                   -1,
                                   {"synced", "sync 2 of 2 files failed", "sync 2 of 2 files failed"},
                                   {"1 file", "2 files"}},
                    SharedSyncCase{"AFailedSyncFailsNoFileThatAskedAfterItBegan",
                                   2,
                                   1,
                                   -1,
                                   {"sync 1 of 1 file failed", "synced", "synced"},
                                   {"1 file", "2 files"}},
                    SharedSyncCase{"AFileWhoseOwnWriteBackFailedFailsAloneAfterASharedSync",
                                   2,
                                   0,
                                   2,
                                   {"synced", "synced", "write-back of file 2 failed"},
                                   {"1 file", "2 files"}}),
    [](const testing::TestParamInfo<SharedSyncCase> &info) { return info.param.name; });

TEST(FileSystemSyncGroupsSystemTest, TheSystemSyncsOfAFileAndOfABadDescriptor)
{
    const test::TempFolder folder;
    const FileDescriptor file(::open((folder / "file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(file.isOpen());
    ASSERT_EQ(::write(file.get(), "data", 4), 4);
    // A lone file and a group of two must behave alike: both succeed on an open file and both
    // report a bad descriptor with the system's text.
    for (const std::uint64_t files : {1, 2}) {
        EXPECT_NO_THROW(FileSystemSyncGroups::syncFilesSystemWide(file.get(), files));
        const auto error =
            test::caught<TransferError>([&] { FileSystemSyncGroups::syncFilesSystemWide(-1, files); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), "Bad file descriptor");
    }
    EXPECT_NO_THROW(FileSystemSyncGroups::checkFileWriteBack(file.get()));
    EXPECT_NO_THROW(FileSystemSyncGroups::shared().sync(file.get()));
    // The same bad descriptor through the shared instance must reach the caller as an error of the
    // local disk.
    const auto error = test::caught<TransferError>([&] { FileSystemSyncGroups::shared().sync(-1); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::localFilesystem);

    // A file system whose syncfs is not known to make a file durable leaves each file to its own fsync.
    const FileDescriptor status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(status.isOpen());
    EXPECT_FALSE(FileSystemSyncGroups::syncsWholeFileSystem(status.get()));
}

} // namespace
} // namespace corvane
