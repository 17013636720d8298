// A pane's questions and sheets over the main window as a person sees them on a real X server: both delete
// confirmations, the delete without the Trash, the pane's failure alert, and the new-folder and mask sheets.

#include "Corvane/App/AppModel.h"
#include "Corvane/CorvaneApp.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Pane/PaneViewState.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Panes/PaneViewSheets.h"
#include "Corvane/Panes/TabbedPaneView.h"
#include "Corvane/Sheets/MaskSheet.h"
#include "Corvane/Sheets/NameSheet.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/ScreenDrawn.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScreen>
#include <QTest>

namespace corvane {
namespace {

class PaneSheetsScreenshots : public testing::Test {
protected:
    // The files are written before the application is made, so they are there when the pane first
    // lists the folder. The window must be exposed and the listing shown before an entry can be
    // focused and a picture taken.
    void SetUp() override
    {
        IconTheme::install();
        for (const char *name : {"Documents", "Music", "Projects"})
            std::filesystem::create_directories(home.home() / name);
        for (const char *name : {"notes.txt", "report 2024.pdf", "build.sh", "photo.jpg"})
            test::writeFile(home.home() / name, "some bytes");
        app = std::make_unique<CorvaneApp>(CorvaneApp::Tray::missing);
        app->mainWindow().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->mainWindow()));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return pane().entries().content().kind == PaneContent::Kind::entries; }));
        pane().selection().focusEntry("notes.txt");
    }

    // Looked up anew at each call, so it follows the left side's current tab.
    PaneModel &pane() const { return app->model().sides().left().currentTab(); }
    PaneView &view() const { return *qobject_cast<PaneView *>(app->mainWindow().leftSide()->paneView()); }

    // What the screen shows where the main window stands, sheets and alerts on it included.
    void shoot(const QString &name)
    {
        // Waits for the drawing to reach the screen, since the picture is taken from there. A
        // fatal failure in this helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(test::screenDrawn());
        QWidget &window = app->mainWindow();
        const QRect area = window.frameGeometry();
        // Grabbing the screen and not the widget brings in the alerts, which are windows of their
        // own. The area is the main window's frame, so whatever sticks out beyond it is cut off.
        EXPECT_FALSE(
            test::savePicture(window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
                              name)
                .isEmpty());
    }

    // The order is needed: widgets can exist only while the application object does, so the app is
    // declared last and destroyed first, and the home folder outlasts both.
    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<CorvaneApp> app;
};

TEST_F(PaneSheetsScreenshots, DeleteConfirmations)
{
    // The confirmation does not have to be there when the request returns, so the test waits for
    // it.
    pane().request(PaneModel::Request::remove);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view().sheets().deleteConfirmation() != nullptr; }));
    shoot(QStringLiteral("pane-delete-to-trash"));
    // Rejecting deletes nothing, so the same files are still there for the next two questions.
    view().sheets().deleteConfirmation()->reject();

    // From here on the lookup finds no Trash for any path, so the same remove request now asks
    // about deleting for good, this time for three marked files.
    view().sheets().setTrashLookup([](const std::string &) { return std::optional<std::string>(); });
    pane().marks().selectNames({"notes.txt", "build.sh", "photo.jpg"});
    pane().request(PaneModel::Request::remove);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view().sheets().deleteConfirmation() != nullptr; }));
    shoot(QStringLiteral("pane-delete-permanent"));
    view().sheets().deleteConfirmation()->reject();

    // With the marks gone, the focused report is left as the entry to ask about.
    pane().marks().replaceMarks({});
    pane().selection().focusEntry("report 2024.pdf");
    // This request has its own confirmation, apart from the one above, and it is expected as soon
    // as the request returns.
    pane().request(PaneModel::Request::deletePermanently);
    ASSERT_NE(view().sheets().permanentDeleteConfirmation(), nullptr);
    shoot(QStringLiteral("pane-delete-without-trash"));
    view().sheets().permanentDeleteConfirmation()->reject();
}

TEST_F(PaneSheetsScreenshots, FailureAlert)
{
    // The text is handed to the sheets directly, so no delete has to fail for the picture. It
    // joins two failures, one with a path and a long explanation, and so shows the alert with a
    // lot to fit in.
    view().sheets().setOperationFailure(
        QStringLiteral("Could not delete 2 items: build.sh: Permission denied; "
                       "photo.jpg: this volume has no Trash (/media/usb/photo.jpg). It was "
                       "not deleted; \"Delete Without the Trash\" removes it for good."));
    shoot(QStringLiteral("pane-failure-alert"));
}

TEST_F(PaneSheetsScreenshots, NewFolderAndMaskSheets)
{
    pane().request(PaneModel::Request::newFolder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view().sheets().sheetDialog() != nullptr; }));
    // The dialog comes back under a general type, and the cast reaches the name field of the
    // new-folder sheet.
    qobject_cast<NameSheet *>(view().sheets().sheetDialog())
        ->nameEdit()
        ->setText(QStringLiteral("Holiday plans"));
    shoot(QStringLiteral("pane-new-folder-sheet"));
    // Takes the first sheet away, so that it is not in the second picture.
    view().sheets().setSheet(std::nullopt);

    // The mask sheet is opened through the pane's view state and not by a request, and it is
    // expected at once, without waiting.
    pane().viewState().setMaskRequest(PaneMaskRequest::select);
    ASSERT_NE(view().sheets().maskSheet(), nullptr);
    view().sheets().maskSheet()->maskEdit()->setText(QStringLiteral("*.txt;*.pdf"));
    shoot(QStringLiteral("pane-mask-sheet"));
}

} // namespace
} // namespace corvane
