// The context menu opened from the keyboard and the command line's states, on the real main window under
// Xvfb: the screen is grabbed where the window stands, so the pop-up menu shows as the user sees it.

#include "Corvane/App/AppMenus.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/CommandLine/CommandLineModel.h"
#include "Corvane/CommandLine/CommandLineView.h"
#include "Corvane/Commands/CommandOrigin.h"
#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/CorvaneApp.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/AppPaneCommands.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/ScreenDrawn.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Drives the real main window through the application model and saves a picture of the screen
// after each state. Every test starts from the same small home folder, with the left pane listed
// and its cursor on notes.txt. Menus are opened by commands and must be up as soon as the command
// returns, while listings, command runs and notices are waited for on the event loop before the
// picture is taken.
class PaneCommandsScreenshots : public testing::Test {
protected:
    void SetUp() override
    {
        IconTheme::install();
        // The folders and files are made before the application, so they are there when the pane
        // first reads its folder.
        for (const char *name : {"Documents", "Projects"})
            std::filesystem::create_directories(home.home() / name);
        for (const char *name : {"notes.txt", "report 2024.pdf", "photo.jpg"})
            test::writeFile(home.home() / name, "some bytes");
        app = std::make_unique<CorvaneApp>(CorvaneApp::Tray::missing);
        app->mainWindow().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->mainWindow()));
        // An exposed window does not mean a listed folder: the entry focused below can be found
        // only once the pane holds entries.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return pane().entries().content().kind == PaneContent::Kind::entries; }));
        pane().selection().focusEntry("notes.txt");
    }

    AppModel &model() const { return app->model(); }
    PaneModel &pane() const { return model().sides().left().currentTab(); }

    // What the screen shows where the main window stands, with the pop-up menu when it reaches further.
    void shoot(const QString &name)
    {
        // A failed assertion here leaves only this helper; the calling test goes on to its next
        // step.
        ASSERT_TRUE(test::screenDrawn());
        QWidget &window = app->mainWindow();
        QRect area = window.frameGeometry();
        // The area grows to hold both rectangles: a window of 800x600 at 0,0 and a menu of 300x400
        // at 700,500 give 1000x900 at 0,0.
        if (QWidget *popup = QApplication::activePopupWidget())
            area = area.united(popup->frameGeometry());
        // Window id 0 grabs the screen itself, so the menu, a top-level window of its own, is in
        // the picture.
        EXPECT_FALSE(
            test::savePicture(window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
                              name)
                .isEmpty());
    }

    // Members are built in this order and destroyed in reverse, so the main window goes before the
    // application object and the home.
    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<CorvaneApp> app;
};

TEST_F(PaneCommandsScreenshots, ContextMenuFromTheKeyboardOnEachSide)
{
    {
        // The key origin holds only inside this block, so it covers the one command and not the
        // later ones.
        const CommandOriginScope byKey(CommandOrigin::key);
        model().commands().perform(AppCommand::contextMenu);
    }
    // The cast gives null both when no pop-up is open and when the pop-up is not a menu.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    shoot(QStringLiteral("context-menu-left"));
    // A menu left open would satisfy the next pop-up check even if the next command opened
    // nothing.
    menu->close();

    model().sides().setFocusedPaneIsLeft(false);
    // SetUp puts a cursor only in the left pane, so the right one is waited for before its menu is
    // asked for.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model().sides().focusedPane().selection().cursorEntry().has_value(); }));
    model().commands().perform(AppCommand::contextMenu);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    shoot(QStringLiteral("context-menu-right"));
    QApplication::activePopupWidget()->close();

    model().commands().perform(AppCommand::menuFile);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    shoot(QStringLiteral("file-menu-from-the-keyboard"));
    QApplication::activePopupWidget()->close();
}

TEST_F(PaneCommandsScreenshots, CommandLineShownRunAndRefused)
{
    insertIntoCommandLine(paneCommandModels(model()), CommandLineInsertion::name);
    shoot(QStringLiteral("command-line-with-a-name"));

    model().commandLine().setText(QStringLiteral("touch made-by-the-command-line.txt && ls"));
    runCommandLine(paneCommandModels(model()));
    // The end of the run and the new listing may come in either order, so both are required, with
    // the new file listed exactly once.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto names = pane().entries().listedNames();
        return !model().commandLine().isRunning() && names &&
               std::ranges::count(*names, "made-by-the-command-line.txt") == 1;
    }));
    shoot(QStringLiteral("command-line-ran"));

    model().commandLine().setText(QStringLiteral("cd no-such-folder"));
    runCommandLine(paneCommandModels(model()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().messages().notice().has_value(); }));
    // The refused command stays in the field, where the user can correct it.
    EXPECT_EQ(app->mainWindow().commandLine()->field()->text(), QStringLiteral("cd no-such-folder"));
    shoot(QStringLiteral("command-line-refused"));
}

} // namespace
} // namespace corvane
