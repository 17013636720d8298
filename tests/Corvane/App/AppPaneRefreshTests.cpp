// The application model's refresh of folders that finished transfers touched, and synchronised browsing
// between the two sides, on this computer's disk: which tabs are listed again, how often and when (counted
// by a file service that counts its listings), and which steps the other pane repeats. Each test runs a
// started application in a private home.

#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/FolderRefresh.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneHistory.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Pane/SyncBrowsing.h"
#include "Corvane/Panes/PaneRefreshController.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Shared/AppMessages.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/CountingDisk.h"

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace corvane {
namespace {

using test::AppHome;
using Clock = test::CountingDisk::Clock;
using test::CountingDisk;

// Fixture for the tests on a running application. The private home and the Qt application are
// plain members, so they exist before SetUp makes the model. Being declared before it, they are
// also destroyed after it, so the model never outlives the home or the event loop it works with.
class AppPanesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<AppModel>();
        await(model->start());
    }

    // Runs the event loop until the future ends, for at most ten seconds. ASSERT_TRUE returns only
    // from this helper, so after a timeout the calling test is marked as failed but still goes on
    // to its next line.
    static void await(const QFuture<void> &future)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000)) << "the action did not end";
    }
    // Makes the folder with any missing parents below the private home. A folder that is already
    // there is no error, so two calls with the same name give the same path, which lets tabs on
    // both sides share one folder.
    std::string folder(const std::string &relative) const
    {
        const std::filesystem::path path = home.root() / relative;
        std::filesystem::create_directories(path);
        return path.string();
    }
    // The side's tab at `index` (made when missing) at `location`, listed, then counting its listings.
    std::shared_ptr<CountingDisk> tabAt(PaneTabsModel &side, std::size_t index, const std::string &location)
    {
        // With one tab open and `index` 1 this makes one more tab. It makes none when the index
        // already exists.
        while (side.count() <= index)
            await(side.newTab());
        PaneModel &tab = side.tab(index);
        tab.setLocation(location);
        await(tab.navigation().reload(false));
        auto disk = std::make_shared<CountingDisk>();
        // The counter goes in only after the reload above has ended, so that first listing is not
        // counted and the tests can reckon from 0. The tab and the caller share the disk: the tab
        // lists through it while the test reads its counts.
        tab.setService(disk);
        return disk;
    }

    AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
};

// -- Refresh of changed folders --

// The keys of a job's two sides: this computer's, and a saved server's.
const std::pair<std::string, std::string> upload{"local", "5E7A0F3C-0000-4000-8000-000000000001"};

// One row for FolderRefresh::foldersTouched: a transfer's sides, paths and operation, and the
// folders it must report.
struct TouchedCase {
    const char *name;
    // The first key belongs to the source path and the second to the target path. It is empty for
    // a job that is no longer held; the folders are then still reported, but without a side.
    std::optional<std::pair<std::string, std::string>> sides;
    const char *source;
    const char *target;
    TransferOperation operation;
    // Compared as a vector, so order counts: the target's folder comes first, then the source's
    // folder for a move.
    std::vector<TouchedFolder> expected;
};

class FoldersTouchedTest : public testing::TestWithParam<TouchedCase> {};

// Calls the static function alone, so these rows need neither a started application nor a private
// home.
TEST_P(FoldersTouchedTest, AreTheTargetsFolderAndForAMoveTheSourcesEachOnItsSide)
{
    const TouchedCase &row = GetParam();
    EXPECT_EQ(FolderRefresh::foldersTouched(row.sides, row.source, row.target, row.operation), row.expected);
}

// The removal row has the same path as source and target and expects one folder, on the second
// side. The row at the root checks that the parent of "/c.txt" comes out as "/" and not as an
// empty path. The row names become part of the test names, so they must be unique and hold no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rows, FoldersTouchedTest,
    testing::Values(
        TouchedCase{"copy",
                    upload,
                    "/home/a/in/x.txt",
                    "/srv/out/x.txt",
                    TransferOperation::copy,
                    {{upload.second, "/srv/out"}}},
        TouchedCase{"move",
                    upload,
                    "/home/a/in/x.txt",
                    "/srv/out/x.txt",
                    TransferOperation::move,
                    {{upload.second, "/srv/out"}, {upload.first, "/home/a/in"}}},
        TouchedCase{"removal",
                    upload,
                    "/srv/old/x.txt",
                    "/srv/old/x.txt",
                    TransferOperation::removeAtDestination,
                    {{upload.second, "/srv/old"}}},
        TouchedCase{
            "fileAtTheRoot", upload, "/in/c.txt", "/c.txt", TransferOperation::copy, {{upload.second, "/"}}},
        TouchedCase{"jobNoLongerHeld",
                    std::nullopt,
                    "/home/a/in/x.txt",
                    "/srv/out/x.txt",
                    TransferOperation::move,
                    {{std::nullopt, "/srv/out"}, {std::nullopt, "/home/a/in"}}}),
    [](const auto &info) { return info.param.name; });

TEST_F(AppPanesTest, ABurstOfFinishedItemsListsEachTabShowingTheirFolderOnceAfterTheQuietTime)
{
    const std::string out = folder("out");
    const auto leftOut = tabAt(model->sides().left(), 0, out);
    const auto leftElsewhere = tabAt(model->sides().left(), 1, folder("elsewhere"));
    const auto rightElsewhere = tabAt(model->sides().right(), 0, folder("elsewhere"));
    const auto rightOut = tabAt(model->sides().right(), 1, out); // not the current tab
    // Makes the first tab current, so that `rightOut` is listed while it is in the background.
    model->sides().right().setCurrentIndex(0);

    Clock::time_point last;
    for (int item = 0; item < 50; ++item) {
        last = Clock::now(); // before the note: the quiet time starts inside it
        // Both sides are "local" and the operation is a copy, so each of the 50 notes names only
        // `out`; the files differ but their folder is the same.
        model->paneRefresh().noteChangedFolders(FolderRefresh::foldersTouched(
            std::pair(std::string("local"), std::string("local")), folder("in") + "/f" + std::to_string(item),
            out + "/f" + std::to_string(item), TransferOperation::copy));
        // Lets the application handle events between the notes. A refresh that did not wait for
        // the quiet time could run here and would show up as an extra listing below.
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(model->paneRefresh().folderRefresh().refreshIsPending());

    // Waits for exactly one listing in each tab. A tab listed twice before the check would make
    // the wait time out instead of passing unseen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return leftOut->count() == 1 && rightOut->count() == 1; }, 10000));
    // `last` was taken before the final note, so the first listing must come at least the quiet
    // time after it. The two milliseconds allow for a timer that fires slightly early by this
    // clock.
    EXPECT_GE(leftOut->firstListing() - last, FolderRefresh::quietTime - std::chrono::milliseconds(2));
    // Lets remaining background work end before the counts are read again, so that a late second
    // listing would still be caught.
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_FALSE(model->paneRefresh().folderRefresh().refreshIsPending()) << "no second refresh is due";
    EXPECT_EQ(leftOut->count(), 1U);
    EXPECT_EQ(rightOut->count(), 1U);
    EXPECT_EQ(leftElsewhere->count(), 0U);
    EXPECT_EQ(rightElsewhere->count(), 0U);
    // Counts rounds of refreshing, not tabs or notes: 50 notes and two listed tabs make one.
    EXPECT_EQ(model->paneRefresh().folderRefresh().refreshCount(), 1);
    EXPECT_TRUE(model->paneRefresh().folderRefresh().changedFolders().empty());
}

TEST_F(AppPanesTest, AMoveListsTheTabsOfBothFoldersOnBothSidesButNoFlatListingNorATrailingSlash)
{
    const std::string in = folder("in");
    const std::string out = folder("out");
    // The same folder on disk, but written with a slash at its end. The changed folder is noted
    // without one, and this tab is expected not to match it.
    const auto trailingSlash = tabAt(model->sides().left(), 0, out + "/");
    const auto flat = tabAt(model->sides().left(), 1, out);
    // The tab's location stays `out`, the very path that is noted below, so only its flat listing
    // can keep it from being listed again.
    model->sides().left().tab(1).flat().setTitle("Branch of out");
    model->sides().left().tab(1).flat().setBranchRoot(out);
    const auto leftIn = tabAt(model->sides().left(), 2, in);
    const auto rightElsewhere = tabAt(model->sides().right(), 0, folder("elsewhere"));
    const auto rightOut = tabAt(model->sides().right(), 1, out);

    // A move touches two folders, `out` for the target and `in` for the source, both under the key
    // "local".
    model->paneRefresh().noteChangedFolders(
        FolderRefresh::foldersTouched(std::pair(std::string("local"), std::string("local")), in + "/x.txt",
                                      out + "/x.txt", TransferOperation::move));

    // The right side's tab at out is the last one listed: every other tab has had its turn by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rightOut->count() == 1; }, 10000));
    EXPECT_EQ(leftIn->count(), 1U);
    EXPECT_EQ(trailingSlash->count(), 0U);
    EXPECT_EQ(flat->count(), 0U);
    EXPECT_EQ(rightElsewhere->count(), 0U);
}

TEST_F(AppPanesTest, AChangedFolderListsOnlyTheTabsOfItsSideThoughAnotherSideHasItsPathToo)
{
    const std::string out = folder("out");
    const auto local = tabAt(model->sides().left(), 0, out);
    const auto server = tabAt(model->sides().right(), 0, out);
    ConnectionProfile profile({.id = Uuid::random(),
                               .name = "Test server",
                               .endpoint = Endpoint{"127.0.0.1", 22, TransferProtocol::sftp},
                               .username = "me",
                               .authMethod = AuthMethod::agent,
                               .remotePath = ""});
    // Turns the right tab into a server's tab by its profile alone. Its service is still the
    // counting disk, so its listings are counted and come from this computer's disk.
    model->sides().right().tab(0).setProfile(profile);
    FolderRefresh &refresh = model->paneRefresh().folderRefresh();

    // A server's side is keyed by its profile's id as text. The path is the same for both tabs, so
    // only this key tells them apart.
    model->paneRefresh().noteChangedFolders({{profile.id().toString(), out}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->count() == 1; }, 10000));
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_EQ(local->count(), 0U) << "this computer's folder of the same path was not changed";

    model->paneRefresh().noteChangedFolders({{std::string("local"), out}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return local->count() == 1; }, 10000));
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_EQ(server->count(), 1U) << "the server's folder of the same path was not changed";
    // The first refresh had settled before the second folder was noted, so the two notes cannot
    // merge into one round.
    EXPECT_EQ(refresh.refreshCount(), 2);
}

TEST_F(AppPanesTest, ACopyThroughTheQueueListsTheOtherTabsOfItsFolderAgain)
{
    const std::string in = folder("in");
    const std::string out = folder("out");
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        test::writeFile(std::filesystem::path(in) / name, name);
    // The returned counter is dropped because this test does not read it; the tab keeps the disk
    // alive.
    tabAt(model->sides().left(), 0, in);
    const auto leftOut = tabAt(model->sides().left(), 1, out); // not current, and not the destination
    model->sides().left().setCurrentIndex(0);
    tabAt(model->sides().right(), 0, out);

    // No test code notes a changed folder here: the refresh has to come from the finished items of
    // the queue itself.
    await(model->transfers().queueTransfer(
        {in + "/a.txt", in + "/b.txt", in + "/c.txt"}, &model->sides().left().currentTab(),
        model->sides().right().currentTab(), std::nullopt, TransferOperation::copy, std::nullopt));

    const PaneModel &otherTab = model->sides().left().tab(1);
    // Waits for the names and not for a count, because the tab may be listed while only one or two
    // of the three files have arrived.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return otherTab.entries().listedNames() && otherTab.entries().listedNames()->size() == 3; },
        20000));
    // A lower bound only: how many refreshes there are depends on how far apart the three copies
    // finish.
    EXPECT_GE(leftOut->count(), 1U);
}

TEST_F(AppPanesTest, TheExplicitRefreshesListBothPanesInOrderKeepingTheirEntries)
{
    const auto left = tabAt(model->sides().left(), 0, folder("l"));
    const auto right = tabAt(model->sides().right(), 0, folder("r"));
    // The future is kept and not awaited yet, so that the next check sees the pane while the
    // reload may still be running.
    const QFuture<void> both = model->paneRefresh().reloadBothCurrentTabs();
    EXPECT_NE(model->sides().left().currentTab().entries().content().kind, PaneContent::Kind::loading)
        << "entries kept";
    await(both);
    EXPECT_EQ(left->count(), 1U);
    EXPECT_EQ(right->count(), 1U);
    // The same two panes in the opposite order; each must be listed exactly once more.
    await(model->paneRefresh().reloadPanes(model->sides().right().currentTab(),
                                           model->sides().left().currentTab()));
    EXPECT_EQ(left->count(), 2U);
    EXPECT_EQ(right->count(), 2U);
}

// -- Synchronised browsing --

class SyncBrowsingTest : public AppPanesTest {
protected:
    // Builds the same tree below a and b, so that each step inside one has a counterpart in the
    // other. The base class must go first, since the folders need the home and the navigation
    // needs the started model.
    void SetUp() override
    {
        AppPanesTest::SetUp();
        for (const char *side : {"a", "b"}) {
            folder(std::string(side) + "/src/app/model");
            // A bounced step would carry the pane that moved first one level further, into app/app.
            folder(std::string(side) + "/src/app/app");
        }
        // Synchronised browsing is still off, so neither pane follows the other here. Each makes
        // one navigation, which leaves one earlier entry in its history; the history counts in the
        // tests start from that.
        goTo(model->sides().left().currentTab(), folder("a/src"));
        goTo(model->sides().right().currentTab(), folder("b/src"));
    }
    // Waits only for this pane's own navigation. What the other pane does in answer may still be
    // under way when it returns.
    static void goTo(PaneModel &pane, const std::string &location)
    {
        await(pane.navigation().navigate(location));
    }
    // Moves `pane` and waits until the other pane has followed to `followed` and listed it.
    void step(PaneModel &pane, const std::string &location, const std::string &followed)
    {
        goTo(pane, location);
        const PaneModel &other = model->sides().paneOpposite(pane);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The right location alone is not enough: the repeated move must also be over and
                // the listing finished. Otherwise the next step could start while the follower's
                // own report is still to come.
                return other.location() == followed && !model->paneRefresh().browsing().mirroredMove() &&
                       other.entries().content().kind != PaneContent::Kind::loading;
            },
            10000))
            << "the other pane is at " << other.location();
    }
    // Only builds the path, unlike `folder`, so a folder that a test wants missing stays missing.
    std::string at(const std::string &relative) const { return (home.root() / relative).string(); }
};

TEST_F(SyncBrowsingTest, StepsDownUpAndToTheRootAreRepeatedAndTheirEchoIsNot)
{
    PaneModel &left = model->sides().left().currentTab();
    PaneModel &right = model->sides().right().currentTab();
    EXPECT_FALSE(model->paneRefresh().synchronisedBrowsing()) << "off at launch";
    model->paneRefresh().setSynchronisedBrowsing(true);

    step(left, at("a/src/app"), at("b/src/app"));
    step(left, at("a/src/app/model"), at("b/src/app/model"));
    EXPECT_EQ(left.location(), at("a/src/app/model")) << "the right pane's own report came back";

    // Two levels up in a single navigation, from a/src/app/model to a/src; the other pane must
    // climb two levels as well, from b/src/app/model to b/src.
    step(left, at("a/src"), at("b/src"));
    // One entry from SetUp and one for each of the three steps so far make four. An extra move or
    // a repeated echo would raise the number.
    EXPECT_EQ(right.history().earlier().size(), 4U) << "one step in the right pane per step in the left";

    // Both are as deep: the left pane's levels up to "/" take the right pane there too.
    step(left, "/", "/");
    EXPECT_EQ(left.location(), "/");
    EXPECT_EQ(model->messages().notice(), std::nullopt);
    EXPECT_FALSE(model->paneRefresh().browsing().mirroredMove());
}

TEST_F(SyncBrowsingTest, AStepOfTheRightPaneIsRepeatedOnTheLeft)
{
    model->paneRefresh().setSynchronisedBrowsing(true);
    // Two levels down at once: app/model below b/src is repeated as app/model below a/src.
    step(model->sides().right().currentTab(), at("b/src/app/model"), at("a/src/app/model"));
    EXPECT_EQ(model->sides().right().currentTab().location(), at("b/src/app/model"));
}

TEST_F(SyncBrowsingTest, AfterTheSidesAreSwappedAStepOnTheLeftIsRepeatedOnTheRight)
{
    model->paneRefresh().setSynchronisedBrowsing(true);
    model->paneRefresh().swapPanes();
    PaneModel &left = model->sides().left().currentTab();
    // The swap carries the panes themselves across, so the left side now shows the folder the
    // right one had.
    ASSERT_EQ(left.location(), at("b/src"));

    step(left, at("b/src/app"), at("a/src/app"));
    EXPECT_EQ(left.location(), at("b/src/app"));
    // Compares addresses: the opposite of the left pane must be the very tab that the right side
    // holds after the swap.
    EXPECT_EQ(&model->sides().right().currentTab(), &model->sides().paneOpposite(left));
    EXPECT_EQ(model->messages().notice(), std::nullopt);

    // The pane that followed to a/src/app returns to the left side, keeping the location it
    // reached while it was on the right.
    model->paneRefresh().swapPanes();
    EXPECT_EQ(model->sides().left().currentTab().location(), at("a/src/app"))
        << "swapping twice gives each side back";
}

// One row in which the left pane moves and the right pane must stay at b/src.
struct LeftAloneCase {
    const char *name;
    const char *leftGoesTo; // below the private home
    bool on;
    bool rightFlat;
    // Null when the row needs no such file.
    const char *rightHasFile; // a file where the right pane's folder would be
    // Empty when the right pane must stay put without any notice.
    std::optional<QString> notice;
};

// SyncBrowsingTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class OtherPaneStaysTest : public SyncBrowsingTest, public testing::WithParamInterface<LeftAloneCase> {};

TEST_P(OtherPaneStaysTest, AndTheNoticeSaysWhy)
{
    const LeftAloneCase &row = GetParam();
    // Made only where the left pane goes. For a/src/docs nothing is made at b/src/docs, so the
    // right pane has nowhere to follow.
    folder(row.leftGoesTo);
    if (row.rightHasFile)
        test::writeFile(home.root() / row.rightHasFile, "not a folder");
    PaneModel &right = model->sides().right().currentTab();
    // Set after SetUp has navigated the pane and before the left pane moves, so the right pane is
    // already flat when the step would be repeated.
    if (row.rightFlat)
        right.flat().setTitle("Branch of src");
    model->paneRefresh().setSynchronisedBrowsing(row.on);

    goTo(model->sides().left().currentTab(), at(row.leftGoesTo));
    // Awaiting the left pane's navigation does not mean that the notice is there yet. Rows without
    // a notice have nothing to wait for and go straight to the checks.
    if (row.notice) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->messages().notice().has_value(); }, 10000));
    }
    EXPECT_EQ(model->messages().notice(), row.notice);
    EXPECT_EQ(right.location(), at("b/src"));
    // The one entry is SetUp's own navigation to b/src. This also catches a pane that left and
    // came back, which the location alone would not show.
    EXPECT_EQ(right.history().earlier().size(), 1U) << "the right pane went nowhere";
    EXPECT_FALSE(model->paneRefresh().browsing().mirroredMove());
}

const QString jumpNotice("The other pane did not follow: that was a jump, not a step into a folder.");

// a/src2 begins with the same characters as a/src but is its sibling, so comparing the paths as
// plain text would wrongly take it for a step down. A missing docs and a file named docs give the
// same notice, while a flat listing on the other side and browsing switched off give none.
INSTANTIATE_TEST_SUITE_P(
    Rows, OtherPaneStaysTest,
    testing::Values(
        LeftAloneCase{"jump", "elsewhere", true, false, nullptr, jumpNotice},
        LeftAloneCase{"siblingWithTheSameBeginningIsAJump", "a/src2", true, false, nullptr, jumpNotice},
        LeftAloneCase{"missingFolder", "a/src/docs", true, false, nullptr,
                      QString("The other pane stayed where it is: it has no docs.")},
        LeftAloneCase{"fileWhereTheFolderWouldBe", "a/src/docs", true, false, "b/src/docs",
                      QString("The other pane stayed where it is: it has no docs.")},
        LeftAloneCase{"flatListingOnTheOtherSide", "a/src/app", true, true, nullptr, std::nullopt},
        LeftAloneCase{"off", "a/src/app", false, false, nullptr, std::nullopt}),
    [](const auto &info) { return info.param.name; });

} // namespace
} // namespace corvane
