// The menu bar on a real X server: each menu opened as a user opens it, photographed, and real key presses
// (xdotool, through the X server's test extension) that reach the menus' keys, or do not where they must not.

#include "Corvane/App/AppModel.h"
#include "Corvane/CorvaneApp.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/Menus/MenuBar.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/TabLayoutsController.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Menus/MenuBarDump.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Xclip.h"
#include "tests/support/ScreenDrawn.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

namespace corvane {
namespace {

class MenuBarScreenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        IconTheme::install();
        for (const char *name : {"Documents", "Downloads", "Projects"})
            std::filesystem::create_directories(home.home() / name);
        test::writeFile(home.home() / "notes.txt", "n");
        test::writeFile(home.home() / ".hidden", "h");
        app = std::make_unique<CorvaneApp>(CorvaneApp::Tray::missing);
        MainWindow &window = app->mainWindow();
        window.move(0, 0);
        window.show();
        window.activateWindow();
        for (PaneTabsModel *side : {&app->model().sides().left(), &app->model().sides().right()})
            ASSERT_TRUE(QTest::qWaitFor(
                [side] { return side->currentTab().entries().content().kind == PaneContent::Kind::entries; },
                10000));
        bar = qobject_cast<MenuBar *>(window.menuBar());
        ASSERT_NE(bar, nullptr);
    }

    void TearDown() override
    {
        bar = nullptr;
        app.reset();
    }

    // The screen where the main window and `menu` are, cut to both, as <name>.png.
    void shoot(const QMenu &menu, const QString &name)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 5000));
        ASSERT_TRUE(test::screenDrawn());
        const QRect area =
            app->mainWindow().frameGeometry().united(menu.geometry()).intersected(QRect(0, 0, 1600, 1000));
        const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(
            0, area.x(), area.y(), area.width(), std::min(area.height(), 640));
        EXPECT_FALSE(test::savePicture(picture, name).isEmpty());
    }

    // Types `keys` (xdotool key names) into the window that has the X input focus.
    static bool press(const QStringList &keys)
    {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"),
                      QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} +
                          keys);
        return QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 20000) &&
               xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
    }
    // Gives `window` the X input focus and waits until it is the active window.
    static bool focus(QWidget &window)
    {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                                  QString::number(window.winId())});
        return QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 20000) &&
               QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 10000);
    }

    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<CorvaneApp> app;
    MenuBar *bar = nullptr;
};

TEST_F(MenuBarScreenshots, EachMenu)
{
    AppModel &model = app->model();
    const QFuture<void> saved = model.tabLayouts().saveTabSet("Work & Play");
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.isFinished(); }, 10000));
    model.messages().setMessage(AppMessage::notice, std::nullopt);

    for (const char *title : {"File", "View", "Panes", "Selection", "Tools", "Help"}) {
        QMenu *menu = bar->menu(QString::fromLatin1(title));
        ASSERT_NE(menu, nullptr) << title;
        bar->setActiveAction(menu->menuAction());
        shoot(*menu, QStringLiteral("menubar-") + QString::fromLatin1(title).toLower());
        // The submenus, each opened beside its row as the pointer would open it.
        for (QAction *row : menu->actions()) {
            QMenu *submenu = row->menu();
            if (!submenu)
                continue;
            menu->setActiveAction(row);
            submenu->popup(menu->mapToGlobal(menu->actionGeometry(row).topRight()));
            shoot(*submenu, QStringLiteral("menubar-") + QString::fromLatin1(title).toLower() +
                                QStringLiteral("-") +
                                test::shownTitle(*row).toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
            submenu->hide();
        }
        menu->hide();
        ASSERT_TRUE(test::postedWorkDelivered());
    }
}

TEST_F(MenuBarScreenshots, ASelectionLoadsFromTextAnotherProgramPutOnTheClipboard)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) {
        if (test::runningUnderCi())
            GTEST_FAIL() << "xclip is missing";
        GTEST_SKIP() << "xclip is missing";
    }
    test::otherProgramWrites(QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain"),
                             "notes.txt\r\nProjects\n  missing.txt\n");
    QAction *load =
        test::menuAction(*bar, {"Selection", "Keep a Selection", "Load Selection from Clipboard"});
    ASSERT_NE(load, nullptr);
    load->trigger();

    PaneModel &pane = app->model().sides().focusedPane();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.selection().markedNames().empty(); }, 10000));
    EXPECT_EQ(pane.selection().markedNames(), (std::vector<std::string>{"Projects", "notes.txt"}));
}

TEST_F(MenuBarScreenshots, RealKeyPressesReachTheMenusOfTheMainWindowOnly)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        if (test::runningUnderCi())
            GTEST_FAIL() << "xdotool is missing";
        GTEST_SKIP() << "xdotool is missing";
    }
    AppModel &model = app->model();
    MainWindow &window = app->mainWindow();
    ASSERT_TRUE(focus(window));

    // A Ctrl+Shift key with a punctuation character: "Show Hidden Files" in the default layout.
    PaneModel &pane = model.sides().focusedPane();
    ASSERT_FALSE(pane.display().showsHiddenFiles());
    ASSERT_TRUE(press({QStringLiteral("ctrl+shift+period")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.display().showsHiddenFiles(); }, 10000));

    // A second window in front: a menu key pressed there does nothing, and "Close Window" closes that
    // window and no other. Presses are handled in order, so F1 has been handled once the window is gone.
    QWidget second;
    second.setWindowTitle(QStringLiteral("Second"));
    second.setGeometry(200, 200, 400, 300);
    second.show();
    ASSERT_TRUE(focus(second));
    ASSERT_TRUE(press({QStringLiteral("F1"), QStringLiteral("ctrl+shift+w")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.isVisible(); }, 10000));
    EXPECT_FALSE(model.requests().keyReferenceRequest());
    EXPECT_TRUE(window.isVisible());

    // A function key: "Keyboard Reference".
    ASSERT_TRUE(focus(window));
    ASSERT_TRUE(press({QStringLiteral("F1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.requests().keyReferenceRequest(); }, 10000));
    EXPECT_TRUE(window.isVisible());
}

} // namespace
} // namespace corvane
