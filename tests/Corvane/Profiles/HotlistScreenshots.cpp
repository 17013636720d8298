// The "Go to" sheet as a user meets it on a real X server: all three sections with a long path cut at its
// head, a filtered list, and the sheet opened by the application over its main window.

#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Profiles/FavoritesController.h"
#include "Corvane/Shared/WindowRequests.h"

#include "Corvane/CorvaneApp.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowSheets.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Profiles/HotlistSheet.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/ScreenDrawn.h"
#include "tests/support/Screenshot.h"

#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Puts the sheet on the screen in chosen states and saves a picture of each, checking mainly that
// the pictures could be written. One test builds the sheet directly from made-up lists and grabs
// the widget; the other starts the whole application, brings a pane into a state with recent
// folders and a local favourite, and opens the sheet by request. This id ties the made-up
// favourites to the one server that has a name of its own.
const Uuid webID = Uuid::random();

// The third favourite has a random server id and so falls back on the general name. The second
// local folder is long enough to be cut.
HotlistSheet::Lists someLists()
{
    return {
        {{Uuid::random(), webID, "www", "/var/www", std::nullopt},
         {Uuid::random(), webID, "nginx", "/var/log/nginx", "/home/ana/logs"},
         {Uuid::random(), Uuid::random(), "backup", "/srv/backup/daily", std::nullopt}},
        {"/home/ana/Projects",
         "/home/ana/Documents/Clients/Northwind Traders/2026/Quarterly reports/Drafts for review/Figures"},
        {"/home/ana/Projects", "/tmp", "/home/ana/Downloads"}};
}

// Only the naming of servers is filled in, so a test using these must not open, add or remove
// anything.
HotlistSheet::Actions namedServers()
{
    HotlistSheet::Actions actions;
    actions.profileName = [](const Uuid &id) {
        return id == webID ? QStringLiteral("Web server") : QStringLiteral("a server");
    };
    return actions;
}

// Waits for the drawing to settle before the picture is taken; an empty result means that nothing
// was saved.
void save(QWidget &widget, const QString &name)
{
    test::settleForPicture();
    EXPECT_FALSE(test::saveScreenshot(widget, name).isEmpty()) << name.toStdString();
}

class HotlistScreenshot : public testing::Test {
protected:
    // The application is a member and therefore exists before this body runs.
    HotlistScreenshot() { IconTheme::install(); }

    test::TestApplication application;
};

TEST_F(HotlistScreenshot, ThreeSectionsAndAFilteredList)
{
    HotlistSheet sheet(someLists(), namedServers());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    save(sheet, "hotlist-sections");

    QTest::keyClicks(sheet.filterField(), QStringLiteral("ana"));
    QTest::keyClick(sheet.filterField(), Qt::Key_Down);
    save(sheet, "hotlist-filtered");

    sheet.filterField()->setText(QStringLiteral("nowhere"));
    save(sheet, "hotlist-no-match");
}

TEST_F(HotlistScreenshot, OverTheMainWindow)
{
    test::AppHome home;
    std::filesystem::create_directories(home.home() / "Projects");
    std::filesystem::create_directories(home.home() / "Music");
    CorvaneApp app(CorvaneApp::Tray::missing);
    app.mainWindow().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.mainWindow()));
    AppModel &model = app.model();
    PaneModel &left = model.sides().left().currentTab();
    for (const char *folder : {"Projects", "Music"}) {
        // Each listing is waited for before the next begins, so the pane ends in Music with
        // Projects among its recent folders.
        const QFuture<void> listed = left.navigation().navigate((home.home() / folder).string());
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 10000));
    }
    model.sides().setFocusedPaneIsLeft(true);
    EXPECT_EQ(model.favorites().addLocalFavorite(left), std::nullopt);

    model.requests().setHotlistRequest(true);
    QDialog *sheet = app.mainWindow().sheets()->sheet();
    ASSERT_NE(qobject_cast<HotlistSheet *>(sheet), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    ASSERT_TRUE(test::screenDrawn());
    // The sheet is a window of its own, so the screen is grabbed over the main window's area,
    // frame included, to have both in one picture.
    const QRect area = app.mainWindow().frameGeometry();
    EXPECT_FALSE(test::savePicture(app.mainWindow().screen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                         area.height()),
                                   QStringLiteral("hotlist-over-main-window"))
                     .isEmpty());
    // Dismissing the sheet must also clear the request that opened it.
    sheet->reject();
    EXPECT_FALSE(model.requests().hotlistRequest());
}

} // namespace
} // namespace corvane
