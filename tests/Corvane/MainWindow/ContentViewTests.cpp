/*
 * Checks the main window's content view together with a whole application model kept in a home
 * folder of its own. Tests change preferences, requests, sides, queue counts or messages and read
 * the result from the view's widgets, or click a widget and read the model. Plain signals take
 * effect before the setter returns, so those checks follow directly. Layout changes and work of
 * the queue, the connections or navigation finish in the event loop, so those tests wait first.
 * The last group replaces folder measuring with a recorder and follows the setting that turns it
 * on and off.
 */
#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/MainWindow/BannerColumn.h"
#include "Corvane/MainWindow/ContentView.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/PanesArea.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Preview/PreviewModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/QueueSummary.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Terminal/TerminalController.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/TransferJob.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTcpServer>
#include <QTest>

#include <functional>

namespace corvane {
namespace {

class ContentViewTest : public ::testing::Test {
protected:
    // The members are built in this order and destroyed in reverse: the view goes before the model
    // it shows, and the home folder outlasts both.
    test::AppHome home;
    test::TestApplication application;
    AppModel model;
    // The factory gives each pane an empty widget, so the tests look at the arrangement around the
    // panes and not at file lists.
    ContentView view{contentModels(model), [](PaneModel &, bool) -> QWidget * { return new QWidget; }};

    void SetUp() override
    {
        view.resize(1200, 800);
        // QWidget::isVisible() is true only when the parents are shown as well, so the visibility
        // checks in the tests rest on this.
        view.show();
    }

    // What the queue model says when its rows change to `counts` (the rows themselves:
    // TheStripCountsTheQueueModelsRows).
    void sayCounts(QueueCounts counts) { emit model.queue().countsChanged(counts); }

    // A stand-in for a region's view.
    static QWidget *region(const char *name)
    {
        auto *widget = new QLabel(QString::fromLatin1(name));
        // The object name lets a test find the widget again inside the view with findChild.
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    }
};

TEST_F(ContentViewTest, SidebarRequestsActFromTheAutomaticState)
{
    view.setSidebar(region("sidebar"));
    ASSERT_EQ(view.columns(), ContentView::Columns::automatic);
    EXPECT_TRUE(view.sidebarColumn()->isVisible());
    EXPECT_GE(view.sidebarColumn()->width(), ContentView::sidebarMinimumWidth);

    // The automatic state already shows the sidebar, so the first toggle must hide it. The second
    // goes to all and not back to automatic.
    model.requests().requestSidebarToggle();
    EXPECT_EQ(view.columns(), ContentView::Columns::detailOnly);
    EXPECT_FALSE(view.sidebarColumn()->isVisible());
    model.requests().requestSidebarToggle();
    EXPECT_EQ(view.columns(), ContentView::Columns::all);
    EXPECT_TRUE(view.sidebarColumn()->isVisible());

    // Unlike a toggle, a request to show may be repeated: all stays all after two of them, and
    // detailOnly becomes all after one.
    model.requests().requestSidebarShow();
    model.requests().requestSidebarShow();
    EXPECT_EQ(view.columns(), ContentView::Columns::all);
    model.requests().requestSidebarToggle();
    model.requests().requestSidebarShow();
    EXPECT_EQ(view.columns(), ContentView::Columns::all);
}

TEST_F(ContentViewTest, AnEmptyPlaceTakesNoRoom)
{
    EXPECT_FALSE(view.sidebarColumn()->isVisible());
    // Both settings are on but neither region has been given a widget, so the settings alone must
    // not open an area.
    model.preferences().browsing().setUsesFunctionKeys(true);
    model.preferences().browsing().setShowsCommandLine(true);
    EXPECT_FALSE(view.functionKeyArea()->isVisible());
    EXPECT_FALSE(view.commandLineArea()->isVisible());
    EXPECT_TRUE(view.queueDivider()->isVisible());
    EXPECT_TRUE(view.queueSummary()->isVisible());
    // No queue panel has been set either, so there is nothing that the button could show.
    EXPECT_FALSE(view.queueSummary()->showButton()->isVisible());
}

TEST_F(ContentViewTest, FunctionKeysOffRemoveTheBarAndItsDividerOnly)
{
    model.preferences().browsing().setUsesFunctionKeys(true);
    view.setFunctionKeyBar(region("keys"));
    EXPECT_TRUE(view.functionKeyArea()->isVisible());
    EXPECT_TRUE(view.findChild<QWidget *>(QStringLiteral("keys"))->isVisible());

    model.preferences().browsing().setUsesFunctionKeys(false);
    EXPECT_FALSE(view.functionKeyArea()->isVisible());
    // The divider and the strip belong to the queue and must outlast the function key bar.
    EXPECT_TRUE(view.queueDivider()->isVisible());
    EXPECT_TRUE(view.queueSummary()->isVisible());
}

TEST_F(ContentViewTest, TheCommandLineShowsOnlyForAPlainLocalFolder)
{
    view.setCommandLine(region("command line"));
    EXPECT_FALSE(view.commandLineArea()->isVisible());
    model.preferences().browsing().setShowsCommandLine(true);
    EXPECT_TRUE(view.commandLineArea()->isVisible());

    // With the setting on, the line needs a focused pane that is local and has no flat title. Each
    // condition is broken and restored by itself, so a failure points at one of them.
    PaneModel &pane = model.sides().focusedPane();
    pane.setIsRemote(true);
    EXPECT_FALSE(view.commandLineArea()->isVisible());
    pane.setIsRemote(false);
    EXPECT_TRUE(view.commandLineArea()->isVisible());
    pane.flat().setTitle("Everything under Documents");
    EXPECT_FALSE(view.commandLineArea()->isVisible());
    pane.flat().setTitle(std::nullopt);

    // The other side's server counts once it has the focus.
    model.sides().otherPane().setIsRemote(true);
    // The unfocused side is remote now, which must not matter until the focus moves there.
    EXPECT_TRUE(view.commandLineArea()->isVisible());
    model.sides().setFocusedPaneIsLeft(!model.sides().focusedPaneIsLeft());
    EXPECT_FALSE(view.commandLineArea()->isVisible());
    // The focus has moved, so this is the pane that was made remote through otherPane() above.
    model.sides().focusedPane().setIsRemote(false);
    EXPECT_TRUE(view.commandLineArea()->isVisible());
}

TEST_F(ContentViewTest, QuickViewTakesTheUnfocusedSideUnlessOnlyTheFocusedSideShows)
{
    PanesArea &panes = *view.panes();
    QWidget *quickView = region("quick view");
    view.setQuickViewPane(quickView);
    // With the focus on the right the quick view belongs on the left. Moving the focus back must
    // swap the two places, not just keep the quick view where it was.
    model.sides().setFocusedPaneIsLeft(false);
    model.requests().setQuickViewActive(true);
    EXPECT_EQ(panes.leftView(), quickView);
    EXPECT_EQ(panes.rightView(), panes.rightTabs());
    model.sides().setFocusedPaneIsLeft(true);
    EXPECT_EQ(panes.leftView(), panes.leftTabs());
    EXPECT_EQ(panes.rightView(), quickView);

    model.requests().setShowsOnlyFocusedPane(true);
    EXPECT_EQ(panes.arrangement(), PanesArea::Arrangement::focusedOnly);
    EXPECT_EQ(panes.leftView(), panes.leftTabs());
    // With one side alone, the left place holds the focused side's tabs whichever side that is,
    // and the right place is empty. So after the next focus change leftView() is the right side's
    // tabs.
    EXPECT_EQ(panes.rightView(), nullptr);
    EXPECT_FALSE(quickView->isVisible());
    model.sides().setFocusedPaneIsLeft(false);
    EXPECT_EQ(panes.leftView(), panes.rightTabs());
    EXPECT_EQ(panes.rightView(), nullptr);
    EXPECT_FALSE(panes.leftTabs()->isVisible());
}

TEST_F(ContentViewTest, StackedPanesPutTheLeftSideOnTop)
{
    PanesArea &panes = *view.panes();
    EXPECT_EQ(panes.splitter()->orientation(), Qt::Horizontal);
    EXPECT_LT(panes.leftTabs()->x(), panes.rightTabs()->x());
    // The tolerance allows for rounding: 1195 pixels, for example, can only be split into 597 and
    // 598.
    EXPECT_NEAR(panes.leftTabs()->width(), panes.rightTabs()->width(), 2);

    model.preferences().browsing().setPanesAreStacked(true);
    EXPECT_EQ(panes.arrangement(), PanesArea::Arrangement::stacked);
    EXPECT_EQ(panes.splitter()->orientation(), Qt::Vertical);
    // The orientation changes at once, but the children get their new places from a later layout
    // pass, so the positions have to be waited for.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return panes.leftTabs()->y() + panes.leftTabs()->height() <= panes.rightTabs()->y(); }));
    EXPECT_NEAR(panes.leftTabs()->height(), panes.rightTabs()->height(), 2);
}

TEST_F(ContentViewTest, AMovedSplitOutlastsFocusChangesAndTheFocusedSideAlone)
{
    QSplitter &splitter = *view.panes()->splitter();
    const int total = splitter.sizes().at(0) + splitter.sizes().at(1);
    // An uneven split, such as 250 and 750 of 1000, so that a reset to equal halves would be
    // noticed.
    splitter.setSizes({total / 4, total - total / 4});
    // Read back instead of using the numbers given, since the splitter may adjust them to the
    // limits of its children.
    const QList<int> moved = splitter.sizes();
    model.sides().setFocusedPaneIsLeft(false);
    model.sides().setFocusedPaneIsLeft(true);
    EXPECT_EQ(splitter.sizes(), moved);
    model.requests().setShowsOnlyFocusedPane(true);
    model.requests().setShowsOnlyFocusedPane(false);
    // Hiding a side changes the splitter's sizes, and the moved split may return only once the
    // layout has run again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return splitter.sizes() == moved; })) << splitter.sizes().at(1);
}

TEST_F(ContentViewTest, APressAnywhereInASideFocusesIt)
{
    ASSERT_TRUE(model.sides().focusedPaneIsLeft());
    // The empty widget from the fixture's factory. It does nothing with a press itself, so the
    // side has to notice presses on its children.
    QWidget *inside = view.panes()->rightTabs()->paneView();
    ASSERT_NE(inside, nullptr);
    QTest::mouseClick(inside, Qt::LeftButton);
    EXPECT_FALSE(model.sides().focusedPaneIsLeft());
    // Now the tab area itself gets the press, not the pane view inside it.
    QTest::mouseClick(view.panes()->leftTabs(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(model.sides().focusedPaneIsLeft());
}

TEST_F(ContentViewTest, TheQueueOpensWhenItGainsItsFirstRow)
{
    QWidget *panel = region("queue panel");
    view.setQueuePanel(panel);
    // Setting the panel makes the strip's button available but does not open the queue.
    EXPECT_TRUE(view.queueSummary()->showButton()->isVisible());
    EXPECT_FALSE(panel->isVisible());

    // The counts go from no row to one, which opens the panel; the strip gives way to it.
    sayCounts({1, 1, 0});
    EXPECT_TRUE(view.showsQueue());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->height(), ContentView::queuePanelHeight);
    EXPECT_FALSE(view.queueSummary()->isVisible());

    // Removing the last row leaves it open; collapsed, later rows do not reopen it until it was empty.
    sayCounts({});
    EXPECT_TRUE(view.showsQueue());
    view.setShowsQueue(false);
    // The queue was emptied just before, so going from 0 to 2 rows counts as gaining a first row
    // again. Going from 2 to 3 further down does not, and the panel stays collapsed.
    sayCounts({2, 2, 0});
    EXPECT_TRUE(view.showsQueue());
    view.setShowsQueue(false);
    sayCounts({3, 2, 1});
    EXPECT_FALSE(view.showsQueue());
    EXPECT_TRUE(view.queueSummary()->isVisible());
    // The strip has the latest counts although the panel was open for some of the changes.
    EXPECT_EQ(view.queueSummary()->counts(), (QueueCounts{3, 2, 1}));
    EXPECT_EQ(view.activeRowCount(), 2);

    view.queueSummary()->showButton()->click();
    EXPECT_TRUE(view.showsQueue());
}

TEST_F(ContentViewTest, TransferActivityFollowsChangesOfTheActiveAndAttentionCounts)
{
    QSignalSpy activity(&view, &ContentView::transferActivityChanged);
    sayCounts({1, 1, 0});
    EXPECT_EQ(activity.count(), 1);
    sayCounts({2, 1, 0}); // a paused row more: neither count moves
    EXPECT_EQ(activity.count(), 1);
    sayCounts({2, 1, 1});
    EXPECT_EQ(activity.count(), 2);
    // A falling count is a change too: active goes from 1 to 0 while the third number stays at 1.
    sayCounts({2, 0, 1});
    EXPECT_EQ(activity.count(), 3);
}

TEST_F(ContentViewTest, TheStripCountsTheQueueModelsRows)
{
    // The job is put into front() below, so there has to be a queue; this also pins that a new
    // model starts with just one.
    EXPECT_EQ(model.queue().transferQueues().queues().size(), 1U);
    const std::filesystem::path source = home.home() / "source.txt";
    test::writeFile(source, "queued");
    TransferJob job;
    job.id = Uuid::random();
    job.createdAt = currentDate();
    TransferItem item;
    item.id = Uuid::random();
    item.jobID = job.id;
    item.sourcePath = source.string();
    item.targetPath = (home.home() / "target.txt").string();
    // The length of "queued", the content of the source file.
    item.totalBytes = 6;
    bool stored = false;
    const JobHandle *handle =
        model.queue().jobs().enqueueJob(job, {item}, *model.queue().transferQueues().queues().front());
    // Stays false when storing fails, so a failure shows as the wait below running out after 10 s.
    // The handler runs while that wait turns the event loop.
    QObject::connect(handle, &JobHandle::ended, [&, handle] { stored = handle->outcome().succeeded(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored; }, 10000));
    // Compares all the counts together, and fields left out of the expected value are zero. An
    // extra count anywhere therefore keeps the wait from succeeding.
    const auto stripShows = [&](QueueCounts counts) {
        return QTest::qWaitFor([&] { return view.queueSummary()->counts() == counts; }, 10000);
    };
    model.queue().refreshRows();
    ASSERT_TRUE(stripShows({.rows = 1, .active = 1, .unfinished = 1}));
    EXPECT_EQ(view.activeRowCount(), 1);
    // Once the job is resumed and has ended, its row stays listed but is neither active nor
    // unfinished: rows, active and unfinished go from 1, 1, 1 to 1, 0, 0.
    model.queue().transferQueues().queues().front()->resumeJob(job.id);
    ASSERT_TRUE(stripShows({.rows = 1}));
    EXPECT_EQ(view.activeRowCount(), 0);
}

TEST_F(ContentViewTest, ATerminalRequestIsPassedOnOnceAndConsumed)
{
    QSignalSpy opened(&view, &ContentView::terminalWindowRequested);
    const Uuid terminal = Uuid::random();
    model.terminals().setToShow(terminal);
    // Asserted, because the next line takes the first recorded signal, which must exist.
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.front().front().value<Uuid>(), terminal);
    EXPECT_EQ(model.terminals().toShow(), std::nullopt);
    // The same terminal again. It is passed on a second time because the first request was taken
    // out of the model and did not stay there as an equal value.
    model.terminals().setToShow(terminal);
    EXPECT_EQ(opened.count(), 2);
}

TEST_F(ContentViewTest, StartupErrorAndNoticeAreTheFirstAndLastBanners)
{
    // The notice is set before the error, so the order on screen cannot come from the order of
    // setting.
    model.messages().setMessage(AppMessage::notice, QStringLiteral("Tab layout “Work” saved."));
    model.messages().setMessage(AppMessage::startupError,
                                QStringLiteral("The saved data could not be opened."));
    Banner *first = view.banners()->banner(BannerColumn::Place::startupError);
    Banner *last = view.banners()->banner(BannerColumn::Place::notice);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(last->isVisible());
    EXPECT_LT(first->y(), last->y());
    // The banners sit wholly above the panes and do not cover them.
    EXPECT_LT(view.banners()->geometry().bottom(), view.panes()->geometry().top());

    last->dismissButton()->click();
    EXPECT_EQ(model.messages().notice(), std::nullopt);
    // Dismissing one banner clears its own message only; the error is still in the model.
    EXPECT_EQ(model.messages().startupError(), QStringLiteral("The saved data could not be opened."));
    EXPECT_FALSE(last->isVisible());
}

TEST_F(ContentViewTest, TheSavedServersMessageShowsUntilDismissed)
{
    model.profiles().setMessage(QStringLiteral("That file could not be read."));
    Banner *banner = view.banners()->banner(BannerColumn::Place::profilesMessage);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), "That file could not be read.");
    // The click is expected to reach the model: the message is cleared there, and the banner hides
    // as a result.
    banner->dismissButton()->click();
    EXPECT_EQ(model.profiles().message(), std::nullopt);
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(ContentViewTest, ThePreviewFailureShowsInItsBannerUntilDismissed)
{
    Banner *banner = view.banners()->banner(BannerColumn::Place::previewMessage);
    EXPECT_FALSE(banner->isVisible());
    model.preview().setMessage(QStringLiteral("Could not fetch a.pdf for preview."));
    EXPECT_TRUE(banner->isVisible());
    banner->dismissButton()->click();
    EXPECT_EQ(model.preview().message(), std::nullopt);
    EXPECT_FALSE(banner->isVisible());
}

// A server that cannot be reached or that the connection model refuses to reach, and what its banner starts
// with.
struct RefusedServer {
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    std::string name;
    // A function and not a finished profile, because parameters are made before any test runs. The
    // port is thus picked inside the test, just before it is used.
    std::function<ConnectionProfile()> profile;
    QString said;
};

// GoogleTest finds this by its name and argument type; without it a failure would print the raw
// bytes of the row.
void PrintTo(const RefusedServer &row, std::ostream *out)
{
    *out << row.name;
}

class ContentViewRefusalTest : public ContentViewTest, public testing::WithParamInterface<RefusedServer> {};

TEST_P(ContentViewRefusalTest, EveryFailedAttemptIsSaidInTheConnectionsBannerAlsoAfterADismissal)
{
    // Made once and used for both attempts, since a second call could give a profile with another
    // port.
    const ConnectionProfile refused = GetParam().profile();
    Banner *banner = view.banners()->banner(BannerColumn::Place::connectionMessage);
    ASSERT_FALSE(banner->isVisible());

    // No service comes back for a refused server. Waiting for the answer also ensures that the
    // failure has been reported before the banner is read.
    EXPECT_EQ(test::awaited(model.connections().service(refused)), nullptr);

    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(banner->text().startsWith(GetParam().said)) << banner->text().toStdString();
    EXPECT_EQ(banner->style(), Banner::Style::warning);
    // The dismissal must not silence the server: an equal message has to bring the banner back at
    // the next attempt.
    banner->dismissButton()->click();
    EXPECT_FALSE(banner->isVisible());

    // The same failure again is said again.
    EXPECT_EQ(test::awaited(model.connections().service(refused)), nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(banner->text().startsWith(GetParam().said)) << banner->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ContentViewRefusalTest,
    testing::Values(
        RefusedServer{"closedPort",
                      [] {
                          // A port that was just free on this machine: nothing listens there any more.
                          QTcpServer listener;
                          // Port 0 lets the system choose a free port.
                          EXPECT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
                          // Read while the listener is still open, as serverPort() returns 0 once
                          // it is closed.
                          const auto port = static_cast<std::int64_t>(listener.serverPort());
                          listener.close();
                          return test::serverProfile(
                              "Closed port", Endpoint{"127.0.0.1", port, TransferProtocol::sftp}, "nobody");
                      },
                      "Closed port: "},
        // Refused before any connection is made, so no failure is kept for the profile: only said.
        RefusedServer{"plainFtpNotAcknowledged",
                      [] {
                          return test::serverProfile(
                              "Plain files", Endpoint{"127.0.0.1", 21, TransferProtocol::ftp}, "nobody");
                      },
                      "Plain files: confirm in this server's settings"}),
    [](const testing::TestParamInfo<RefusedServer> &info) { return info.param.name; });

TEST_F(ContentViewTest, ACopyThatSkipsWhatItCannotReadIsSaidInTheQueuesBanner)
{
    const std::filesystem::path from = home.home() / "from";
    // Only here.txt is written. The transfer below also names gone.txt, which does not exist, so
    // one source is skipped and the other can still be copied.
    test::writeFile(from / "here.txt", "here\n");
    std::filesystem::create_directories(home.home() / "to");
    PaneModel &destination = model.sides().right().currentTab();
    // The transfer is given the pane and not a path, so the pane has to have arrived in "to"
    // before the copy is queued.
    test::await(destination.navigation().navigate((home.home() / "to").string()));
    Banner *banner = view.banners()->banner(BannerColumn::Place::queueNotice);

    test::await(model.transfers().queueTransfer({(from / "gone.txt").string(), (from / "here.txt").string()},
                                                nullptr, destination, std::nullopt, TransferOperation::copy,
                                                std::nullopt));

    ASSERT_TRUE(model.queue().notice().has_value());
    EXPECT_TRUE(banner->isVisible());
    // The banner repeats the model's notice word for word, so this test does not depend on its
    // wording.
    EXPECT_EQ(banner->text(), *model.queue().notice());
    EXPECT_EQ(banner->style(), Banner::Style::information);
    banner->dismissButton()->click();
    EXPECT_EQ(model.queue().notice(), std::nullopt);
    EXPECT_FALSE(banner->isVisible());
    // The copy of here.txt may still be running; it has to settle before the model and its home
    // folder are taken down.
    EXPECT_TRUE(test::queueSettled(model.queue()));
}

// Adds a second tab to each side and replaces measuring with a recorder, so a test sees which tabs
// would be measured, and in what order, without any folder being read.
class MeasuringTest : public ContentViewTest {
protected:
    std::vector<PaneModel *> measured;

    void SetUp() override
    {
        ContentViewTest::SetUp();
        model.sides().left().newTab();
        model.sides().right().newTab();
        // Set after the tabs exist. The recorder keeps only the panes' addresses, which stay valid
        // because no test closes a tab.
        view.setAutomaticMeasuring([this](PaneModel &pane) { measured.push_back(&pane); });
    }

    // Left side first, then right, each in tab order: indexes 0 and 1 are the left tabs, 2 and 3
    // the right ones.
    std::vector<PaneModel *> allTabs() const
    {
        std::vector<PaneModel *> tabs;
        for (PaneTabsModel *side : {&model.sides().left(), &model.sides().right()})
            for (std::size_t index = 0; index < side->count(); ++index)
                tabs.push_back(&side->tab(index));
        return tabs;
    }
};

TEST_F(MeasuringTest, TurningItOnRestartsEveryTabLeftFirstEvenWhereTheUserStopped)
{
    // Turned off first, so that turning it on below is a real change whatever the setting was at
    // the start.
    model.preferences().browsing().setMeasuresLocalFolders(false);
    const auto tabs = allTabs();
    ASSERT_EQ(tabs.size(), 4u);
    for (PaneModel *tab : tabs)
        tab->sizes().setAutomaticSizesStopped(true);
    measured.clear();
    model.preferences().browsing().setMeasuresLocalFolders(true);
    // Comparing the whole lists checks the order as well, and that no tab is measured twice.
    EXPECT_EQ(measured, tabs);
    for (PaneModel *tab : tabs)
        EXPECT_FALSE(tab->sizes().automaticSizesStopped());
}

TEST_F(MeasuringTest, TurningItOffStopsOnlyAutomaticMeasuring)
{
    model.preferences().browsing().setMeasuresLocalFolders(true);
    const auto tabs = allTabs();
    // The flags are set by hand, so no measuring really runs. One left tab stands for automatic
    // measuring and one right tab for sizes the user asked for.
    tabs[0]->sizes().setMeasuringIsAutomatic(true);
    tabs[0]->sizes().setIsMeasuring(true);
    tabs[2]->sizes().setMeasuringIsAutomatic(false); // the user asked for these sizes
    tabs[2]->sizes().setIsMeasuring(true);
    // Turning the setting on above may have recorded panes; the check that follows is about
    // turning it off.
    measured.clear();
    model.preferences().browsing().setMeasuresLocalFolders(false);
    EXPECT_TRUE(measured.empty());
    EXPECT_FALSE(tabs[0]->sizes().isMeasuring());
    EXPECT_TRUE(tabs[2]->sizes().isMeasuring());
}

TEST_F(MeasuringTest, NothingHappensForTheSettingFoundAtTheStart)
{
    EXPECT_TRUE(measured.empty());
    // Writes back the value the setting already has. Measuring must follow changes, so neither
    // this nor installing the callback may start it.
    model.preferences().browsing().setMeasuresLocalFolders(
        model.preferences().browsing().measuresLocalFolders());
    EXPECT_TRUE(measured.empty());
}

} // namespace
} // namespace corvane
