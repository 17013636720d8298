#include "LocalFS/FolderSyncGroups.h"

#include "TransferCore/TransferError.h"
#include "tests/LocalFS/HeldSyncs.h"
#include "tests/support/CaughtError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace corvane {
namespace {

using test::HeldSyncs;

FolderSyncGroups::SyncFolder heldSync(HeldSyncs &syncs)
{
    return [&syncs](const std::string &folder) { syncs.hold(folder); };
}

void waitForWaiters(FolderSyncGroups &groups, const std::string &folder, int count)
{
    test::waitForWaiters([&] { return groups.waiting(folder); }, count);
}

std::string outcome(std::future<void> &call)
{
    return test::syncOutcome(call);
}

TEST(FolderSyncGroupsTest, CallersArrivingDuringASyncShareTheNextOneAndNoneIsCoveredByAnEarlierOne)
{
    HeldSyncs syncs;
    FolderSyncGroups groups(heldSync(syncs));
    auto first = std::async(std::launch::async, [&] { groups.sync("/t"); });
    syncs.waitUntilStarted(1);
    // Renamed after the first sync began: that sync may not have seen their names.
    auto second = std::async(std::launch::async, [&] { groups.sync("/t"); });
    auto third = std::async(std::launch::async, [&] { groups.sync("/t"); });
    waitForWaiters(groups, "/t", 3);
    // Another folder is synced on its own, beside the first.
    auto other = std::async(std::launch::async, [&] { groups.sync("/other"); });
    syncs.waitUntilStarted(2);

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
    FolderSyncGroups groups(heldSync(syncs));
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

} // namespace
} // namespace corvane
