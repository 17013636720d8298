// Running what the synchronisation sheet approved, over a real application model in a private home: the
// one-way notices and the lines that reach the queue (one row per case), a scanned plan carried out by the
// real queue, and the two-way baseline, recorded only once every job of the run has completed.

#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Sync/SyncController.h"
#include "Corvane/Sync/SyncModel.h"
#include "TransferCore/Stores/SyncBaselineStore.h"
#include "TransferCore/Sync/SyncPlan.h"
#include "TransferCore/Sync/TwoWaySyncWork.h"
#include "TransferCore/TransferJob.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Sync/SyncTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::await;
using test::awaitedValue;

// Two folders of this computer in the left and right panes, and the sync sheet's model open over them.
class AppSyncRunTest : public testing::Test {
protected:
    // The model is built here, once the private home and the application exist. The two folders
    // have to be there before openSheet navigates to them.
    void SetUp() override
    {
        model = std::make_unique<AppModel>();
        leftFolder = home.home() / "left";
        rightFolder = home.home() / "right";
        fs::create_directories(leftFolder);
        fs::create_directories(rightFolder);
    }
    // Destroys the model while the home and the application still stand.
    void TearDown() override { model.reset(); }

    // Both navigations are awaited first, because the sheet is opened over the folders that the
    // panes show at that moment. A failed ASSERT leaves only this function; the calling test goes
    // on.
    void openSheet()
    {
        await(model->sides().left().currentTab().navigation().navigate(leftFolder.string()));
        await(model->sides().right().currentTab().navigation().navigate(rightFolder.string()));
        model->sync().synchronise();
        ASSERT_NE(model->requests().sync(), nullptr);
    }
    std::string leftPath(const std::string &name) const { return (leftFolder / name).string(); }
    std::string rightPath(const std::string &name) const { return (rightFolder / name).string(); }
    // The job `id` as its queue holds it.
    std::optional<TransferJob> job(const Uuid &id) const
    {
        // A job belongs to one of several queues and its identifier does not say which, so they
        // are asked in turn until one knows it.
        for (TransferQueue *queue : model->queue().transferQueues().queues())
            if (auto found = queue->job(id))
                return found;
        return std::nullopt;
    }
    // Runs the event loop until the jobs have settled, and gives false if the patience runs out
    // first. Settled does not mean successful: a job that held back one of its files counts as
    // well, which the right-to-left test relies on.
    bool settled(const std::vector<Uuid> &ids)
    {
        bool done = false;
        model->queue().jobs().waitForJobs(ids, model.get(), [&] { done = true; });
        return QTest::qWaitFor([&] { return done; }, test::futurePatienceMs);
    }
    // Reads through the store that the application itself records into.
    TwoWaySync::Baseline storedBaseline(const SyncPair &pair) const
    {
        return model->sync().baselineStore()->loadBaseline(pair);
    }
    // Scans in the sheet's current mode and gives what its run hands over once re-checked, as the sheet
    // would hand it to the application.
    SyncModel::Run scanAndRecheck()
    {
        SyncModel &sheet = *model->requests().sync();
        EXPECT_TRUE(test::scans(sheet));
        std::optional<SyncModel::Run> handed;
        // The callback keeps the run instead of queueing it, so a test can change files between
        // the re-check and the run.
        const SyncModel::RunResult result =
            test::resultOf(sheet.run([&](SyncModel::Run run) { handed = std::move(run); }));
        EXPECT_TRUE(result.handedOver);
        // When nothing was handed over, the test gets an empty run and fails on its expectations
        // instead of on an empty optional.
        return handed.value_or(SyncModel::Run{});
    }

    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
    fs::path leftFolder;
    fs::path rightFolder;
};

// -- One way: what is queued and said --

using SyncPlan::Action;

// transfers and removals count files, not jobs. A notice without a value means that nothing at all
// may be said, which differs from a notice that reports zeros.
struct OneWayCase {
    std::string name;
    std::vector<std::pair<Action, bool>> lines; // each line's action, and whether it has a source path
    std::int64_t leftOut = 0;
    std::optional<std::string> notice;
    std::size_t transfers = 0;
    std::size_t removals = 0;
};

class OneWayNoticeTest : public AppSyncRunTest, public testing::WithParamInterface<OneWayCase> {};

// The lines are built by hand instead of scanned, so a row can hold a line whose source path is
// missing. Line n of the row becomes the file fn, starting with f1.
TEST_P(OneWayNoticeTest, QueuesTheLinesThatHaveTheirPathsAndSaysHowMany)
{
    openSheet();
    std::vector<SyncPlan::Entry> entries;
    int number = 0;
    for (const auto &[action, hasSource] : GetParam().lines) {
        const std::string name = "f" + std::to_string(++number);
        SyncPlan::Entry entry;
        entry.relativePath = name;
        entry.action = action;
        if (hasSource) {
            // The file's content is its own name, so f1 holds two bytes, which is the size given
            // in the entry below.
            test::writeFile(leftPath(name), name);
            entry.sourcePath = leftPath(name);
        }
        entry.destinationPath = rightPath(name);
        entry.bytes = 2;
        // A removal line needs a file on the right that can be removed.
        if (action == Action::removeFromDestination)
            test::writeFile(rightPath(name), "gone");
        entries.push_back(entry);
    }

    const std::vector<Uuid> ids = awaitedValue(model->sync().runSyncPlan(entries, GetParam().leftOut));

    // The run closes the sheet, even in the row where each line is skipped and nothing is queued.
    EXPECT_EQ(model->requests().sync(), nullptr);
    if (GetParam().notice)
        EXPECT_EQ(model->messages().notice(), QString::fromStdString(*GetParam().notice));
    else
        EXPECT_EQ(model->messages().notice(), std::nullopt);
    std::size_t transfers = 0;
    std::size_t removals = 0;
    // One job can carry several files, so the source roots are added up: four copied files count
    // as 4 whether they share a job or not. A job that is not a copy is counted as a removal.
    for (const Uuid &id : ids) {
        const std::optional<TransferJob> queued = job(id);
        ASSERT_TRUE(queued);
        (queued->operation == TransferOperation::copy ? transfers : removals) += queued->sourceRoots.size();
        EXPECT_EQ(queued->destinationRoot, rightFolder.string());
    }
    EXPECT_EQ(transfers, GetParam().transfers);
    EXPECT_EQ(removals, GetParam().removals);
    // Folders appear in neither count, so they are checked on disk, and before the jobs are waited
    // for: they must exist by the time the identifiers are returned. Names start at f1 and lines
    // at 0, hence the index less one.
    for (int index = 1; index <= number; ++index) {
        if (GetParam().lines[index - 1].first == Action::createDirectory) {
            EXPECT_TRUE(fs::is_directory(rightPath("f" + std::to_string(index))));
        }
    }
    // Lets the jobs finish before TearDown destroys the model they belong to.
    ASSERT_TRUE(settled(ids));
}

// Shared by two rows; the second adds the sentence about the files left out.
const std::string queuedFour =
    "2 files queued for removal and 4 for transfer. The queue shows what happens to each.";

// Skipped lines have a source and still count nowhere. Making folders brings a notice, though both
// of its numbers are 0. Three creates and one replace give 4 transfers. The 5 left out only adds a
// sentence and changes neither count, because those files are not among the lines. A create
// without a source is dropped, so two creates give 1.
INSTANTIATE_TEST_SUITE_P(
    AppSyncRun, OneWayNoticeTest,
    testing::Values(
        OneWayCase{"onlySkipLinesQueueNothingAndSayNothing",
                   {{Action::skip, true}, {Action::skip, true}},
                   0,
                   std::nullopt},
        OneWayCase{"twoFoldersAreMadeAndAnnounced",
                   {{Action::createDirectory, false}, {Action::createDirectory, false}},
                   0,
                   "0 files queued for removal and 0 for transfer. The queue shows what happens to "
                   "each."},
        OneWayCase{"copiesAndRemovals",
                   {{Action::create, true},
                    {Action::create, true},
                    {Action::create, true},
                    {Action::replace, true},
                    {Action::removeFromDestination, false},
                    {Action::removeFromDestination, false}},
                   0,
                   queuedFour,
                   4,
                   2},
        OneWayCase{"linesLeftOutAsChanged",
                   {{Action::create, true},
                    {Action::create, true},
                    {Action::create, true},
                    {Action::replace, true},
                    {Action::removeFromDestination, false},
                    {Action::removeFromDestination, false}},
                   5,
                   queuedFour + " 5 files changed since this list was made and were left out. Scan "
                                "again to include them.",
                   4,
                   2},
        OneWayCase{"createWithoutSourceIsNeitherQueuedNorCounted",
                   {{Action::create, false}, {Action::create, true}},
                   0,
                   "0 files queued for removal and 1 for transfer. The queue shows what happens to "
                   "each.",
                   1,
                   0}),
    [](const testing::TestParamInfo<OneWayCase> &info) { return info.param.name; });

// The entry asks for a folder, which needs no source file and would be visible on disk if the plan
// were carried out. Its absence shows that the run gives up before touching anything, and no
// notice claims otherwise.
TEST_F(AppSyncRunTest, NothingRunsWithoutASheet)
{
    SyncPlan::Entry entry;
    entry.action = Action::createDirectory;
    entry.destinationPath = rightPath("made");
    EXPECT_TRUE(awaitedValue(model->sync().runSyncPlan({entry}, 0)).empty());
    await(model->sync().runBothWays({}, 0));
    EXPECT_EQ(model->messages().notice(), std::nullopt);
    EXPECT_FALSE(fs::exists(rightPath("made")));
}

TEST_F(AppSyncRunTest, ScannedPlanRightToLeftCopiesIntoTheLeftFolderUnderGuards)
{
    // Three lines will be planned: new.txt is missing on the left, and the other two have an
    // older, shorter version there.
    test::writeAged(rightFolder / "new.txt", "new on the right");
    test::writeAged(rightFolder / "changed.txt", "the newer and longer text");
    test::writeAged(leftFolder / "changed.txt", "older", std::chrono::seconds(3600));
    test::writeAged(leftFolder / "moved meanwhile.txt", "old", std::chrono::seconds(3600));
    test::writeAged(rightFolder / "moved meanwhile.txt", "newer text", std::chrono::seconds(0));
    openSheet();
    // The left folder becomes the destination. This comes before the scan, as setting the
    // direction discards what a scan has found.
    model->requests().sync()->setDirection(SyncModel::Direction::rightToLeft);
    const SyncModel::Run run = scanAndRecheck();
    // Changed after the re-check: the replace expected the file as scanned, so it is left alone.
    test::writeAged(leftFolder / "moved meanwhile.txt", "edited meanwhile", std::chrono::seconds(60));
    // Both parts of the run are passed on: the entries that passed the re-check and the number of
    // those that did not.
    const std::vector<Uuid> ids = awaitedValue(model->sync().runSyncPlan(run.entries, run.staleCount));
    ASSERT_FALSE(ids.empty());
    ASSERT_TRUE(settled(ids));

    // No file is to be removed here, and the last identifier is taken as that of the copying job.
    const std::optional<TransferJob> copies = job(ids.back());
    ASSERT_TRUE(copies);
    EXPECT_EQ(copies->destinationRoot, leftFolder.string());
    EXPECT_EQ(copies->source, Place::thisMachine());
    EXPECT_EQ(copies->destination, Place::thisMachine());
    EXPECT_EQ(test::textOf(leftFolder / "new.txt"), "new on the right");
    EXPECT_EQ(test::textOf(leftFolder / "changed.txt"), "the newer and longer text");
    EXPECT_EQ(test::textOf(leftFolder / "moved meanwhile.txt"), "edited meanwhile");
    // The 3 includes the replace that was held back: the notice tells what was queued, not how
    // each file ended.
    EXPECT_EQ(model->messages().notice(),
              "0 files queued for removal and 3 for transfer. The queue shows what happens to each.");
}

// -- Both ways: the baseline --

TEST_F(AppSyncRunTest, RecordsTheBaselineOnlyOnceEveryJobHasCompleted)
{
    test::writeAged(leftFolder / "from left.txt", "left");
    test::writeAged(rightFolder / "from right.txt", "right");
    openSheet();
    // Only the run holds the sheet's model once the sheet has closed.
    const SyncPair pair = model->requests().sync()->pair();
    // The mode is set before the scan because setting it throws away an earlier result. The pair
    // was read first, since it is needed to look up the baseline when the sheet is gone.
    model->requests().sync()->setMode(SyncModel::Mode::bothWays);
    const SyncModel::Run run = scanAndRecheck();
    // This future ends only when the jobs are done and the baseline has been dealt with, so the
    // checks below need no further waiting.
    await(model->sync().runBothWays(run.work, run.staleCount));
    EXPECT_EQ(model->requests().sync(), nullptr);
    EXPECT_EQ(model->messages().notice(),
              "Synchronisation queued. The queue shows what happens to each file.");
    EXPECT_EQ(test::textOf(rightFolder / "from left.txt"), "left");
    EXPECT_EQ(test::textOf(leftFolder / "from right.txt"), "right");
    const TwoWaySync::Baseline first = storedBaseline(pair);
    // One entry for each of the two files, which are now on both sides.
    EXPECT_EQ(first.size(), 2u);

    // A new file on the left whose copy finds a file put on the right after the re-check: that copy needs
    // attention, so the run did not complete and the baseline stays as it was.
    test::writeAged(leftFolder / "late.txt", "left's");
    // The first run closed the sheet, so it is opened again; the panes still show the two folders.
    model->sync().synchronise();
    model->requests().sync()->setMode(SyncModel::Mode::bothWays);
    const SyncModel::Run late = scanAndRecheck();
    // Makes sure the copy that is about to collide is really planned; otherwise an unchanged
    // baseline would prove nothing.
    ASSERT_EQ(late.work.copiesToRight.size(), 1u);
    // Comes after the re-check, so only the guard of the copy job itself can notice this file.
    test::writeAged(rightFolder / "late.txt", "right's own");
    await(model->sync().runBothWays(late.work, late.staleCount));
    EXPECT_EQ(test::textOf(rightFolder / "late.txt"), "right's own");
    // The whole baseline is compared: late.txt must not be added, and the two entries of the first
    // run must not be lost.
    EXPECT_EQ(storedBaseline(pair), first);
}

// Two files that are alike need no job, yet the run still has to record that they agree, or a
// later deletion of one could not be told from a file that is new on the other side.
TEST_F(AppSyncRunTest, EmptyTwoWayWorkIsAnnouncedAndRecordedAtOnce)
{
    test::writeAged(leftFolder / "alike.txt", "same");
    test::writeAged(rightFolder / "alike.txt", "same");
    openSheet();
    model->requests().sync()->setMode(SyncModel::Mode::bothWays);
    ASSERT_TRUE(test::scans(*model->requests().sync()));
    // Read while the sheet is open, because the run closes it.
    const SyncPair pair = model->requests().sync()->pair();
    // The work is empty and the 2 is simply passed in, which is enough to add the sentence about
    // files left out.
    await(model->sync().runBothWays({}, 2));
    EXPECT_EQ(model->messages().notice(),
              "Synchronisation queued. The queue shows what happens to each file. 2 files "
              "changed since this list was made and were left out. Scan again to include them.");
    EXPECT_EQ(model->requests().sync(), nullptr);
    // The entry is alike.txt: the agreement found by the scan is recorded although no job ran.
    EXPECT_EQ(storedBaseline(pair).size(), 1u);
}

} // namespace
} // namespace corvane
