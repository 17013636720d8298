// The menus that pop up over the main window from the keyboard, and where the desktop's services would be
// shown, over a real application model in a private home and a main window with the application's menu bar.

#include "Corvane/App/AppMenus.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Keyboard/CommandMenuItem.h"
#include "Corvane/Menus/MenuBar.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Pane/PaneRequestRecorder.h"
#include "tests/Corvane/QtTestApplication.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::await;

// Performs `command` as a key would.
void performByKey(AppModel &model, AppCommand command)
{
    // The origin lasts as long as this object lives, so it has to be alive while the command is
    // performed. Performing sendTo without it gives the services menu no point, which means the
    // mouse's place.
    const CommandOriginScope byKey(CommandOrigin::key);
    model.commands().perform(command);
}

// The left side, focused, lists a folder with a.txt and the archive pack.zip; the right side an empty
// folder. The main window has the application's menus and a content of 700 × 500.
class AppMenusTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = home.home() / "files";
        fs::create_directories(folder / "empty");
        test::writeFile(folder / "a.txt", "a");
        // The shell changes into the folder first, so the archive holds a.txt under its bare name.
        // The file must be written before this, and the test needs the zip tool.
        ASSERT_EQ(
            test::runCommand({"sh", "-c", "cd '" + folder.string() + "' && zip -q pack.zip a.txt"}).exitCode,
            0);
        // The model is not started here. Each side is brought to its folder by a navigation that
        // is waited for, so a.txt is listed before the cursor is put on it.
        model = std::make_unique<AppModel>();
        await(left().navigation().navigate(folder.string()));
        await(model->sides().right().currentTab().navigation().navigate((folder / "empty").string()));
        left().selection().focusEntry("a.txt");

        window = std::make_unique<QMainWindow>();
        content = new QWidget;
        content->setFixedSize(700, 500);
        window->setCentralWidget(content);
        bar = new MenuBar(menuModels(*model), window.get());
        window->setMenuBar(bar);
        window->show();
        // The menus are placed by the window's geometry, so the window has to be on the screen
        // before a test opens one.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        model->requests().setMainWindow(window.get());
        // Takes the place of the real pop-up: each request is only written down, with its point or
        // with none.
        setServicesMenuPopUp(*model, [this](std::optional<QPoint> point) { servicesAt.push_back(point); });
    }

    void TearDown() override
    {
        // A context menu is a child of the window's content, and the menu bar is built from the
        // model's menus. So the popup is closed first, then the window goes, then the model.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        window.reset();
        model.reset();
    }

    PaneModel &left() const { return model->sides().left().currentTab(); }
    // Null when no popup is open, and also when the open popup is not a menu.
    static QMenu *shownMenu() { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }
    static bool eventually(const std::function<bool()> &done)
    {
        return QTest::qWaitFor(done, test::futurePatienceMs);
    }

    test::AppHome home;
    test::TestApplication application;
    fs::path folder;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<QMainWindow> window;
    // The window owns the content and the menu bar once they are set on it, so these two pointers
    // are good only as long as the window lives.
    QWidget *content = nullptr;
    MenuBar *bar = nullptr;
    std::vector<std::optional<QPoint>> servicesAt;
};

TEST_F(AppMenusTest, KeyboardMenusOpenOnTheFocusedSideAboveTheMiddle)
{
    // The point lies 30% across for the left side and 70% for the right, at 40% of the height:
    // 1000 × 500 gives 300 or 700, and 200. For the 700 × 500 content of the other tests that
    // makes 210 or 490, and 200.
    EXPECT_EQ(keyboardMenuPoint(model->sides(), QSize(1000, 500)), QPoint(300, 200));
    model->sides().setFocusedPaneIsLeft(false);
    EXPECT_EQ(keyboardMenuPoint(model->sides(), QSize(1000, 500)), QPoint(700, 200));
}

TEST_F(AppMenusTest, ContextMenuHoldsItsRowsAndEachPerformsItsCommand)
{
    // The recorder has to watch the pane before the command is triggered, or the request would be
    // missed.
    test::RequestRecorder requests(left());
    model->commands().perform(AppCommand::contextMenu);
    QMenu *menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->parentWidget(), content);
    const QList<QAction *> items = menu->actions();
    ASSERT_EQ(items.size(), 26);
    QStringList titles;
    std::vector<int> separators;
    for (int index = 0; index < items.size(); ++index) {
        if (items[index]->isSeparator()) {
            // Positions count from 1, so the first separator, 5, is items[4].
            separators.push_back(index + 1);
            continue;
        }
        titles.push_back(items[index]->text().section(QLatin1Char('\t'), 0, 0));
        auto *item = qobject_cast<CommandMenuItem *>(items[index]);
        ASSERT_NE(item, nullptr) << index;
        // The table of rows is indexed like the menu itself, separators included, so the two must
        // keep the same order and length.
        EXPECT_EQ(item->command(), contextMenuRows()[static_cast<std::size_t>(index)].command);
        // The key is only part of the row's text, after the tab character. The action itself holds
        // no shortcut, so it cannot compete with the command's real key.
        EXPECT_TRUE(item->shortcut().isEmpty());
    }
    EXPECT_EQ(separators, (std::vector<int>{5, 9, 14, 19, 25}));
    EXPECT_EQ(menu->activeAction(), items.first()) << "opened by a key, it starts on its first row";
    EXPECT_EQ(titles.first(), QStringLiteral("Open"));
    EXPECT_EQ(titles.at(2), QStringLiteral("View"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("View\tF3")) << "a row shows its command's key";
    // Titles leave out separators while items count them: two separators come before this row, so
    // title 10 is items[12].
    EXPECT_EQ(titles.at(10), QStringLiteral("Delete…"));
    EXPECT_EQ(titles.last(), QStringLiteral("Send To…"));

    // "Change Attributes…" asks the focused pane for its sheet, as the key does.
    items[21]->trigger();
    EXPECT_EQ(requests.count(PaneModel::Request::attributes), 1);
}

TEST_F(AppMenusTest, ContextMenuNeedsAnEntryUnderTheCursor)
{
    await(left().navigation().navigate((folder / "empty").string()));
    ASSERT_EQ(left().selection().cursorEntry(), std::nullopt);
    model->commands().perform(AppCommand::contextMenu);
    // A menu could still be opened by work already posted, so that is delivered before the test
    // concludes that none came.
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_EQ(shownMenu(), nullptr);
}

struct BarMenuCase {
    const char *name;
    AppCommand command;
    const char *menu;
};

class BarMenuTest : public AppMenusTest, public testing::WithParamInterface<BarMenuCase> {};

TEST_P(BarMenuTest, OpensTheMenuOfItsTitleUnderItsTitleInTheBar)
{
    model->commands().perform(GetParam().command);
    QMenu *menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu, bar->menu(QString::fromUtf8(GetParam().menu)));
    EXPECT_EQ(bar->activeAction(), menu->menuAction()) << "the bar's own menu";
    // The title's rectangle is in the bar's coordinates and the menu's position is in the
    // screen's, so both corners are mapped before they are compared.
    const QRect title = bar->actionGeometry(menu->menuAction());
    EXPECT_EQ(menu->pos().x(), bar->mapToGlobal(title.bottomLeft()).x());
    EXPECT_GT(menu->pos().y(), bar->mapToGlobal(title.topLeft()).y()) << "below the title";
    // Opened by a key, it starts on its first row that can be chosen, so Return chooses that row.
    ASSERT_NE(menu->activeAction(), nullptr);
    const QList<QAction *> rows = menu->actions();
    // Separators and hidden or disabled rows are passed over, so the expected row need not be the
    // first in the list.
    const auto firstEnabled = std::ranges::find_if(
        rows, [](const QAction *row) { return !row->isSeparator() && row->isVisible() && row->isEnabled(); });
    EXPECT_EQ(menu->activeAction(), *firstEnabled);
}

// Two commands, menuPanes and showMenu, lead to the same menu.
INSTANTIATE_TEST_SUITE_P(AppMenus, BarMenuTest,
                         testing::Values(BarMenuCase{"menuFile", AppCommand::menuFile, "File"},
                                         BarMenuCase{"menuView", AppCommand::menuView, "View"},
                                         BarMenuCase{"menuHelp", AppCommand::menuHelp, "Help"},
                                         BarMenuCase{"menuPanes", AppCommand::menuPanes, "Panes"},
                                         BarMenuCase{"showMenu", AppCommand::showMenu, "Panes"}),
                         [](const testing::TestParamInfo<BarMenuCase> &info) { return info.param.name; });

TEST_F(AppMenusTest, MenuKeyWithoutSuchAMenuDoesNothing)
{
    // The main window gives up its old bar when another is set, so the bar pointer from the setup
    // must not be used after this. The new bar has only File, which leaves menuHelp without a
    // match.
    window->setMenuBar(
        new MenuBar(menuModels(*model), {MenuSpec{QStringLiteral("File"), {}, {}}}, window.get()));
    model->commands().perform(AppCommand::menuHelp);
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_EQ(shownMenu(), nullptr);
}

TEST_F(AppMenusTest, ServicesFromAKeyOpenOnTheFocusedSideAndOtherwiseAtTheMouse)
{
    performByKey(*model, AppCommand::sendTo);
    model->commands().perform(AppCommand::sendTo);
    // The right side starts in the empty folder, where the cursor has no file to send, so it moves
    // to the folder with a.txt first.
    await(model->sides().right().currentTab().navigation().navigate(folder.string()));
    model->sides().setFocusedPaneIsLeft(false);
    model->sides().focusedPane().selection().focusEntry("a.txt");
    performByKey(*model, AppCommand::sendTo);
    // The requests may arrive after the commands return, so the test waits for all three and then
    // compares their order: left by key, no key, right by key.
    ASSERT_TRUE(eventually([&] { return servicesAt.size() == 3; }));
    EXPECT_EQ(servicesAt,
              (std::vector<std::optional<QPoint>>{QPoint(210, 200), std::nullopt, QPoint(490, 200)}));
    EXPECT_EQ(model->messages().notice(), std::nullopt);
}

TEST_F(AppMenusTest, ServicesTakeMarkedFilesWithTheCursorOnTheParentRow)
{
    // The cursor is on no entry but a.txt is marked. Marked files are enough for this command,
    // whereas the context menu needs an entry under the cursor.
    left().selection().setCursor(ListingCursor(std::nullopt, NameSet{"a.txt"}));
    ASSERT_TRUE(left().selection().hasTargets());
    performByKey(*model, AppCommand::sendTo);
    ASSERT_TRUE(eventually([&] { return servicesAt.size() == 1; }));
    EXPECT_EQ(servicesAt.front(), QPoint(210, 200));
}

TEST_F(AppMenusTest, ServicesRefuseTheInsideOfAnArchive)
{
    left().selection().focusEntry("pack.zip");
    ASSERT_TRUE(left().selection().cursorEntry());
    await(left().navigation().open(*left().selection().cursorEntry()));
    ASSERT_TRUE(left().beforeArchive());
    // This a.txt is the one inside the archive. A file of the same name lies in the folder
    // outside, so the refusal must go by where the pane is and not by the name.
    left().selection().focusEntry("a.txt");
    performByKey(*model, AppCommand::sendTo);
    EXPECT_EQ(model->messages().notice(),
              QStringLiteral("Send To takes files on this computer. Put the cursor on one first."));
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_TRUE(servicesAt.empty());
}

// A row's own key tells the registry that a key chose it; the pointer does not.
TEST_F(AppMenusTest, MenuRowChosenByItsKeyCountsAsAKey)
{
    MenuRow row =
        MenuRow::button(QStringLiteral("Services…"), std::nullopt, MenuAction::dispatch(AppCommand::sendTo))
            .withKey(QKeySequence(Qt::ControlModifier | Qt::Key_K), Qt::ApplicationShortcut);
    auto *keyed =
        new MenuBar(menuModels(*model), {MenuSpec{QStringLiteral("Tools"), {row}, {}}}, window.get());
    window->setMenuBar(keyed);
    window->activateWindow();
    // An application shortcut is taken only while a window of the application is active, so the
    // key must not be sent before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window->windowHandle(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(eventually([&] { return servicesAt.size() == 1; }));
    // Triggering the same row directly is how a click reaches it, with no key involved, so this
    // request carries no point.
    keyed->menu(QStringLiteral("Tools"))->actions().front()->trigger();
    ASSERT_TRUE(eventually([&] { return servicesAt.size() == 2; }));
    EXPECT_EQ(servicesAt, (std::vector<std::optional<QPoint>>{QPoint(210, 200), std::nullopt}));
}

} // namespace
} // namespace corvane
