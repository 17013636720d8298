// The synchronisation model over folders of this computer: scans in both modes and what the settings do to
// them, unread folders, decisions kept across a change of masks, late results dropped, and the data-safety
// rulings carried out end to end through a real queue model and a real baseline database: an emptied side,
// a file turned into a link (both ways and one way) and an edit made during the run each keep every file.

#include "Corvane/Sync/SyncModel.h"

#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/HeldListingService.h"
#include "tests/Corvane/Sync/SyncTestSupport.h"
#include "tests/SQLiteStore/SqliteCli.h"

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

using Action = SyncPlan::Action;
using Mode = SyncModel::Mode;
using Direction = SyncModel::Direction;

class SyncModelTest : public PaneTest {
protected:
    // Both roots exist before a test starts, so a side without files is an empty folder and not an
    // unreadable one.
    SyncModelTest()
    {
        fs::create_directories(leftRoot);
        fs::create_directories(rightRoot);
    }

    // The model goes on using the panes it is given, so they are kept in the fixture, which
    // outlives a model held by a test. A second call replaces both panes and must not be made
    // while an earlier model is in use.
    std::unique_ptr<SyncModel> makeModel(std::shared_ptr<SyncBaselineStore> baselines)
    {
        leftPane = std::make_unique<PaneModel>("Left", std::make_shared<LocalFileService>(),
                                               leftRoot.string(), *defaults);
        rightPane = std::make_unique<PaneModel>("Right", std::make_shared<LocalFileService>(),
                                                rightRoot.string(), *defaults);
        return std::make_unique<SyncModel>(*leftPane, *rightPane, std::move(baselines));
    }
    std::unique_ptr<SyncModel> makeModel() { return makeModel(store); }

    // Re-checks, carries the run out through the queue and records the baseline.
    SyncModel::RunResult runBothWays(SyncModel &model, const std::function<void()> &beforeQueueing = {})
    {
        // beforeQueueing gives a test a moment after the re-check has passed, to change files that
        // the jobs will then meet.
        return test::runBothWays(model, queue, localTerms(rightRoot.string()), localTerms(leftRoot.string()),
                                 beforeQueueing);
    }

    // The order of the members counts: the roots and the database lie in the temporary folder, the
    // store opens the database, and the queue takes the store. The same store also keeps the
    // baselines of the models made here.
    TempFolder temp;
    fs::path leftRoot = temp / "left";
    fs::path rightRoot = temp / "right";
    fs::path database = temp / "corvane.sqlite";
    std::shared_ptr<SQLiteStateStore> store = std::make_shared<SQLiteStateStore>(database);
    SyncQueue queue{store};
    std::unique_ptr<PaneModel> leftPane;
    std::unique_ptr<PaneModel> rightPane;
};

TEST_F(SyncModelTest, OneWayScanPlansAndTheSettingsReplanOrDiscardIt)
{
    writeAged(leftRoot / "same.txt", "same");
    writeAged(rightRoot / "same.txt", "same");
    writeAged(leftRoot / "changed.txt", "the new text");
    writeAged(rightRoot / "changed.txt", "old");
    writeAged(leftRoot / "docs" / "new.txt", "new");
    writeAged(rightRoot / "extra.txt", "extra");
    fs::create_directories(leftRoot / "empty");
    const auto model = makeModel();
    std::vector<SyncModel::Field> fields;
    QObject::connect(model.get(), &SyncModel::changed,
                     [&](SyncModel::Field field) { fields.push_back(field); });

    ASSERT_TRUE(scans(*model));
    EXPECT_TRUE(model->found().scanned);
    EXPECT_TRUE(model->found().cannotReplace.empty()) << "the disk here replaces atomically";
    EXPECT_FALSE(model->found().deletionsBlocked);
    EXPECT_FALSE(model->message().has_value());
    // The two creates are followed by one replacement for changed.txt, no removal, and same.txt as
    // the file that needs nothing. The folder docs is not counted beside the file in it, and
    // extra.txt is left out while extras are kept.
    EXPECT_EQ(model->oneWayCounts(), (SyncModel::OneWayCounts{2, 1, 0, 1})) << "new file and empty folder";
    EXPECT_TRUE(model->oneWayCounts().hasChanges());
    // Three files on the left and three on the right; folders do not count.
    EXPECT_EQ(model->progress().files, 6);
    EXPECT_NE(std::ranges::find(fields, SyncModel::Field::isWorking), fields.end());

    // Options re-plan from the lists in memory: the extra file goes only now, though it was listed before.
    fs::remove(leftRoot / "same.txt");
    // Starts from a copy of the present options so that only the one setting differs.
    SyncPlan::Options options = model->options();
    options.removesExtras = true;
    model->setOptions(options);
    // Only the removals change, from 0 to 1. same.txt is still counted although it has left the
    // disk, which shows that the folders were not walked again.
    EXPECT_EQ(model->oneWayCounts(), (SyncModel::OneWayCounts{2, 1, 1, 1}));

    // The scan already went from left to right, so even setting the same direction discards it.
    model->setDirection(Direction::leftToRight);
    EXPECT_FALSE(model->found().scanned);
    EXPECT_TRUE(model->found().plan.empty());
    // A new scan is needed here, or there would be nothing left for setMode to discard.
    ASSERT_TRUE(scans(*model));
    model->setMode(Mode::oneWay);
    EXPECT_FALSE(model->found().scanned) << "setting the mode to its value discards the scan too";
    EXPECT_TRUE(model->found().plan.empty());
    EXPECT_FALSE(model->oneWayCounts().hasChanges());
}

TEST_F(SyncModelTest, TreeDeeperThanTheWalkBlocksDeletionsAndSaysWhere)
{
    // Gives back the folder that the walk does not get into, which the message has to name.
    const fs::path deep = writeTooDeep(leftRoot, SyncModel::maxDepth);
    writeAged(rightRoot / "extra.txt", "extra");
    const auto model = makeModel();
    // Extras are to be removed, so extra.txt would be planned for deletion if the left side had
    // been read completely.
    model->setOptions({"", "", true, 2.0});

    ASSERT_TRUE(scans(*model));
    EXPECT_TRUE(model->found().deletionsBlocked);
    EXPECT_EQ(model->message(), QString("1 folder could not be read: %1. Nothing is planned for "
                                        "deletion, because a folder that was not read looks like one that is "
                                        "empty.")
                                    .arg(QString::fromStdString(deep.string())));
    // extra.txt was not found on the left, but it could lie in the part that was not read, so it
    // stays.
    EXPECT_EQ(model->oneWayCounts().removed, 0);
    EXPECT_TRUE(std::ranges::none_of(model->found().plan, [](const SyncPlan::Entry &entry) {
        return entry.action == Action::removeFromDestination;
    }));
}

TEST_F(SyncModelTest, DecisionsOnPathsStillPlannedSurviveAChangeOfMasks)
{
    writeAged(leftRoot / "a.txt", "left a");
    writeAged(rightRoot / "a.txt", "right a, longer");
    writeAged(leftRoot / "b.log", "left b");
    writeAged(rightRoot / "b.log", "right b, longer");
    writeAged(leftRoot / "only-left.txt", "l");
    const auto model = makeModel(nullptr); // no store: every scan plans against an empty baseline
    model->setMode(Mode::bothWays);

    ASSERT_TRUE(scans(*model));
    EXPECT_TRUE(model->found().baseline.empty());
    // Without a baseline there is no telling which side changed, so two differing files are a
    // conflict, while a file on one side only is copied to the other.
    EXPECT_EQ(actions(model->found().bothWaysPlan),
              (std::map<std::string, std::string>{
                  {"a.txt", "conflict"}, {"b.log", "conflict"}, {"only-left.txt", "copy left"}}));
    model->setResolution("a.txt", TwoWaySync::Resolution::keepLeft);
    model->setResolution("b.log", TwoWaySync::Resolution::keepRight);
    // Keeping the left a.txt and copying only-left.txt make 2 copies to the right, and keeping the
    // right b.log makes 1 to the left. The two conflicts are still counted as conflicts after they
    // are decided.
    EXPECT_EQ(model->bothWaysCounts(), (SyncModel::BothWaysCounts{2, 1, 0, 2, 0}));

    TwoWaySync::Options options = model->bothWaysOptions();
    // Takes b.log out of the plan, and its decision goes with it. What remains is 2 copies to the
    // right, none to the left and 1 conflict.
    options.include = "*.txt";
    model->setBothWaysOptions(options);
    EXPECT_EQ(model->resolutions(), (TwoWaySync::Resolutions{{"a.txt", TwoWaySync::Resolution::keepLeft}}));
    EXPECT_EQ(model->bothWaysCounts(), (SyncModel::BothWaysCounts{2, 0, 0, 1, 0}));
}

TEST_F(SyncModelTest, ResultsOfAScanWhoseDirectionChangedAreDropped)
{
    // This service answers a listing only when the test tells it to, which holds the scan open
    // while the model is changed.
    const auto gated = std::make_shared<HeldListingService>();
    PaneModel left("Left", gated, "/held", *defaults);
    PaneModel right("Right", std::make_shared<LocalFileService>(), rightRoot.string(), *defaults);
    SyncModel model(left, right, store);
    writeAged(rightRoot / "a.txt", "a");

    const QFuture<void> scanning = model.scan();
    // Waits until the walk has really asked for the left folder, so that the change of direction
    // below falls within the scan.
    ASSERT_TRUE(gated->awaitListings(1));
    EXPECT_TRUE(model.isWorking());
    EXPECT_TRUE(model.scan().isFinished()) << "a second scan while one runs is ignored";
    EXPECT_TRUE(resultOf(model.run([](SyncModel::Run) { ADD_FAILURE() << "nothing is scanned"; })).refused);
    model.setDirection(Direction::rightToLeft);
    // The scan can now finish, but its lists were gathered for the earlier direction, so the model
    // must end idle and empty.
    gated->answerListing(0, listingOf({fileEntry("b.txt", 1)}));
    ASSERT_TRUE(finishes(scanning));
    EXPECT_FALSE(model.isWorking());
    EXPECT_FALSE(model.found().scanned);
    EXPECT_TRUE(model.found().sourceFiles.empty()) << "nothing of the dropped scan is taken over";
}

// A scan plans on the helper with the options it began with; options changed while it walked must win.
TEST_F(SyncModelTest, OptionsChangedWhileAScanWalksArePlannedWhenItArrives)
{
    const auto gated = std::make_shared<HeldListingService>();
    PaneModel left("Left", gated, "/held", *defaults);
    PaneModel right("Right", std::make_shared<LocalFileService>(), rightRoot.string(), *defaults);
    SyncModel model(left, right, store);
    writeAged(rightRoot / "extra.txt", "extra");
    writeAged(rightRoot / "kept.log", "kept");

    QFuture<void> scanning = model.scan();
    ASSERT_TRUE(gated->awaitListings(1));
    // Excludes the logs and asks for extras to be removed, while the scan that is under way began
    // with neither.
    model.setOptions({"", "*.log", true, 2.0});
    gated->answerListing(0, listingOf({fileEntry("a.txt", 1), fileEntry("b.log", 1)}));
    ASSERT_TRUE(finishes(scanning));
    std::map<std::string, Action> oneWay;
    for (const SyncPlan::Entry &entry : model.found().plan)
        oneWay.emplace(entry.relativePath, entry.action);
    // The options the scan started with would have created b.log and removed nothing. kept.log is
    // missing on the left, but the mask leaves it out altogether, so it is not taken for an extra.
    EXPECT_EQ(oneWay, (std::map<std::string, Action>{{"a.txt", Action::create},
                                                     {"extra.txt", Action::removeFromDestination}}));

    model.setMode(Mode::bothWays);
    scanning = model.scan();
    // The service counts listings over both scans, so this one is the second and is answered with
    // index 1 below.
    ASSERT_TRUE(gated->awaitListings(2));
    model.setBothWaysOptions({"*.txt", "", false, 2.0, false});
    gated->answerListing(1, listingOf({fileEntry("a.txt", 1), fileEntry("b.log", 1)}));
    ASSERT_TRUE(finishes(scanning));
    // The include mask leaves out both logs. No run has been recorded, so a file on one side only
    // counts as new and is copied across instead of being deleted.
    EXPECT_EQ(actions(model.found().bothWaysPlan),
              (std::map<std::string, std::string>{{"a.txt", "copy left"}, {"extra.txt", "copy right"}}));
}

TEST_F(SyncModelTest, StoppedScanCountsWhatItDidNotListAsUnread)
{
    const auto gated = std::make_shared<HeldListingService>();
    PaneModel left("Left", gated, "/held", *defaults);
    PaneModel right("Right", std::make_shared<LocalFileService>(), rightRoot.string(), *defaults);
    SyncModel model(left, right, store);
    model.setOptions({"", "", true, 2.0});
    writeAged(rightRoot / "extra.txt", "extra");

    const QFuture<void> scanning = model.scan();
    ASSERT_TRUE(gated->awaitListings(1));
    // The stop comes while the listing of /held is still awaited. Its answer is used, but the
    // folder sub that it names is not entered and counts as unread.
    model.stopScan();
    gated->answerListing(0, listingOf({folderEntry("sub"), fileEntry("a.txt", 1)}));
    ASSERT_TRUE(finishes(scanning));
    EXPECT_TRUE(model.found().scanned) << "a stopped scan's results are taken over";
    EXPECT_TRUE(model.found().deletionsBlocked);
    EXPECT_TRUE(
        model.message().value_or("").startsWith("2 folders could not be read, starting with /held/sub."));
    // extra.txt is missing from the left list and extras are to go, but a list that was cut short
    // cannot prove that the file is gone.
    EXPECT_EQ(model.oneWayCounts().removed, 0);
    EXPECT_EQ(gated->listingCount(), 1u) << "the folder below was never listed";
}

TEST_F(SyncModelTest, NothingIsRecordedOnceAPaneShowsAnotherFolder)
{
    writeAged(leftRoot / "a.txt", "a");
    const auto model = makeModel();
    model->setMode(Mode::bothWays);
    ASSERT_TRUE(scans(*model));
    std::optional<SyncModel::Run> handed;
    EXPECT_TRUE(resultOf(model->run([&](SyncModel::Run run) { handed = std::move(run); })).handedOver);
    ASSERT_TRUE(handed);
    // a.txt exists on the left only, so the copies to the right are the whole run.
    queue.carryOut(handed->toRight, localTerms(rightRoot.string()));
    EXPECT_EQ(textOf(rightRoot / "a.txt"), "a");

    // The pane moves away after the copy has succeeded and before the baseline is recorded. The
    // work then no longer belongs to the folders on show, and recording it could file it under the
    // wrong pair.
    leftPane->setLocation(temp.path().string());
    ASSERT_TRUE(finishes(model->recordBaselines(handed->work)));
    EXPECT_TRUE(model->found().baseline.empty());
    // Asks the database itself, so the check does not rest on what the model believes.
    EXPECT_EQ(sqliteCli(database, "SELECT count(*) FROM sync_baselines;"), "0");
}

// -- The data-safety rulings, each carried out through the queue --

TEST_F(SyncModelTest, EmptiedSidePlansNoDeletionAndKeepsEveryFile)
{
    writeAged(leftRoot / "a.txt", "a");
    writeAged(leftRoot / "sub" / "b.txt", "b");
    const auto model = makeModel();
    model->setMode(Mode::bothWays);
    // Deletions are switched on, so only the rule under test can keep the files.
    model->setBothWaysOptions({"", "", true, 2.0, false});
    ASSERT_TRUE(scans(*model));
    runBothWays(*model);
    // The first run has to leave a baseline of both files. Without one, files missing on the left
    // would look new on the right, and no deletion would be at stake.
    ASSERT_EQ(sqliteCli(database, "SELECT count(*) FROM sync_baselines;"), "2");
    const auto before = digests(rightRoot);
    ASSERT_EQ(before.size(), 2u);

    // The left folder now shows nothing, as an unmounted volume's mount point does.
    fs::remove_all(leftRoot);
    fs::create_directories(leftRoot);
    ASSERT_TRUE(scans(*model));
    EXPECT_TRUE(model->found().deletionsBlocked);
    EXPECT_EQ(model->message(), "this computer holds none of the files it had after the last run, so nothing "
                                "is planned for deletion.");
    EXPECT_EQ(model->bothWaysCounts().removed, 0);
    // Carries out whatever was planned, so the digests show that the files survive the run itself
    // and not only that the plan looks harmless.
    runBothWays(*model);
    EXPECT_EQ(digests(rightRoot), before);
}

TEST_F(SyncModelTest, FileTurnedIntoALinkIsNeverReadAsDeleted)
{
    writeAged(leftRoot / "a.txt", "a");
    writeAged(leftRoot / "keep.txt", "keep");
    const auto model = makeModel();
    model->setMode(Mode::bothWays);
    model->setBothWaysOptions({"", "", true, 2.0, false});
    ASSERT_TRUE(scans(*model));
    runBothWays(*model);
    const auto before = digests(rightRoot);

    // a.txt is in the baseline and deletions are on, so a plain absence on the left would be
    // planned as a removal on the right. The name is still there, as a link that the walk skips.
    fs::remove(leftRoot / "a.txt");
    fs::create_symlink(leftRoot / "keep.txt", leftRoot / "a.txt");
    ASSERT_TRUE(scans(*model));
    EXPECT_FALSE(model->found().deletionsBlocked) << "a skipped link is no unread folder";
    // The copy on the right stays, and the link is not followed: a.txt does not take on the text
    // of keep.txt.
    EXPECT_EQ(actions(model->found().bothWaysPlan),
              (std::map<std::string, std::string>{{"a.txt", "keep left"}, {"keep.txt", "unchanged"}}));
    runBothWays(*model);
    EXPECT_EQ(digests(rightRoot), before);
}

// One way, the destination files whose source the walk skipped stay, however the plan is made again: a file
// that became a link and the files below a folder that became one. Only a file the source lacks is removed.
TEST_F(SyncModelTest, OneWaySourceTurnedIntoALinkKeepsItsDestinationFile)
{
    writeAged(leftRoot / "keep.txt", "keep");
    // Three names on the right have no ordinary file on the left: a.txt is a link there, docs is a
    // link to a folder without b.txt, and extra.txt is missing. Only the last may be removed.
    fs::create_symlink(leftRoot / "keep.txt", leftRoot / "a.txt");
    fs::create_directories(temp / "elsewhere");
    fs::create_directory_symlink(temp / "elsewhere", leftRoot / "docs");
    writeAged(rightRoot / "keep.txt", "keep");
    writeAged(rightRoot / "a.txt", "a");
    writeAged(rightRoot / "docs" / "b.txt", "b");
    writeAged(rightRoot / "extra.txt", "extra");
    const auto model = makeModel();
    model->setOptions({"", "", true, 2.0});

    ASSERT_TRUE(scans(*model));
    // Reads the model's present plan at each call, so it can be used again after the options
    // change.
    const auto removals = [&] {
        std::vector<std::string> paths;
        for (const SyncPlan::Entry &entry : model->found().plan)
            if (entry.action == Action::removeFromDestination)
                paths.push_back(entry.relativePath);
        return paths;
    };
    EXPECT_FALSE(model->found().deletionsBlocked) << "a skipped link is no unread folder";
    EXPECT_EQ(removals(), std::vector<std::string>{"extra.txt"});
    // Any changed option makes the plan again without a walk. The skipped links have to be
    // remembered along with the lists, or a.txt and docs/b.txt would now look like extras.
    model->setOptions({"", "", true, 3.0});
    EXPECT_EQ(removals(), std::vector<std::string>{"extra.txt"}) << "planned again from the lists in memory";
}

TEST_F(SyncModelTest, FileEditedDuringTheRunKeepsItsBytes)
{
    writeAged(leftRoot / "a.txt", "a, first");
    writeAged(leftRoot / "b.txt", "b, first");
    writeAged(leftRoot / "c.txt", "c, first");
    const auto model = makeModel();
    model->setMode(Mode::bothWays);
    model->setBothWaysOptions({"", "", true, 2.0, false});
    ASSERT_TRUE(scans(*model));
    // Brings the three files to the right and records them, so the changes below are measured
    // against a common state.
    runBothWays(*model);

    writeAged(leftRoot / "a.txt", "a, edited on the left", std::chrono::seconds(-60));
    writeAged(leftRoot / "b.txt", "b, edited on the left", std::chrono::seconds(-60));
    fs::remove(leftRoot / "c.txt");
    ASSERT_TRUE(scans(*model));
    // The right side still matches the baseline, so the edits on the left win, and the file
    // deleted on the left is to be removed on the right.
    EXPECT_EQ(actions(model->found().bothWaysPlan),
              (std::map<std::string, std::string>{
                  {"a.txt", "copy left"}, {"b.txt", "copy left"}, {"c.txt", "remove right"}}));
    // Between the scan and the run, the right a.txt is edited: left out by the re-check. After the re-check,
    // while the jobs wait in the queue, the right b.txt and c.txt are edited: neither overwritten nor
    // deleted.
    writeAged(rightRoot / "a.txt", "a, edited on the right before the run", std::chrono::seconds(-120));
    const SyncModel::RunResult result = runBothWays(*model, [&] {
        writeAged(rightRoot / "b.txt", "b, edited on the right during the run", std::chrono::seconds(-120));
        writeAged(rightRoot / "c.txt", "c, edited on the right during the run", std::chrono::seconds(-120));
    });
    EXPECT_TRUE(result.handedOver);
    // Only a.txt was changed before the re-check. b.txt and c.txt pass it and are held back later,
    // by the jobs, so they are not counted here.
    EXPECT_EQ(result.staleCount, 1);
    EXPECT_EQ(actions(model->found().stale), (std::map<std::string, std::string>{{"a.txt", "copy left"}}));
    EXPECT_EQ(textOf(rightRoot / "a.txt"), "a, edited on the right before the run");
    EXPECT_EQ(textOf(rightRoot / "b.txt"), "b, edited on the right during the run");
    EXPECT_EQ(textOf(rightRoot / "c.txt"), "c, edited on the right during the run");
    // Holding back the copy must not touch its source either.
    EXPECT_EQ(textOf(leftRoot / "b.txt"), "b, edited on the left");
    const std::vector<QueueRow> rows = queue.rowsFor((rightRoot / "b.txt").string());
    ASSERT_EQ(rows.size(), 2u) << "the first run's copy and this one's";
    // The copy of the first run went through, so the single row that needs attention is the one
    // from this run.
    EXPECT_EQ(std::ranges::count(rows, TransferState::needsAttention, &QueueRow::state), 1);

    // Nothing was agreed on for the three paths, so the next scan shows each as a conflict.
    ASSERT_TRUE(scans(*model));
    // a.txt and b.txt now differ from the baseline on both sides. c.txt is missing on the left but
    // was edited on the right, so its deletion is no longer carried over and has to be decided.
    EXPECT_EQ(actions(model->found().bothWaysPlan),
              (std::map<std::string, std::string>{
                  {"a.txt", "conflict"}, {"b.txt", "conflict"}, {"c.txt", "conflict"}}));
}

} // namespace
} // namespace corvane::test
