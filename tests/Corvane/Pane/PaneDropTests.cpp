// Files and file contents dropped on a pane view, in each of its layouts: where they go, which folder the
// drag highlights, and which drops the pane refuses. Drag and drop events are sent to the listing's widgets
// as the window system would deliver them; the copies run through the application's real transfer queue.

#include "Corvane/App/WindowModels.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Panes/FileDragSource.h"
#include "Corvane/Panes/PaneListingArea.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Shared/AppMessages.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/TwoFoldersApp.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTableView>
#include <QTest>

#include <filesystem>

namespace corvane {
namespace {

namespace fs = std::filesystem;

QUrl fileURL(const fs::path &path)
{
    // fromLocalFile takes the whole string as a path, so a "#", "?" or "%" in a file name stays
    // part of the name instead of being parsed as URL syntax.
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

// Shows both panes of the base fixture's model as real windows and gives the tests two ways in:
// events sent to the widgets through dragTo, dropOn and dragAway, and direct calls on a view's
// drops().
class PaneDropTest : public test::TwoFoldersApp {
protected:
    void SetUp() override
    {
        // The base fixture goes first: the panes, the model and the home folder used below come
        // from it.
        TwoFoldersApp::SetUp();
        // This folder is shown by neither pane at the start, so a drop of x.txt comes from outside
        // both.
        test::writeFile(home.home() / "elsewhere" / "x.txt", "xray");
        leftView = showView(left(), {0, 0});
        // The left view covers x from 0 to 519, so starting at 540 leaves a gap of 20 pixels and
        // the two windows do not overlap.
        rightView = showView(right(), {540, 0});
    }

    std::unique_ptr<PaneView> showView(PaneModel &pane, QPoint at)
    {
        auto view = std::make_unique<PaneView>(pane, &pane == &left(), paneViewModels(*model));
        view->setGeometry(QRect(at, QSize(520, 360)));
        view->show();
        // The tests aim at positions inside the view, so it must be on screen and laid out first.
        // This is EXPECT because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    static PaneListingArea &listingOf(PaneView &view)
    {
        // The cast is unchecked: it holds as long as the view's listing() really is a
        // PaneListingArea.
        return *static_cast<PaneListingArea *>(view.listing());
    }

    // The layout's widget that draws the entries, and the middle of the named entry (".." for the parent
    // row) in it.
    static QWidget *viewport(PaneView &view)
    {
        QAbstractItemView *shown = listingOf(view).currentView();
        // With no layout shown there is no viewport to aim at, so the pane's body stands in for
        // it.
        return shown ? shown->viewport() : view.body();
    }
    static QPoint centreOf(PaneView &view, const std::string &name)
    {
        // A layout must be showing here: unlike viewport(), this has no fallback for null. That is
        // why tests that switch the layout wait for currentView() before they ask for a point.
        QAbstractItemView *shown = listingOf(view).currentView();
        const PaneModel &pane = view.pane();
        QModelIndex index;
        // The full layout's model puts the parent row before the entries when the pane can go up.
        // An entry at row 2 of the listing model is then row 3 here, and ".." is row 0. If the
        // pane cannot go up, row 0 is an ordinary entry, so ".." must not be asked for.
        if (shown == static_cast<QAbstractItemView *>(listingOf(view).fullView())) {
            const int parentRows = pane.navigation().canGoUp() ? 1 : 0;
            const int row = name == ".." ? 0 : listingOf(view).listingModel().rowOf(name) + parentRows;
            index = shown->model()->index(row, 0);
        } else {
            // The other layouts are given an index of the listing model itself, without the shift
            // for a parent row.
            index = listingOf(view).listingModel().index(listingOf(view).listingModel().rowOf(name),
                                                         PaneListingModel::nameColumn);
        }
        EXPECT_TRUE(index.isValid()) << name;
        return shown->visualRect(index).center();
    }
    // Below the last entry.
    static QPoint emptySpot(PaneView &view) { return viewport(view)->rect().bottomRight() - QPoint(20, 20); }

    // A drag entering `target` at `at` (a point of `target`) and moving there; whether the pane takes it.
    static bool dragTo(QWidget *target, QPoint at, const QMimeData &data,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // All three actions are offered, so a copy in the result is the pane's choice and not the
        // one thing possible.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                              modifiers);
        QApplication::sendEvent(target, &enter);
        // QApplication hands later move, leave and drop events to the widget that accepted the
        // enter, so after a refusal a move would have no receiver and tell nothing.
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                            modifiers);
        QApplication::sendEvent(target, &move);
        return move.isAccepted();
    }
    static void dragAway(QWidget *target)
    {
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
    }
    // The whole drag and drop; the action the drop was taken with, or IgnoreAction when it was refused.
    static Qt::DropAction dropOn(QWidget *target, QPoint at, const QMimeData &data,
                                 Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The enter has to come first, or the drop would reach no widget. Its answer is ignored on
        // purpose: the drop is sent after a refusal too, so that a test can see that nothing takes
        // it.
        dragTo(target, at, data, modifiers);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                        modifiers);
        QApplication::sendEvent(target, &drop);
        // A drop event starts out ignored but already holds a proposed action, so dropAction()
        // counts as an answer only once the event has been accepted.
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }

    static std::unique_ptr<QMimeData> filesData(const std::vector<fs::path> &files)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const auto &file : files)
            urls.push_back(fileURL(file));
        data->setUrls(urls);
        return data;
    }

    std::vector<fs::path> dropFolders() const
    {
        std::vector<fs::path> found;
        // rfind with position 0 can match at the very start only, which makes it a prefix test:
        // "corvane-drop-1" counts, "my-corvane-drop-1" does not.
        for (const auto &entry : fs::directory_iterator(home.temporaryFolder()))
            if (entry.path().filename().string().rfind("corvane-drop-", 0) == 0)
                found.push_back(entry.path());
        return found;
    }

    // Lets a refused or empty drop show that it did nothing: what it would have done has had its turn.
    void settle() const { ASSERT_TRUE(test::backgroundWorkSettled()); }

    std::unique_ptr<PaneView> leftView;
    std::unique_ptr<PaneView> rightView;
};

// -- Each layout under each modifier: a drop onto a folder goes into it, anywhere else into the pane's
// folder, and it is always a copy. --

struct LayoutCase {
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // letters, digits and underscores.
    const char *name;
    PaneViewMode layout;
    // Held through the enter, the move and the drop alike.
    Qt::KeyboardModifiers modifiers;
};

class PaneDropLayoutTest : public PaneDropTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(PaneDropLayoutTest, CopiesIntoTheFolderUnderThePointerOrThePanesFolder)
{
    const LayoutCase &row = GetParam();
    left().display().setViewMode(row.layout);
    // The viewport is looked up after this wait because the layouts draw in different widgets.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listingOf(*leftView).currentView() != nullptr; }));
    QWidget *target = viewport(*leftView);
    const fs::path x = home.home() / "elsewhere" / "x.txt";

    const auto toFolder = filesData({x});
    EXPECT_EQ(dropOn(target, centreOf(*leftView, "c"), *toFolder, row.modifiers), Qt::CopyAction);
    ASSERT_TRUE(queueSettled());
    EXPECT_EQ(test::readFile(home.home() / "from" / "c" / "x.txt"), "xray");
    EXPECT_EQ(leftView->drops().dropTarget(), std::nullopt) << "a drop clears the highlight";

    const auto toFile = filesData({x});
    EXPECT_EQ(dropOn(target, centreOf(*leftView, "a.txt"), *toFile, row.modifiers), Qt::CopyAction);
    // The copy is queued on a later turn of the event loop, so right after the drop the queue can
    // still look settled from the first copy. Waiting for the second row makes sure the next line
    // waits for this copy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->queue().rows().size() == 2; }));
    ASSERT_TRUE(queueSettled());
    EXPECT_EQ(test::readFile(home.home() / "from" / "x.txt"), "xray") << "a file is no target of its own";
    EXPECT_EQ(test::readFile(x), "xray") << "the dropped file stays where it was";
    // exists() reports false, not an error, for a path that leads through a plain file.
    EXPECT_FALSE(fs::exists(home.home() / "from" / "a.txt" / "x.txt"));
}

// Shift usually makes Qt propose a move, and Alt or Control with Shift a link. Those cases show
// that the pane answers with a copy whatever is proposed.
INSTANTIATE_TEST_SUITE_P(
    PaneDrop, PaneDropLayoutTest,
    testing::Values(LayoutCase{"fullPlain", PaneViewMode::full, Qt::NoModifier},
                    LayoutCase{"fullShift", PaneViewMode::full, Qt::ShiftModifier},
                    LayoutCase{"fullControl", PaneViewMode::full, Qt::ControlModifier},
                    LayoutCase{"fullAlt", PaneViewMode::full, Qt::AltModifier},
                    LayoutCase{"briefPlain", PaneViewMode::brief, Qt::NoModifier},
                    LayoutCase{"briefShift", PaneViewMode::brief, Qt::ShiftModifier},
                    LayoutCase{"briefControlShift", PaneViewMode::brief,
                               Qt::ControlModifier | Qt::ShiftModifier},
                    LayoutCase{"thumbnailsPlain", PaneViewMode::thumbnails, Qt::NoModifier},
                    LayoutCase{"thumbnailsShift", PaneViewMode::thumbnails, Qt::ShiftModifier},
                    LayoutCase{"thumbnailsAlt", PaneViewMode::thumbnails, Qt::AltModifier}),
    [](const testing::TestParamInfo<LayoutCase> &info) { return info.param.name; });

TEST_F(PaneDropTest, TheParentRowAndTheSpaceBelowTheRowsDropIntoThePanesFolder)
{
    // Without a parent row, centreOf would take row 0, an ordinary entry, for "..".
    ASSERT_TRUE(left().navigation().canGoUp());
    const auto onParent = filesData({home.home() / "elsewhere" / "x.txt"});
    EXPECT_EQ(dropOn(viewport(*leftView), centreOf(*leftView, ".."), *onParent), Qt::CopyAction);
    ASSERT_TRUE(queueSettled());
    EXPECT_TRUE(fs::exists(home.home() / "from" / "x.txt"));

    // A second file name, because x.txt is already in the folder and would prove nothing about the
    // second drop.
    test::writeFile(home.home() / "elsewhere" / "y.txt", "yankee");
    const auto below = filesData({home.home() / "elsewhere" / "y.txt"});
    // The spot is 20 pixels in from the bottom right corner, so the folder must stay short enough
    // for its rows to end above it.
    EXPECT_EQ(dropOn(viewport(*leftView), emptySpot(*leftView), *below), Qt::CopyAction);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->queue().rows().size() == 2; }));
    ASSERT_TRUE(queueSettled());
    EXPECT_TRUE(fs::exists(home.home() / "from" / "y.txt"));
}

// -- Highlights --

TEST_F(PaneDropTest, TheHighlightFollowsFolderRowsOnlyAndGoesWhenTheDragLeaves)
{
    test::writeFile(home.home() / "from" / "d" / "keep.txt", "k");
    // The folder "d" was made behind the pane's back; it needs a row before centreOf can find it.
    await(left().navigation().reload(false));
    QWidget *target = viewport(*leftView);
    const auto data = filesData({home.home() / "elsewhere" / "x.txt"});

    ASSERT_TRUE(dragTo(target, centreOf(*leftView, "c"), *data));
    EXPECT_EQ(leftView->drops().dropTarget(), QStringLiteral("c"));
    EXPECT_EQ(listingOf(*leftView).dropTarget(), QStringLiteral("c")) << "the listing paints it";
    ASSERT_TRUE(dragTo(target, centreOf(*leftView, "d"), *data));
    EXPECT_EQ(leftView->drops().dropTarget(), QStringLiteral("d")) << "one folder at a time";
    ASSERT_TRUE(dragTo(target, centreOf(*leftView, "b.txt"), *data));
    EXPECT_EQ(leftView->drops().dropTarget(), std::nullopt);
    ASSERT_TRUE(dragTo(target, centreOf(*leftView, ".."), *data));
    EXPECT_EQ(leftView->drops().dropTarget(), std::nullopt);
    // The parent row has just cleared the highlight, so it is set again to give the leave
    // something to clear.
    ASSERT_TRUE(dragTo(target, centreOf(*leftView, "d"), *data));
    dragAway(target);
    EXPECT_EQ(leftView->drops().dropTarget(), std::nullopt);

    left().display().setViewMode(PaneViewMode::brief);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listingOf(*leftView).currentView() != nullptr; }));
    // The brief layout has its own viewport, so the full layout's widget can no longer be used as
    // the target.
    target = viewport(*leftView);
    ASSERT_TRUE(dragTo(target, centreOf(*leftView, "c"), *data));
    EXPECT_EQ(leftView->drops().dropTarget(), QStringLiteral("c"));
    ASSERT_TRUE(dragTo(target, centreOf(*leftView, "d"), *data));
    EXPECT_EQ(leftView->drops().dropTarget(), QStringLiteral("d")) << "the highlight moves from cell to cell";
    ASSERT_TRUE(dragTo(target, centreOf(*leftView, "a.txt"), *data));
    EXPECT_EQ(leftView->drops().dropTarget(), std::nullopt) << "a file cell takes no drop of its own";
    ASSERT_TRUE(dragTo(target, centreOf(*leftView, "c"), *data));
    dragAway(target);
    EXPECT_EQ(leftView->drops().dropTarget(), std::nullopt);
}

TEST_F(PaneDropTest, AFlatListingHasNoFolderTargets)
{
    QMimeData data;
    data.setUrls({fileURL(home.home() / "elsewhere" / "x.txt")});
    left().flat().setTitle(std::string("Everything"));
    // folderRow takes a global position, hence the mapping from the viewport's own coordinates.
    EXPECT_EQ(leftView->drops().folderRow(viewport(*leftView)->mapToGlobal(centreOf(*leftView, "c"))),
              std::nullopt);
    const auto entry = std::find_if(left().entries().visibleEntries().entries.begin(),
                                    left().entries().visibleEntries().entries.end(),
                                    [](const RemoteEntry &e) { return e.name == "c"; });
    ASSERT_NE(entry, left().entries().visibleEntries().entries.end());
    EXPECT_EQ(leftView->drops().makeCellDrop(*entry).folder, std::nullopt);
    // The same entry gets its folder back once the title is gone, which shows that the title
    // decides this and not the entry.
    left().flat().setTitle(std::nullopt);
    EXPECT_EQ(leftView->drops().makeCellDrop(*entry).folder, (home.home() / "from" / "c").string());
}

// -- Refusals and what a drop brings --

TEST_F(PaneDropTest, APanesOwnDragIsRefusedThereAndCopiedOnTheOtherPane)
{
    const fs::path b = home.home() / "from" / "b.txt";
    // The data carries the left pane's id beside the URL. The same object is then dropped on both
    // panes, so the receiving pane is the one difference between refusal and copy.
    std::unique_ptr<QMimeData> own(FileDragSource::dragData({fileURL(b)}, left().id()));
    EXPECT_FALSE(dragTo(viewport(*leftView), centreOf(*leftView, "c"), *own));
    EXPECT_EQ(dropOn(viewport(*leftView), centreOf(*leftView, "c"), *own), Qt::IgnoreAction);
    EXPECT_EQ(leftView->drops().dropTarget(), std::nullopt);

    EXPECT_EQ(dropOn(viewport(*rightView), emptySpot(*rightView), *own), Qt::CopyAction);
    ASSERT_TRUE(queueSettled());
    EXPECT_EQ(test::readFile(home.home() / "to" / "b.txt"), "bravo");
    EXPECT_FALSE(fs::exists(home.home() / "from" / "c" / "b.txt"));
    // One row in all: the copy to the right pane. The refused drop on the left queued nothing.
    EXPECT_EQ(model->queue().rows().size(), 1u);
}

TEST_F(PaneDropTest, APaneThatFailedToListRefusesEveryDrop)
{
    const QFuture<void> failed = left().navigation().navigate((home.home() / "missing").string());
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.isFinished(); }, 10000));
    ASSERT_EQ(left().entries().content().kind, PaneContent::Kind::failed);
    const auto data = filesData({home.home() / "elsewhere" / "x.txt"});
    // A failed pane has no entries to aim at, so the events go to its body.
    const QPoint middle = leftView->body()->rect().center();
    EXPECT_FALSE(dragTo(leftView->body(), middle, *data));
    EXPECT_EQ(dropOn(leftView->body(), middle, *data), Qt::IgnoreAction);
    // Asked directly, without any events, and with a folder that does exist: the failed listing
    // alone is enough for a refusal.
    EXPECT_FALSE(leftView->drops().acceptDrop(*data, home.home().string()));
    settle();
    EXPECT_TRUE(model->queue().rows().empty());
}

TEST_F(PaneDropTest, FileContentsArriveThroughAPrivateDropFolder)
{
    QMimeData data;
    data.setData(QStringLiteral("image/png"), "not really a picture");
    // The suggested name has no extension. The file arrives as "shot.png", so the ending follows
    // from the declared type; the bytes are no real picture and are passed on unchanged.
    data.setData(suggestedNameType, "shot");
    EXPECT_EQ(dropOn(viewport(*rightView), emptySpot(*rightView), data), Qt::CopyAction);
    ASSERT_TRUE(queueSettled());
    EXPECT_EQ(test::readFile(home.home() / "to" / "shot.png"), "not really a picture");
    const auto folders = dropFolders();
    ASSERT_EQ(folders.size(), 1u);
    // The comparison is exact: 0700 for the folder and 0600 for the file, with no bits for group
    // or others.
    EXPECT_EQ(fs::status(folders.front()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(folders.front() / "shot.png").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PaneDropTest, ATextSnippetBringsNoFile)
{
    QMimeData data;
    data.setText(QStringLiteral("a few words"));
    data.setHtml(QStringLiteral("<p>a few words</p>"));
    // The returned action is left unchecked; what counts is that no folder, no transfer and no
    // failure message follow.
    dropOn(viewport(*rightView), emptySpot(*rightView), data);
    settle();
    EXPECT_TRUE(dropFolders().empty());
    EXPECT_TRUE(model->queue().rows().empty());
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
}

TEST_F(PaneDropTest, ADropIntoAPaneThatMovedMeanwhileCopiesNothing)
{
    const auto data = filesData({home.home() / "elsewhere" / "x.txt"});
    // True means that the drop was taken, not that anything was copied: the folder is compared
    // again when the files are handed over.
    EXPECT_TRUE(rightView->drops().acceptDrop(*data, right().location()));
    // The copy is handed over on a later turn of the event loop; the pane goes elsewhere first.
    const QFuture<void> moved = right().navigation().navigate((home.home() / "elsewhere").string());
    // The failure message is the sign that the late hand-over has run; checking the queue before
    // it would pass too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->messages().operationFailure().has_value(); }, 10000));
    EXPECT_EQ(model->messages().operationFailure(),
              QStringLiteral("The pane moved to another folder before the dropped "
                             "files arrived, so nothing was copied."));
    // Lets the navigation finish before the fixture is taken down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return moved.isFinished(); }, 10000));
    EXPECT_TRUE(model->queue().rows().empty());
}

} // namespace
} // namespace corvane
