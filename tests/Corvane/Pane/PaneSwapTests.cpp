// Swap Panes through its menu item, in the main window over a real application model in a private home:
// what each place of the window shows and what a deletion (F8) would act on go over together.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Panes/TabbedPaneView.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Menus/MenuBarDump.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QMenuBar>
#include <QTest>

namespace corvane {
namespace {

// Puts two folders with one differently named file each into the two panes of a real main window.
// Since no name occurs twice, a location or a target name is enough to tell which pane is meant.
// The window is built on the model and declared after it, so it is destroyed first.
class PaneSwapTest : public testing::Test {
protected:
    void SetUp() override
    {
        test::writeFile(home.home() / "west" / "only-west.txt", "w");
        test::writeFile(home.home() / "east" / "only-east.txt", "e");
        model = std::make_unique<AppModel>();
        window = std::make_unique<MainWindow>(mainWindowModels(*model));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        show(model->sides().left().currentTab(), "west");
        show(model->sides().right().currentTab(), "east");
        model->sides().setFocusedPaneIsLeft(true);
        model->sides().left().currentTab().selection().focusEntry("only-west.txt");
        model->sides().right().currentTab().selection().focusEntry("only-east.txt");
    }

    // Navigates and waits for the listing to finish, because the cursor can only be put on an
    // entry that has been loaded.
    void show(PaneModel &pane, const std::string &name)
    {
        const QFuture<void> listed = pane.navigation().navigate((home.home() / name).string());
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 10000));
    }

    // The pane shown in the left (or right) place of the window.
    PaneModel &shownIn(TabbedPaneView *side) const
    {
        auto *view = qobject_cast<PaneView *>(side->paneView());
        EXPECT_NE(view, nullptr);
        return view->pane();
    }
    // Names what a deletion would act on, taken from the focused pane's targets. The names are
    // joined without a separator, so a single expected name also shows that there is no second
    // target.
    std::string targetNames() const
    {
        std::string names;
        for (const RemoteEntry &entry : model->sides().focusedPane().selection().targets())
            names += entry.name;
        return names;
    }

    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainWindow> window;
};

// Each step compares the window with the model. Swapping must exchange the panes in both: if only
// the views moved, the left place would show "east" while a deletion still acted on "west".
TEST_F(PaneSwapTest, TheMenuItemSwapsWhatThePanesShowAndWhatTheyActOnTogether)
{
    ASSERT_EQ(shownIn(window->leftSide()).location(), (home.home() / "west").string());
    ASSERT_EQ(targetNames(), "only-west.txt");
    QAction *swap =
        test::menuAction(*window->menuBar(), {QStringLiteral("Panes"), QStringLiteral("Swap Panes")});
    ASSERT_NE(swap, nullptr);

    swap->trigger();
    EXPECT_EQ(shownIn(window->leftSide()).location(), (home.home() / "east").string());
    EXPECT_EQ(shownIn(window->rightSide()).location(), (home.home() / "west").string());
    // Compares addresses, not paths: the left place must show the very pane object that the model
    // has on its left.
    EXPECT_EQ(&shownIn(window->leftSide()), &model->sides().left().currentTab());
    EXPECT_TRUE(model->sides().focusedPaneIsLeft()) << "the focused place stays the same";
    // The focus belongs to the place and not to the pane, so it stays on the left and now means
    // the other folder.
    EXPECT_EQ(&model->sides().focusedPane(), &shownIn(window->leftSide()));
    EXPECT_EQ(targetNames(), "only-east.txt") << "F8 acts on what the focused place shows under its cursor";
    EXPECT_TRUE(window->leftSide()->isAncestorOf(window->focusWidget()))
        << "the focused place keeps the keyboard";

    // A second swap has to restore the first state, including the cursor that each pane kept.
    swap->trigger();
    EXPECT_EQ(shownIn(window->leftSide()).location(), (home.home() / "west").string());
    EXPECT_EQ(targetNames(), "only-west.txt");
}

} // namespace
} // namespace corvane
