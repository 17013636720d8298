// Panes that follow changes made on disk by others: real folders watched through inotify, changed by
// another process, with the cursor, the marks and measured sizes surviving, and the setting obeyed.

#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"

#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneFolderWatch.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Preferences/Preferences.h"
#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/Pane/GatedPaneTest.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/support/CommandOutput.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::finishes;

// Generous: the watcher gathers a burst for 0.7 seconds before it reports it.
constexpr int eventTimeout = 10000;

void run(const std::vector<std::string> &argv)
{
    ASSERT_EQ(test::runCommand(argv).exitCode, 0) << argv.front();
}

class FollowDiskTest : public test::PaneTest {
protected:
    void SetUp() override
    {
        for (const char *name : {"a", "b", "c"})
            std::ofstream(temp / name) << name;
        fs::create_directory(temp / "sub");
        fs::create_directory(temp / "other");
        PaneFactories factories;
        factories.watcher = [this](const std::string &folder, std::function<void()> changed) {
            return DirectoryWatcher::make(QString::fromStdString(folder), [this, changed] {
                ++reports;
                changed();
            });
        };
        pane = std::make_unique<PaneModel>("Local", std::make_shared<LocalFileService>(),
                                           temp.path().string(), *defaults, std::move(factories));
        ASSERT_TRUE(finishes(pane->navigation().reload(false)));
        ASSERT_TRUE(pane->folderWatch().hasWatcher());
        QObject::connect(pane.get(), &PaneModel::changed, &context, [this](PaneModel::Field field) {
            if (field == PaneModel::Field::content &&
                pane->entries().content().kind == PaneContent::Kind::loading)
                ++loadingStates;
        });
    }

    // Runs `change` and waits until the pane shows `expected` and no refresh runs.
    template <typename Change> void afterDiskChange(Change change, const std::vector<std::string> &expected)
    {
        change();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return names() == expected && !pane->folderWatch().isFollowingDisk(); }, eventTimeout))
            << testing::PrintToString(names());
    }

    // Runs `change` and waits until the watcher has reported it and a refresh it started has ended.
    template <typename Change> void afterReportedChange(Change change)
    {
        const int before = reports;
        change();
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports > before; }, eventTimeout));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->folderWatch().isFollowingDisk(); }, eventTimeout));
    }

    std::vector<std::string> names() const { return pane->entries().visibleEntries().names; }

    Preferences preferences{*defaults};
    test::TempFolder temp;
    std::unique_ptr<PaneModel> pane;
    QObject context;
    int reports = 0;
    int loadingStates = 0;
};

TEST_F(FollowDiskTest, ChangesByAnotherProgramShowWithoutLoadingAndTheCursorAndMarksStay)
{
    pane->selection().focusEntry("b");
    pane->marks().replaceMarks(NameSet{"c"});

    afterDiskChange([&] { run({"touch", (temp / "d").string()}); }, {"other", "sub", "a", "b", "c", "d"});
    EXPECT_EQ(pane->selection().cursor().name, "b");
    EXPECT_EQ(pane->selection().cursor().marks, NameSet{"c"});

    // The entry under the cursor renamed away: the cursor goes to its neighbour in the previous order.
    afterDiskChange(
        [&] {
            run({"mv", (temp / "b").string(), (temp / "zz").string()});
        },
        {"other", "sub", "a", "c", "d", "zz"});
    EXPECT_EQ(pane->selection().cursor().name, "c");

    // A marked entry removed: its mark stays until an operation replaces the marks.
    afterDiskChange([&] { run({"rm", (temp / "c").string()}); }, {"other", "sub", "a", "d", "zz"});
    EXPECT_EQ(pane->selection().cursor().marks, NameSet{"c"});
    EXPECT_EQ(loadingStates, 0);
}

TEST_F(FollowDiskTest, AnIdenticalListingChangesNothingAndAFailedOneKeepsWhatIsShown)
{
    const std::int64_t version = pane->entries().contentVersion();
    test::ChangeRecorder recorder(*pane);
    // Setting a file's times to what they are is an attribute change the watcher reports, but the listing
    // stays the same.
    afterReportedChange([&] { run({"touch", "-r", (temp / "a").string(), (temp / "a").string()}); });
    EXPECT_EQ(pane->entries().contentVersion(), version);
    EXPECT_EQ(recorder.count(PaneModel::Field::content), 0u);
    EXPECT_EQ(recorder.count(PaneModel::Field::cursor), 0u);

    // A name that is not UTF-8 makes the strict listing fail: the last listing stays, silently.
    afterReportedChange([&] { std::ofstream(temp / std::string("bad\xff")) << "x"; });
    EXPECT_EQ(pane->entries().contentVersion(), version);
    EXPECT_EQ(pane->entries().content().kind, PaneContent::Kind::entries);
}

TEST_F(FollowDiskTest, WithTheSettingOffNothingChangesAndOnAgainTheNextChangeShows)
{
    preferences.browsing().setWatchesFolders(false);
    afterReportedChange([&] { run({"touch", (temp / "d").string()}); });
    EXPECT_EQ(names(), (std::vector<std::string>{"other", "sub", "a", "b", "c"}));

    preferences.browsing().setWatchesFolders(true);
    afterDiskChange(
        [&] {
            run({"touch", (temp / "e").string()});
        },
        {"other", "sub", "a", "b", "c", "d", "e"});
}

TEST_F(FollowDiskTest, OnlyTheSizeOfAFolderWhoseEntryChangedIsMeasuredAgain)
{
    std::ofstream(temp / "sub" / "inside") << "12345";
    std::ofstream(temp / "other" / "inside") << "123";
    ASSERT_TRUE(finishes(pane->navigation().reload(false))); // the folders' entries as they are now
    preferences.browsing().setMeasuresLocalFolders(true);
    pane->sizes().measuringSettingChanged(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pane->sizes().sortableSizes().size() == 2 && !pane->sizes().isMeasuring(); }, 5000));

    bool otherLostItsSize = false;
    QObject::connect(&pane->sizes(), &PaneSizes::changed, &context, [&](PaneSizes::Field field) {
        if (field == PaneSizes::Field::directorySizes && !pane->sizes().directorySizes().contains("other"))
            otherLostItsSize = true;
    });
    // Another program adds to "sub" and then touches its entry.
    std::ofstream(temp / "sub" / "more") << "1234567";
    run({"touch", "-m", "-d", "2020-02-02", (temp / "sub").string()});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !pane->sizes().isMeasuring() && pane->sizes().sortableSizes().contains("sub") &&
                   pane->sizes().sortableSizes().at("sub") == 12;
        },
        eventTimeout));
    EXPECT_EQ(pane->sizes().sortableSizes().at("other"), 3);
    EXPECT_FALSE(otherLostItsSize);
}

TEST_F(FollowDiskTest, ABranchViewIgnoresChanges)
{
    pane->flat().showBranch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->flat().isWalking(); }, 5000));
    const auto shown = pane->entries().content();
    afterReportedChange([&] { run({"touch", (temp / "d").string()}); });
    EXPECT_EQ(pane->entries().content(), shown);
}

// The refresh over a service the test answers: a pane that moved on meanwhile drops its result.
class GatedFollowTest : public test::GatedPaneTest {};

TEST_F(GatedFollowTest, GoingElsewhereWhileTheRefreshListsDropsItsResult)
{
    defaults->setBool(PreferenceKeys::watchesFolders, true);
    load({test::fileEntry("old")});
    const std::size_t before = service->listingCount();
    std::ofstream(watchedFolder / "new") << "x";
    ASSERT_TRUE(service->awaitListings(before + 1)) << "the watcher's refresh lists /srv";
    EXPECT_TRUE(pane->folderWatch().isFollowingDisk());
    pane->folderWatch().refreshAfterDiskChange(); // a second change while one refresh runs is ignored
    EXPECT_EQ(service->listingCount(), before + 1);

    const QFuture<void> moved = pane->navigation().navigate("/elsewhere");
    ASSERT_TRUE(service->awaitListings(before + 2));
    service->answerListingOf("/srv", test::listingOf({test::fileEntry("old"), test::fileEntry("new")}));
    service->answerListingOf("/elsewhere", test::listingOf({test::fileEntry("there")}));
    ASSERT_TRUE(finishes(moved));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->folderWatch().isFollowingDisk(); }, 5000));
    EXPECT_EQ(visibleNames(), std::vector<std::string>{"there"});
}

} // namespace
} // namespace corvane
