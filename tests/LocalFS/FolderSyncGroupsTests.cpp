/*
 * Checks how FolderSyncGroups shares one folder sync among callers, and how the real syncs report
 * failure. HeldSyncs stands in for the sync function and blocks each call, so a test decides who
 * arrives while a sync is running. The usual order is to start a caller, wait until its sync has
 * begun, add more callers, wait until they are counted, and only then release. The last two tests
 * use the system's own syncs on a temporary folder, through FolderSyncGroups, FileSystemSync and
 * LocalFileService.
 */
#include "LocalFS/FolderSyncGroups.h"

#include "LocalFS/FileSystemSync.h"
#include "LocalFS/LocalFileService.h"

#include "TransferCore/TransferError.h"
#include "tests/support/CaughtError.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// A folder sync that holds every call until the test lets it go, and fails the calls it is told to.
class HeldSyncs {
public:
    // The returned function captures this object, so the object must outlive whatever holds the
    // function. Calls are numbered from 1 in the order they start, across all folders.
    FolderSyncGroups::SyncFolder function()
    {
        return [this](const std::string &folder) {
            std::unique_lock lock(mutex_);
            const int number = ++started_;
            changed_.notify_all();
            // The wait gives up the mutex, so further calls can start while this one is held. A
            // number that was released before its call began passes straight through.
            changed_.wait(lock, [&] { return released_ >= number; });
            if (failing_.contains(number))
                throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt,
                                    "sync " + std::to_string(number) + " of " + folder + " failed");
        };
    }

    // Has to come before the call is released, because the set is looked up when the wait ends.
    void fail(int number)
    {
        std::lock_guard lock(mutex_);
        failing_.insert(number);
    }
    void waitUntilStarted(int number)
    {
        std::unique_lock lock(mutex_);
        // On a timeout the ASSERT returns from this helper only and marks the test as failed.
        ASSERT_TRUE(changed_.wait_for(lock, 60s, [&] { return started_ >= number; }));
    }
    // Lets go every call up to the number, those yet to start included. The value is replaced, not
    // raised, so the numbers a test passes should go up.
    void release(int number)
    {
        std::lock_guard lock(mutex_);
        released_ = number;
        changed_.notify_all();
    }
    int started()
    {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    int released_ = 0;
    std::set<int> failing_;
};

// Waits (bounded) until `count` callers wait for the folder.
void waitForWaiters(FolderSyncGroups &groups, const std::string &folder, int count)
{
    test::eventually([&] { return groups.waiting(folder) >= count; });
    // The wait above ends at the count or beyond it; this exact check also catches a caller too
    // many.
    ASSERT_EQ(groups.waiting(folder), count);
}

// Turns a finished call into text to compare. get() rethrows what the call threw and uses up the
// future, so this works once for each future.
std::string outcome(std::future<void> &call)
{
    try {
        call.get();
        return "synced";
    } catch (const TransferError &error) {
        return error.message();
    }
}

TEST(FolderSyncGroupsTest, CallersArrivingDuringASyncShareTheNextOneAndNoneIsCoveredByAnEarlierOne)
{
    // The order of declaration matters: futures from std::async wait in their destructors, so the
    // calls end before groups and then syncs are destroyed.
    HeldSyncs syncs;
    FolderSyncGroups groups(syncs.function());
    auto first = std::async(std::launch::async, [&] { groups.sync("/t"); });
    // Without this wait the later callers might arrive before the first sync began and be covered
    // by it.
    syncs.waitUntilStarted(1);
    // Renamed after the first sync began: that sync may not have seen their names.
    auto second = std::async(std::launch::async, [&] { groups.sync("/t"); });
    auto third = std::async(std::launch::async, [&] { groups.sync("/t"); });
    // The count is 3 because the caller whose sync is running counts as waiting too.
    waitForWaiters(groups, "/t", 3);
    // Another folder is synced on its own, beside the first.
    auto other = std::async(std::launch::async, [&] { groups.sync("/other"); });
    // Sync 2 begins while sync 1 is still held, so one folder does not hold up another.
    syncs.waitUntilStarted(2);

    // Number 3 is the shared sync, which cannot start until the first one ends; it is released in
    // advance.
    syncs.release(3);
    EXPECT_EQ(outcome(other), "synced");
    EXPECT_EQ(outcome(first), "synced");
    EXPECT_EQ(outcome(second), "synced");
    EXPECT_EQ(outcome(third), "synced");
    EXPECT_EQ(syncs.started(), 3) << "one for the first caller, one for /other, one shared by the other two";
    EXPECT_EQ(groups.waiting("/t"), 0);
}

TEST(FolderSyncGroupsTest, AFailedSyncFailsEveryCallerItCoveredAndNoOther)
{
    HeldSyncs syncs;
    FolderSyncGroups groups(syncs.function());
    // Number 2 will be the sync that the second and third callers share.
    syncs.fail(2);
    auto first = std::async(std::launch::async, [&] { groups.sync("/t"); });
    syncs.waitUntilStarted(1);
    auto second = std::async(std::launch::async, [&] { groups.sync("/t"); });
    auto third = std::async(std::launch::async, [&] { groups.sync("/t"); });
    waitForWaiters(groups, "/t", 3);
    syncs.release(2);
    EXPECT_EQ(outcome(first), "synced");
    EXPECT_EQ(outcome(second), "sync 2 of /t failed");
    EXPECT_EQ(outcome(third), "sync 2 of /t failed");

    // A later caller gets a sync of its own, not the failure.
    syncs.release(3);
    // This call runs on the test's own thread, so its sync has to be released beforehand or the
    // test would block here.
    EXPECT_NO_THROW(groups.sync("/t"));
    EXPECT_EQ(syncs.started(), 3);
}

TEST(FolderSyncGroupsTest, TheSystemSyncOfAFolderAndOfAMissingOne)
{
    const test::TempFolder folder;
    EXPECT_NO_THROW(FolderSyncGroups::fsyncFolder(folder.path().string()));
    const std::string missing = (folder / "missing").string();
    const auto error = test::caught<TransferError>([&] { FolderSyncGroups::fsyncFolder(missing); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::localFilesystem);
    EXPECT_EQ(error->message(),
              "could not make the names in " + missing + " durable: No such file or directory");
}

TEST(FileSystemSyncTest, CoversDiskFileSystemsOnlyAndNamesTheFolderWhoseSyncFailed)
{
    const test::TempFolder folder;
    const std::string missing = (folder / "missing").string();
    EXPECT_TRUE(FileSystemSync::coversEverythingIn("/dev/shm")) << "tmpfs";
    EXPECT_FALSE(FileSystemSync::coversEverythingIn("/proc")) << "the kernel's own";
    // A path that cannot be looked at counts as not covered.
    EXPECT_FALSE(FileSystemSync::coversEverythingIn(missing));

    EXPECT_NO_THROW(FileSystemSync::shared().sync(folder.path().string()));
    const auto error = test::caught<TransferError>([&] { FileSystemSync::shared().sync(missing); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::localFilesystem);
    EXPECT_EQ(error->message(),
              "could not make the files written in " + missing + " durable: No such file or directory");

    // The service syncs the file systems of the files' folders, and fails on a folder that is not there.
    LocalFileService disk;
    // Neither file is ever created; it is enough that their folder exists.
    const std::vector<std::string> written{(folder / "a").string(), (folder / "b").string()};
    EXPECT_NO_THROW(disk.makeWrittenDurable(written, {}));
    const std::vector<std::string> lost{missing + "/a"};
    const auto lostError = test::caught<TransferError>([&] { disk.makeWrittenDurable(lost, {}); });
    ASSERT_TRUE(lostError);
    EXPECT_NE(lostError->message().find(missing), std::string::npos) << lostError->message();
}

} // namespace
} // namespace corvane
