// The folder tree's column over a pane on this computer: the root unfolded whenever the column comes into
// view, the rows and their labels as folders unfold and fold, clicks on a row's chevron and folder, the
// failure drawn only while its folder is unfolded, and "Go to" moving the pane (or being refused by a locked
// tab) with the tree re-rooted, folded, where the pane went.

#include "Corvane/Panes/DirectoryTreeView.h"

#include "Corvane/Pane/PaneHistory.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneTabState.h"
#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Pane/DirectoryTreeTestSupport.h"
#include "tests/Corvane/Pane/PaneRequestRecorder.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/Corvane/Pane/RecordingFileService.h"

#include <gtest/gtest.h>

#include <QListView>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Lays the folder tree column over a pane on a temporary folder, with a recording service between
// the pane and the disk so that listings can be held back and counted. The fixture gives the pane
// a factory for its tree, toggles the tree on and builds the view over both; the tests then
// compare the view's rows, labels and layout with what the pane and the tree model report.
// Listings arrive in the background, so a test has to wait for them before it reads the rows.
class TreeViewTest : public test::PaneTest {
protected:
    void SetUp() override
    {
        test::makeSampleFolders(temp / "root");
        PaneFactories factories;
        factories.tree = [](const std::string &root) { return std::make_unique<DirectoryTreeModel>(root); };
        pane = std::make_unique<PaneModel>("Local", service, path("root"), *defaults, factories);
        pane->toggleDirectoryTree();
        // The pane hands out its tree through a base type, and the view needs the concrete model.
        // The assertion stops the setup before a null pointer is dereferenced two lines further
        // on.
        tree = dynamic_cast<DirectoryTreeModel *>(pane->tree());
        ASSERT_NE(tree, nullptr);
        view = std::make_unique<DirectoryTreeView>(*tree, *pane);
        view->resize(260, 300);
    }
    void TearDown() override
    {
        // The view was built on references to the tree and the pane, so it goes before them.
        // Letting every held listing go afterwards matters when a test ends between hold and
        // release, since this runs even after a failed assertion.
        view.reset();
        service->releaseAll();
    }

    std::string path(const std::string &relative) const { return (temp / relative).string(); }

    // The rows as "name@depth".
    std::vector<std::string> shownRows() const
    {
        std::vector<std::string> shown;
        for (const DirectoryTreeRow &row : view->rows()->rows())
            shown.push_back(row.node->name() + "@" + std::to_string(row.depth));
        return shown;
    }
    // Gives the first row with that name in the order shown, or -1 when it is not showing, for
    // example inside a folded folder. Callers that turn the result into an index need the row to
    // be there.
    int rowNamed(const std::string &name) const
    {
        const auto &rows = view->rows()->rows();
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (rows[row].node->name() == name)
                return static_cast<int>(row);
        return -1;
    }
    // Asks the row model by role, as the column itself does. A role without a value reads as an
    // empty string, which is how the failure test tells that nothing has gone wrong yet.
    QString label(const std::string &name, int role) const
    {
        return view->rows()->index(rowNamed(name)).data(role).toString();
    }
    // Waits up to five seconds for children that are present and no longer loading. The root is
    // fetched anew at each poll, so this also works after "Go to" has re-rooted the tree.
    bool rootListed() const
    {
        return QTest::qWaitFor(
            [&] { return tree->root().children().has_value() && !tree->root().isLoading(); }, 5000);
    }
    // Clicks the chevron (true) or the name of a row.
    void click(const std::string &name, bool chevron) const
    {
        // visualRect gives the row's place in viewport coordinates. Passing it to the delegate's
        // layout puts the chevron and the name in the same coordinates, so the click lands where
        // the column draws them, and it has to be sent to the viewport.
        const QRect area = view->list()->visualRect(view->rows()->index(rowNamed(name)));
        QStyleOptionViewItem option;
        option.initFrom(view->list());
        option.widget = view->list();
        option.rect = area;
        option.font = view->list()->font();
        const auto parts = DirectoryTreeDelegate::layout(option, view->rows()->index(rowNamed(name)));
        const QPoint point = chevron ? parts.disclosure.center() : parts.name.center();
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, point);
    }
    // Lays the row out in a fixed rectangle at the origin instead of its place on screen, so
    // results for different rows can be compared directly: a difference in icon position comes
    // from the depth, not from where the row lies.
    DirectoryTreeDelegate::Layout layoutOf(const std::string &name) const
    {
        QStyleOptionViewItem option;
        option.initFrom(view->list());
        option.rect = QRect(0, 0, 400, DirectoryTreeDelegate::rowHeight);
        option.font = view->list()->font();
        return DirectoryTreeDelegate::layout(option, view->rows()->index(rowNamed(name)));
    }

    test::TempFolder temp;
    std::shared_ptr<test::RecordingFileService> service =
        std::make_shared<test::RecordingFileService>(std::make_shared<LocalFileService>());
    std::unique_ptr<PaneModel> pane;
    // Not owned: the factory's model belongs to the pane, and toggling the tree off drops it,
    // after which this pointer must not be used.
    DirectoryTreeModel *tree = nullptr;
    std::unique_ptr<DirectoryTreeView> view;
};

TEST_F(TreeViewTest, ComingIntoViewUnfoldsTheRootAndRowsFollowTheFolders)
{
    EXPECT_EQ(shownRows(), std::vector<std::string>{"root@0"});
    EXPECT_EQ(label("root", DirectoryTreeRows::disclosureLabelRole), "Expand root");
    // Held before the view is shown, because a local listing could otherwise finish before the
    // spinner is looked for.
    service->hold(path("root"));
    view->show();
    EXPECT_TRUE(layoutOf("root").busy.isValid()) << "a spinner while the root is listed";
    service->release(path("root"));
    ASSERT_TRUE(rootListed());
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"root@0", "a@1", "b@1", "broken@1"}));
    EXPECT_FALSE(layoutOf("root").busy.isValid());
    EXPECT_EQ(label("root", DirectoryTreeRows::disclosureLabelRole), "Collapse root");
    EXPECT_EQ(label("a", DirectoryTreeRows::disclosureLabelRole), "Expand a");
    EXPECT_EQ(label("a", DirectoryTreeRows::goToLabelRole), "Go to a");
    EXPECT_EQ(label("a", Qt::AccessibleTextRole), "Go to a");
    EXPECT_EQ(label("a", Qt::AccessibleDescriptionRole), "Expand a");
    EXPECT_GT(layoutOf("a").icon.left(), layoutOf("root").icon.left()) << "children are indented";
    // The root has depth 0 and "a" depth 1, so their icons lie exactly one indent apart.
    EXPECT_EQ(layoutOf("a").icon.left() - layoutOf("root").icon.left(),
              DirectoryTreeDelegate::indentPerLevel);

    click("a", true);
    // The first unfolding of "a" has to list it, so its child row appears some time after the
    // click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNamed("deep") >= 0; }, 5000));
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"root@0", "a@1", "deep@2", "b@1", "broken@1"}));
    EXPECT_EQ(label("a", DirectoryTreeRows::disclosureLabelRole), "Collapse a");

    // Folding the root keeps "a" unfolded for the next time.
    click("root", true);
    EXPECT_EQ(shownRows(), std::vector<std::string>{"root@0"});
    click("root", true);
    // Checked without waiting, since the children are already known and unfolding only shows them
    // again. The single listing counted below confirms that folding did not throw them away.
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"root@0", "a@1", "deep@2", "b@1", "broken@1"}));
    EXPECT_EQ(service->listingsOf(path("root")), 1u);
    EXPECT_EQ(pane->location(), path("root")) << "the chevrons never move the pane";
}

TEST_F(TreeViewTest, AFailureIsDrawnOnItsRowOnlyWhileItsFolderIsUnfolded)
{
    view->show();
    ASSERT_TRUE(rootListed());
    // Unfolding asks for a listing that fails. The failure comes in later, so the wait is on the
    // role that carries its text.
    click("broken", true);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !label("broken", DirectoryTreeRows::failureRole).isEmpty(); }, 5000));
    EXPECT_TRUE(layoutOf("broken").failure.isValid());
    EXPECT_FALSE(layoutOf("a").failure.isValid());
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"root@0", "a@1", "b@1", "broken@1"})) << "no children";

    click("broken", true);
    EXPECT_FALSE(layoutOf("broken").failure.isValid()) << "folded, the failure is not drawn";
    EXPECT_FALSE(label("broken", DirectoryTreeRows::failureRole).isEmpty()) << "but it is kept";
}

TEST_F(TreeViewTest, GoToMovesThePaneAndTheTreeStartsFoldedThere)
{
    view->show();
    ASSERT_TRUE(rootListed());
    const std::size_t historyBefore = pane->history().earlier().size();
    click("root", false);
    // Nothing is expected to happen, so there is no change to wait for. Delivering posted work
    // first keeps the check from passing just because a move had not started yet.
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_EQ(pane->history().earlier().size(), historyBefore) << "the root is where the pane is already";

    click("a", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->location() == path("root/a"); }, 5000));
    EXPECT_EQ(tree->root().path(), path("root/a"));
    // The old root was unfolded, and none of that is carried over to the new one.
    EXPECT_TRUE(tree->expanded().empty());
    EXPECT_EQ(shownRows(), std::vector<std::string>{"a@0"}) << "the column stays, with the new root folded";

    // The column coming into view again unfolds the new root.
    view->hide();
    view->show();
    ASSERT_TRUE(rootListed());
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"a@0", "deep@1"}));
}

TEST_F(TreeViewTest, ALockedTabRefusesGoTo)
{
    test::RequestRecorder requests(*pane);
    view->show();
    ASSERT_TRUE(rootListed());
    pane->tabState().setLock(TabLock::locked);
    click("b", false);
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_EQ(requests.count(PaneModel::Request::lockRefusal), 1);
    EXPECT_EQ(pane->location(), path("root"));
    EXPECT_EQ(tree->root().path(), path("root"));
    // The root is still unfolded with its three children, so the refusal left the tree as it was.
    EXPECT_EQ(shownRows().size(), 4u);
}

TEST_F(TreeViewTest, HidingTheTreeCancelsItsLoads)
{
    service->hold(path("root"));
    view->show();
    ASSERT_TRUE(tree->root().isLoading());
    // The view refers to the model that the next line makes the pane drop, so it has to go first.
    view.reset();
    pane->toggleDirectoryTree();
    EXPECT_EQ(pane->tree(), nullptr);
    // Released only once the tree is gone, so the service can tell whether the listing was asked
    // to stop while it was still held.
    service->release(path("root"));
    ASSERT_TRUE(service->awaitListingsOf(path("root"), 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return service->wasStoppedWhileHeld(path("root")); }, 1000));
    ASSERT_TRUE(test::backgroundWorkSettled());

    pane->toggleDirectoryTree();
    // The second toggle runs the factory again and makes a new model, so it is fetched from the
    // pane; the fixture's pointer still means the old one.
    auto *fresh = dynamic_cast<DirectoryTreeModel *>(pane->tree());
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->root().children().has_value()) << "nothing of the earlier tree survives";
}

} // namespace
} // namespace corvane
