// The folder tree beside a pane's listing on a real X server: a tree unfolded three levels deep, a folder
// being listed, and a folder whose listing failed; last the main window with the tree shown on its left side.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Pane/PaneSides.h"

#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/DirectoryTreeView.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Widgets/IconTheme.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/UserDefaults.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Pane/DirectoryTreeTestSupport.h"
#include "tests/Corvane/Pane/RecordingFileService.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Takes pictures of a pane and its folder tree over a sample home folder, checking on the way that
// each picture shows the state it is meant to. SetUp makes the folders, then a PaneModel whose
// factory can make a tree, waits for its first listing and shows a PaneView over it. A test then
// toggles the tree, unfolds nodes through the recording service the pane also lists with, waits
// until they settle and saves the picture. Holding a listing in that service keeps a row in its
// loading state long enough to be pictured.
class DirectoryTreeScreenshot : public testing::Test {
protected:
    void SetUp() override
    {
        IconTheme::install();
        // Parents are made as well, so "Projects/corvane/src/app" alone yields four folders.
        // "notes 9" and "notes 10" bring the order of numbers into the picture, and the long name
        // tries a narrow column.
        for (const char *name :
             {"Documents/Invoices 2024", "Documents/Invoices 2025", "Music", "Projects/corvane/src/app",
              "Projects/corvane/src/core", "Projects/corvane/tests",
              "Projects/corvane/a folder with a rather long name for the column", "Projects/site",
              "Projects/notes 9", "Projects/notes 10", ".config"})
            fs::create_directories(home / name);
        for (const char *name : {"notes.txt", "report 2024.pdf", "build.sh", "Projects/plan.md"})
            std::ofstream(home / name) << "some bytes";
        test::makeSampleFolders(home / "Samples");
        PaneFactories factories;
        factories.tree = [](const std::string &root) { return std::make_unique<DirectoryTreeModel>(root); };
        pane = std::make_unique<PaneModel>("Local", service, home.string(), model.settings(), factories);
        // The capture starts the reload once, and the predicate then only polls that future,
        // however often it is called. If this assertion fails, SetUp ends and the test body is
        // skipped.
        ASSERT_TRUE(QTest::qWaitFor([f = pane->navigation().reload(false)] { return f.isFinished(); }, 5000));
        view = std::make_unique<PaneView>(
            *pane, true, paneViewModels(model), [](PaneModel &shown, PaneFolderTree &tree) {
                return new DirectoryTreeView(dynamic_cast<DirectoryTreeModel &>(tree), shown);
            });
        view->resize(620, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        // The view was built on a reference to the pane, so it goes first. Held listings are then
        // let go, so that none is still waiting while the members are destroyed.
        view.reset();
        service->releaseAll();
    }

    DirectoryTreeModel &showTree()
    {
        pane->toggleDirectoryTree();
        return dynamic_cast<DirectoryTreeModel &>(*pane->tree());
    }
    static DirectoryTreeNode &child(const DirectoryTreeNode &node, const std::string &name)
    {
        // The node must have been listed: value() throws on an empty optional, as the line below
        // does for a missing name, and gtest reports either as a failure.
        for (const auto &each : node.children().value())
            if (each->name() == name)
                return *each;
        throw std::runtime_error("no child " + name);
    }
    void unfold(DirectoryTreeModel &tree, DirectoryTreeNode &node)
    {
        tree.expand(node, service);
        ASSERT_TRUE(test::settles(node));
    }
    static void shoot(QWidget &widget, const QString &name)
    {
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(widget, name).isEmpty());
    }

    // Members are destroyed in reverse order, so the application outlives the models and widgets
    // below it, and `home` can be read from `appHome` because that is built before it.
    test::TestApplication application;
    test::AppHome appHome;
    fs::path home = appHome.home();
    AppModel model;
    std::shared_ptr<test::RecordingFileService> service =
        std::make_shared<test::RecordingFileService>(std::make_shared<LocalFileService>());
    std::unique_ptr<PaneModel> pane;
    std::unique_ptr<PaneView> view;
};

TEST_F(DirectoryTreeScreenshot, ThreeLevelsDeepBesideTheListing)
{
    DirectoryTreeModel &tree = showTree();
    ASSERT_NE(view->folderTree(), nullptr);
    ASSERT_TRUE(test::settles(tree.root())) << "coming into view unfolds the root";
    EXPECT_EQ(view->folderTree()->width(), 190);
    DirectoryTreeNode &projects = child(tree.root(), "Projects");
    unfold(tree, projects);
    DirectoryTreeNode &corvane = child(projects, "corvane");
    unfold(tree, corvane);
    unfold(tree, child(corvane, "src"));
    shoot(*view, "directory-tree-three-levels");
}

TEST_F(DirectoryTreeScreenshot, AFolderBeingListed)
{
    // Holding has to come before the folder is unfolded, or its listing could finish before the
    // picture is taken. Only this path is held, so the root still settles.
    service->hold((home / "Projects").string());
    DirectoryTreeModel &tree = showTree();
    ASSERT_TRUE(test::settles(tree.root()));
    tree.expand(child(tree.root(), "Projects"), service);
    ASSERT_TRUE(child(tree.root(), "Projects").isLoading());
    shoot(*view, "directory-tree-loading");
    service->releaseAll();
}

TEST_F(DirectoryTreeScreenshot, AFolderThatFailed)
{
    DirectoryTreeModel &tree = showTree();
    ASSERT_TRUE(test::settles(tree.root()));
    DirectoryTreeNode &samples = child(tree.root(), "Samples");
    unfold(tree, samples);
    // A failed listing still leaves an empty list of children, so the wait in unfold ends here as
    // it does after a listing that worked.
    unfold(tree, child(samples, "broken"));
    ASSERT_TRUE(child(samples, "broken").failure().has_value());
    shoot(*view, "directory-tree-failure");
}

TEST_F(DirectoryTreeScreenshot, InTheMainWindow)
{
    view.reset();
    MainWindow window(mainWindowModels(model));
    window.resize(1100, 560);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PaneModel &left = model.sides().left().currentTab();
    // Both sides are listed first, so that neither half of the picture is caught while loading.
    // The loop's `pane` hides the fixture's member of that name.
    for (PaneModel *pane : {&left, &model.sides().right().currentTab()})
        ASSERT_TRUE(QTest::qWaitFor([f = pane->navigation().reload(false)] { return f.isFinished(); }, 5000));
    left.toggleDirectoryTree();
    auto *tree = dynamic_cast<DirectoryTreeModel *>(left.tree());
    ASSERT_NE(tree, nullptr) << "the application makes the folder tree";
    ASSERT_TRUE(test::settles(tree->root()));
    shoot(window, "directory-tree-main-window");
}

} // namespace
} // namespace corvane
