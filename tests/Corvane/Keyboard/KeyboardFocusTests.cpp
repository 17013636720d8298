// Where the keyboard is in the main window, over a real application model in a private home: after a command
// or a click on the sidebar or the queue the focused pane keeps the keyboard (an arrow key moves its
// cursor), a tab opened or chosen there has it, and every widget the keyboard can reach shows that it has it.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/MainWindow/ContentView.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/PaneListingArea.h"
#include "Corvane/Panes/TabbedPaneView.h"
#include "Corvane/Queue/QueueSummary.h"
#include "Corvane/Settings/SettingsView.h"
#include "Corvane/Sidebar/SidebarView.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Menus/MenuBarDump.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace corvane {
namespace {

class KeyboardFocusTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"alpha", "bravo", "charlie"})
            test::writeFile(home.home() / "files" / name, "x");
        model = std::make_unique<AppModel>();
        window = std::make_unique<MainWindow>(mainWindowModels(*model));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        for (PaneModel *pane : {&model->sides().left().currentTab(), &model->sides().right().currentTab()}) {
            const QFuture<void> listed = pane->navigation().navigate((home.home() / "files").string());
            ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 10000));
            pane->selection().focusEntry("alpha");
        }
        model->sides().setFocusedPaneIsLeft(true);
        QCoreApplication::processEvents();
    }

    // Whether the keyboard is in the focused pane's place, and an arrow key pressed now moves its cursor.
    void expectKeyboardInFocusedPane()
    {
        TabbedPaneView *side = model->sides().focusedPaneIsLeft() ? window->leftSide() : window->rightSide();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_TRUE(side->isAncestorOf(QApplication::focusWidget()))
            << QApplication::focusWidget()->metaObject()->className();
        const std::string before = model->sides().focusedPane().selection().cursorEntry()->name;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_NE(model->sides().focusedPane().selection().cursorEntry()->name, before)
            << "the arrow key reached the pane";
        // The listing on screen draws the cursor as the focused pane's.
        const auto listings = side->findChildren<PaneListingArea *>();
        const auto shown = std::ranges::find_if(listings, [](const auto *area) { return area->isVisible(); });
        ASSERT_NE(shown, listings.end());
        EXPECT_TRUE((*shown)->isFocused());
    }

    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainWindow> window;
};

// -- After a command or a click, the focused pane keeps the keyboard --

struct AfterCase {
    const char *name;
    std::function<void(MainWindow &)> act;
};

class KeyboardAfterTest : public KeyboardFocusTest, public testing::WithParamInterface<AfterCase> {};

TEST_P(KeyboardAfterTest, TheFocusedPaneKeepsTheKeyboard)
{
    expectKeyboardInFocusedPane();
    GetParam().act(*window);
    QCoreApplication::processEvents();
    expectKeyboardInFocusedPane();
}

// Clicks `widget` where a person would, in its middle.
void click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QToolButton *toolButton(QWidget &in, const QString &text)
{
    for (QToolButton *button : in.findChildren<QToolButton *>()) {
        if (button->text() == text && button->isVisible())
            return button;
    }
    return nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, KeyboardAfterTest,
    testing::Values(
        AfterCase{"SwapPanesMenuItem",
                  [](MainWindow &window) {
                      test::menuAction(*window.menuBar(),
                                       {QStringLiteral("Panes"), QStringLiteral("Swap Panes")})
                          ->trigger();
                  }},
        AfterCase{"QueueShowButton",
                  [](MainWindow &window) { click(window.findChild<QueueSummary *>()->showButton()); }},
        AfterCase{"QueueHideButton",
                  [](MainWindow &window) {
                      window.content()->setShowsQueue(true);
                      QCoreApplication::processEvents();
                      click(toolButton(window, QStringLiteral("Hide")));
                  }},
        AfterCase{"SidebarList",
                  [](MainWindow &window) {
                      click(window.findChild<SidebarView *>()->findChild<QAbstractItemView *>()->viewport());
                  }}),
    [](const auto &info) { return std::string(info.param.name); });

// -- A tab opened or chosen in the focused pane has the keyboard --

TEST_F(KeyboardFocusTest, ATabOpenedOrChosenInTheFocusedPaneHasTheKeyboard)
{
    PaneTabsModel &tabs = model->sides().left();
    const QFuture<void> opened = tabs.openInNewTab((home.home() / "files").string());
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.isFinished(); }, 10000));
    ASSERT_EQ(tabs.count(), 2u);
    PaneModel &added = tabs.currentTab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return added.selection().cursorEntry().has_value(); }, 10000));
    QCoreApplication::processEvents();
    expectKeyboardInFocusedPane();

    tabs.setCurrentIndex(0);
    QCoreApplication::processEvents();
    expectKeyboardInFocusedPane();
}

// -- Every widget the keyboard reaches shows that it has it --

// The widgets of `window` that Tab can reach now, in the order of the focus chain.
std::vector<QWidget *> tabStops(QWidget &window)
{
    std::vector<QWidget *> stops;
    QWidget *widget = &window;
    do {
        widget = widget->nextInFocusChain();
        if (widget->window() == &window && widget->isVisible() && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy())
            stops.push_back(widget);
    } while (widget != &window);
    return stops;
}

// The tab stops of `window` that look the same with the keyboard on them as with it elsewhere, by class
// and accessible name.
QStringList unmarkedTabStops(QWidget &window)
{
    const std::vector<QWidget *> stops = tabStops(window);
    EXPECT_GE(stops.size(), 2u) << "one stop has no elsewhere to compare with";
    QStringList unmarked;
    for (QWidget *stop : stops) {
        // The window as it looks with the keyboard elsewhere, then with it on `stop`, reached by Tab.
        QWidget *elsewhere = stop == stops.front() ? stops.back() : stops.front();
        elsewhere->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QImage without = window.grab().toImage();
        stop->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), stop);
        if (window.grab().toImage() == without)
            unmarked << QString::fromLatin1(stop->metaObject()->className()) + QLatin1Char(' ') +
                            (stop->accessibleName().isEmpty() ? stop->objectName() : stop->accessibleName());
    }
    return unmarked;
}

TEST_F(KeyboardFocusTest, EveryTabStopOfTheMainWindowIsMarkedWhileItHasTheKeyboard)
{
    EXPECT_EQ(unmarkedTabStops(*window).join(QStringLiteral(", ")), QString());
}

TEST_F(KeyboardFocusTest, EveryTabStopOfEachSettingsTabIsMarkedWhileItHasTheKeyboard)
{
    SettingsView settings(settingsModels(*model));
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    for (int tab = 0; tab < settings.tabs()->count(); ++tab) {
        settings.tabs()->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(unmarkedTabStops(settings).join(QStringLiteral(", ")), QString())
            << settings.tabs()->tabText(tab).toStdString();
    }
}

} // namespace
} // namespace corvane
