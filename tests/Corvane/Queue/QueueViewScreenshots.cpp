// The queue panel and a pane's arriving list as the user sees them: the empty panel, a panel with rows in all
// four sections (running progress, a row awaiting confirmation, a real failure with its detail), a long list
// scrolled midway, and the main window with the panel open over a pane that shows the folder the files go to,
// at its default size and at its narrowest.

#include "Corvane/App/AppModel.h"
#include "Corvane/CorvaneApp.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/MainWindow/ContentView.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/ArrivingList.h"
#include "Corvane/Panes/PaneListingArea.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/QueueView.h"
#include "Corvane/Widgets/IconTheme.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Queue/QueueRowsFixture.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempFolder.h"

#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

using State = TransferState;

// Rows of every section: two running copies (one with a total, one without), one awaiting confirmation,
// a paused one, one waiting for the network, finished and cancelled ones, and a removal.
std::vector<FixtureItem> everySection()
{
    // The values are name, state, bytes confirmed, total and verification level. A total of
    // nullopt gives a row whose size is unknown, which is a different case from a total of zero.
    // The failed row is not in this list, since its detail has to come from a real run.
    return {{"holiday-video-2024-final-cut.mov", State::transferring, 734'000'000, 1'900'000'000},
            {"Quarterly report.pdf", State::verifying, 2'400'000, 2'400'000},
            {"stream.log", State::transferring, 18'500'000, std::nullopt},
            {"archive.tar.gz", State::queued, 0, 52'000'000},
            {"design-notes.md", State::paused, 12'000, 40'000},
            {"dataset.csv", State::waitingForNetwork, 0, 9'000'000},
            {"photo-0001.jpg", State::completed, 3'100'000, 3'100'000, VerificationLevel::checksumVerified},
            {"photo-0002.jpg", State::completed, 2'900'000, 2'900'000, VerificationLevel::sizeChecked},
            {"old-build.zip", State::cancelled, 0, 80'000'000}};
}

class QueueViewScreenshots : public testing::Test {
protected:
    void SetUp() override { IconTheme::install(); }

    // Lets the widget settle before the picture is taken. A picture that could not be saved is
    // reported under its name but does not stop the test, so the remaining pictures are still
    // tried.
    void shoot(QWidget &widget, const QString &name)
    {
        test::settleForPicture();
        EXPECT_FALSE(saveScreenshot(widget, name).isEmpty()) << name.toStdString();
    }

    TestApplication application;
};

// One model and one view serve all the pictures, so the order matters: the empty panel has to be
// shot before the first job is stored, and each later picture also contains the rows added before
// it.
TEST_F(QueueViewScreenshots, EmptyAndEverySectionAndALongList)
{
    TempFolder folder;
    auto store = std::make_shared<SQLiteStateStore>(folder / "corvane.sqlite");
    InteractionCenter center;
    QueueModel model(store, &center, [] { return true; });
    QueueView view(model, [] {});
    view.resize(1100, 180);
    view.show();
    shoot(view, QStringLiteral("queue-panel-empty"));

    // Creates both folders but not the file, then resumes the job, so the row fails with a detail
    // written by the run. The assertion matters because the next pictures are meant to show that
    // row.
    ASSERT_TRUE(runFailingCopy(model, folder / "from", folder / "to", "budget-2025.xlsx").has_value());
    // The target folder need not exist on this computer: the job is stored and not resumed, so the
    // path serves as text for the destination line.
    ASSERT_TRUE(enqueueFixture(model, (folder / "from").string(), "/srv/www/releases/2025/downloads/mirror",
                               everySection()));
    // The operation belongs to the job and not to its items, so a removal row needs a job of its
    // own.
    ASSERT_TRUE(enqueueFixture(model, "/srv/www", "/srv/www", {{"stale.html", State::removingTarget}},
                               TransferOperation::removeAtDestination));
    // With "/" as the folder the fixture builds "/at-the-root.txt", without a doubled slash, and
    // the row shows the root as its destination.
    ASSERT_TRUE(
        enqueueFixture(model, (folder / "from").string(), "/", {{"at-the-root.txt", State::queued, 0, 10}}));
    shoot(view, QStringLiteral("queue-panel"));
    view.resize(1100, 760);
    shoot(view, QStringLiteral("queue-panel-every-section"));
    view.resize(640, 180);
    shoot(view, QStringLiteral("queue-panel-narrow"));

    std::vector<FixtureItem> many;
    for (int index = 0; index < 2000; ++index)
        many.push_back({"file-" + std::to_string(index) + ".dat", State::queued, 0, 4096});
    ASSERT_TRUE(enqueueFixture(model, (folder / "from").string(), (folder / "to").string(), many));
    view.resize(1100, 180);
    // Item views lay out their rows lazily, so the scroll bar's maximum may be out of date until
    // posted work has run. Half of an old maximum would not be the middle of the 2000 new rows.
    ASSERT_TRUE(test::postedWorkDelivered());
    view.list()->verticalScrollBar()->setValue(view.list()->verticalScrollBar()->maximum() / 2);
    shoot(view, QStringLiteral("queue-panel-long-list"));
}

TEST_F(QueueViewScreenshots, MainWindowWithThePanelOverTheFolderFilesArriveIn)
{
    AppHome home;
    const std::filesystem::path downloads = home.home() / "Downloads";
    writeFile(downloads / "already-here.txt", "x");
    CorvaneApp app(CorvaneApp::Tray::missing);
    app.mainWindow().show();
    PaneModel &left = app.model().sides().left().currentTab();
    // The pane begins by listing its first folder. Navigation waits until that listing has ended,
    // in whatever way it ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return left.entries().content().kind != PaneContent::Kind::loading; }));
    left.navigation().navigate(downloads.string());
    // Both conditions are needed: the entries of the previous folder would satisfy the first one
    // before the pane has reached the downloads folder.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return left.entries().content().kind == PaneContent::Kind::entries &&
               left.location() == downloads.string();
    }));

    // The target is the same string the pane was sent to, which lets the pane's arriving list
    // match these rows to its folder. The rows mix running, queued and completed states.
    ASSERT_TRUE(enqueueFixture(
        app.model().queue(), "/media/camera/DCIM", downloads.string(),
        {{"IMG_2041.jpg", State::transferring, 2'400'000, 4'800'000},
         {"IMG_2042.jpg", State::finalizing, 5'100'000, 5'100'000},
         {"IMG_2043.jpg", State::queued, 0, std::nullopt},
         {"IMG_2040.jpg", State::completed, 4'000'000, 4'000'000, VerificationLevel::sizeChecked}}));
    // Nothing here opens the panel; the window is expected to show the queue by itself once there
    // are rows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.mainWindow().content()->showsQueue(); }));
    auto *area = app.mainWindow().findChild<PaneListingArea *>();
    ASSERT_NE(area, nullptr);
    // The window can hold several listing areas, and it is enough that one of them has arriving
    // rows. The search is repeated on each try, so an area created meanwhile is found too.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (auto *listing : app.mainWindow().findChildren<PaneListingArea *>())
            if (!listing->arrivingList().rows().empty())
                return true;
        return false;
    }));
    shoot(app.mainWindow(), QStringLiteral("mainwindow-queue-arriving"));
    for (auto *listing : app.mainWindow().findChildren<PaneListingArea *>())
        if (!listing->arrivingList().rows().empty())
            shoot(listing->arrivingList(), QStringLiteral("arriving-list"));
    app.mainWindow().resize(MainWindow::minimumWindowSize);
    shoot(app.mainWindow(), QStringLiteral("mainwindow-queue-narrow"));
}

} // namespace
} // namespace corvane::test
