/*
 * Checks a pane's listing area through its real widgets: which view or message is current, the row
 * and column counts each layout writes to the view state, entry backgrounds, clicks, scrolling and
 * thumbnails. Tests change the pane's models or send mouse events, let the event loop turn, and
 * then read back geometry, painted pixels or signal counts. Pictures are made asynchronously and
 * kept in one cache that areas share, so signal spies are attached before an area is shown and
 * arrivals are waited for. The closing tests call the picture functions directly, without an area.
 */
#include "Corvane/Pane/DesktopThumbnails.h"
#include "Corvane/Pane/PaneCellDelegate.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneViewState.h"
#include "Corvane/Panes/ParentRowModel.h"
#include "Corvane/Preferences/Preferences.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Pane/ListingAreaTestSupport.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"

#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>

#include <sys/stat.h>

#include <cmath>
#include <limits>

namespace corvane {
namespace {

using test::ListingAreaFixture;
using test::writePicture;
using test::writeText;

// Holds one area on the fixture's pane at a fixed size, so that layout results can be predicted,
// with helpers that find cells and read painted pixels. The area stays unshown until a test shows
// it, which lets tests of plain state do without a window and lets others attach their spies
// first.
class PaneListingAreaTest : public ListingAreaFixture {
protected:
    void SetUp() override
    {
        ListingAreaFixture::SetUp();
        area.resize(600, 400);
    }

    // Shows the area and lets it lay out.
    void show()
    {
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        QCoreApplication::processEvents();
    }

    // Finds a named entry in the view's own model. The full list puts the parent row first, so row
    // 0 of the listing is row 1 there, while the other views use the listing's rows as they are.
    // The name must be in the current listing and the folder must have a parent: at the root there
    // is no parent row, and the shift would be one too many.
    QModelIndex cell(QAbstractItemView *view, const std::string &name)
    {
        const int row = area.listingModel().rowOf(name);
        return view->model()->index(view == area.fullView() ? row + 1 : row, PaneListingModel::nameColumn);
    }

    // The colour at the middle of a thumbnail cell's picture frame, as painted now.
    QColor pictureColor(const std::string &name)
    {
        QListView *grid = area.thumbnailView();
        const QRect rect = grid->visualRect(cell(grid, name));
        // Grabbing paints the viewport at once instead of waiting for the event loop, so the
        // colour shows the present state and not the last paint.
        const QImage painted = grid->viewport()->grab().toImage();
        // The stored size is taken as it is, so this works for sizes within 48 to 160, where the
        // drawn frame has that same side.
        const int side = static_cast<int>(model.preferences().listing().thumbnailSize());
        // The frame starts 4 points below the cell's top and is as high as the thumbnail size: at
        // size 80 the sample lies 4 + 40 = 44 points down. Wide and tall pictures both cover this
        // middle point.
        const QPoint middle(rect.center().x(), rect.top() + 4 + side / 2);
        // The grabbed image counts device pixels, so the point is scaled first: at a ratio of 2,
        // (50, 44) is read at pixel (100, 88).
        return painted.pixelColor(middle * painted.devicePixelRatio());
    }

    // Turns the event loop until `condition` holds; false after five seconds.
    template <typename Condition> static bool eventually(Condition condition)
    {
        return QTest::qWaitFor(condition, 5000);
    }

    // Built before SetUp runs, and destroyed before the inherited pane it was built on, because
    // members of a derived class go before those of its base.
    PaneListingArea area{pane, areaModels()};
};

// -- Empty-listing texts --

struct EmptyListingCase {
    // Becomes the suffix of the test's name through the lambda below, so it must be unique in its
    // suite and hold only letters, digits or underscores.
    const char *name;
    std::string filter;
    const char *expected;
};

class EmptyListingTextTest : public PaneListingAreaTest,
                             public ::testing::WithParamInterface<EmptyListingCase> {};

// A filter of only spaces counts as none, so the message speaks of the hidden files. Any other
// filter takes precedence over that message, although the same three files are hidden, and is
// quoted with the spaces it was typed with.
TEST_P(EmptyListingTextTest, SaysWhyNothingShows)
{
    // Three dot-files and nothing else: with hidden files off, nothing is visible.
    for (const char *name : {".profile", ".bashrc", ".cache"})
        writeText(folder / name, "x");
    listFolder(pane);
    pane.display().setShowsHiddenFiles(false);
    pane.display().setFilter(GetParam().filter);
    EXPECT_EQ(area.currentView(), nullptr);
    EXPECT_EQ(area.shownMessage().toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EmptyListingTextTest,
    ::testing::Values(EmptyListingCase{"AllDotFilesHidden", "",
                                       "3 hidden items. Show hidden files (the eye above) to see them."},
                      EmptyListingCase{"FilterOfOnlySpaces", "   ",
                                       "3 hidden items. Show hidden files (the eye above) to see them."},
                      EmptyListingCase{"FilterKeptAsTyped", "  zz ", "Nothing matches \u201c  zz \u201d"}),
    [](const auto &info) { return std::string(info.param.name); });

// Moves from a filter that leaves nothing to an empty one without listing the folder again, so the
// display change alone has to bring the view back and clear the message. The mode then changes
// while a view is showing, which has to swap the current view.
TEST_F(PaneListingAreaTest, AListingComesBackWhenSomethingIsVisibleAgain)
{
    writeText(folder / ".hidden", "x");
    writeText(folder / "shown.txt", "x");
    listFolder(pane);
    pane.display().setFilter("nothing like it");
    EXPECT_EQ(area.currentView(), nullptr);
    pane.display().setFilter("");
    EXPECT_EQ(area.currentView(), area.fullView());
    EXPECT_TRUE(area.shownMessage().isEmpty());
    pane.display().setViewMode(PaneViewMode::brief);
    EXPECT_EQ(area.currentView(), area.briefView());
}

// -- Counts from sizes --

struct BriefRowsCase {
    const char *name;
    int height;
    int rows;
};

// Needs no area, because the count is a static function of the height.
class BriefRowsTest : public ::testing::TestWithParam<BriefRowsCase> {};

// A row takes 20 points and only whole rows count, with one as the least: 39 / 20 gives 1, 40 / 20
// gives 2, and the results for 0 and -30 are raised to 1.
TEST_P(BriefRowsTest, RowsPerColumn)
{
    EXPECT_EQ(PaneListingArea::briefRowsFor(GetParam().height), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Heights, BriefRowsTest,
                         ::testing::Values(BriefRowsCase{"Height39GivesOne", 39, 1},
                                           BriefRowsCase{"Height40GivesTwo", 40, 2},
                                           BriefRowsCase{"Height400GivesTwenty", 400, 20},
                                           BriefRowsCase{"NoHeightStillOne", 0, 1},
                                           BriefRowsCase{"NegativeHeightStillOne", -30, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

struct ThumbnailColumnsCase {
    const char *name;
    int width;
    // As stored, so it may lie outside the range or be no number at all.
    double size;
    int columns;
};

class ThumbnailColumnsTest : public ::testing::TestWithParam<ThumbnailColumnsCase> {};

// The expected counts follow (width - 16) / (size + 32), rounded down and at least 1. Width 460 at
// size 80 gives 444 / 112, which is just under 4 and so 3; width 100 gives 84 / 112, which is
// raised from 0 to 1.
TEST_P(ThumbnailColumnsTest, ColumnsOfTheGrid)
{
    EXPECT_EQ(PaneListingArea::thumbnailColumnsFor(GetParam().width, GetParam().size), GetParam().columns);
}

// With width 460, sizes 0 and -32 become 48 and 444 / 80 gives 5, while 1000 becomes 160 and 444 /
// 192 gives 2. Not-a-number has a case of its own because every ordering comparison with it is
// false, so a plain range check can let it through.
INSTANTIATE_TEST_SUITE_P(Widths, ThumbnailColumnsTest,
                         ::testing::Values(ThumbnailColumnsCase{"Width460Size80GivesThree", 460, 80, 3},
                                           ThumbnailColumnsCase{"ExactlyFourCells", 16 + 4 * 112, 80, 4},
                                           ThumbnailColumnsCase{"OnePointShortOfFour", 15 + 4 * 112, 80, 3},
                                           ThumbnailColumnsCase{"Width100StillOne", 100, 80, 1},
                                           ThumbnailColumnsCase{"NoWidthStillOne", 0, 80, 1},
                                           // The size is held within 48 to 160 before it divides anything.
                                           ThumbnailColumnsCase{"SizeZeroCountsAs48", 460, 0, 5},
                                           ThumbnailColumnsCase{"SizeMinus32CountsAs48", 460, -32, 5},
                                           ThumbnailColumnsCase{"Size1000CountsAs160", 460, 1000, 2},
                                           ThumbnailColumnsCase{"SizeNotANumberCountsAsTheDefault", 460,
                                                                std::numeric_limits<double>::quiet_NaN(), 3}),
                         [](const auto &info) { return std::string(info.param.name); });

// Follows both counts through mode switches, resizes and a change of thumbnail size. The number of
// recorded changes matters as much as the values, since a layout that fits the same count must
// leave the view state alone.
TEST_F(PaneListingAreaTest, LayoutsWriteTheirCountsOnlyWhenTheyChange)
{
    // Thirty files are more than one grid row holds at this width, so the checks at the end find a
    // second row.
    for (int i = 0; i < 30; ++i)
        writeText(folder / ("file-" + std::to_string(i) + ".txt"), "x");
    listFolder(pane);
    // No layout of this area reaches 99 rows or columns, so the first brief layout and the first
    // thumbnail layout each have a change to write.
    pane.viewState().setBriefRows(99);
    pane.viewState().setThumbnailColumns(99);
    show();
    // Starts after the values above are set and the area is shown, so that only the changes made
    // below are counted.
    test::FieldRecorder<PaneViewState> changes(pane.viewState());

    pane.display().setViewMode(PaneViewMode::brief);
    QCoreApplication::processEvents();
    // The height tells how far the area can grow before another row fits. At 385 the remainder is
    // 5, so growing by 19 - 5 = 14 gives 399, which still holds 19 rows.
    const int viewportHeight = area.briefView()->viewport()->height();
    EXPECT_EQ(pane.viewState().briefRows(), viewportHeight / 20);
    EXPECT_EQ(changes.count(PaneViewState::Field::briefRows), 1u);
    // A few points more that fit no further row write nothing.
    area.resize(area.width(), area.height() + (19 - viewportHeight % 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(PaneViewState::Field::briefRows), 1u);
    // Forty points are two whole rows, so the count has to change this time, and in a single
    // write.
    area.resize(area.width(), area.height() + 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.viewState().briefRows(), area.briefView()->viewport()->height() / 20);
    EXPECT_EQ(changes.count(PaneViewState::Field::briefRows), 2u);

    pane.display().setViewMode(PaneViewMode::thumbnails);
    QCoreApplication::processEvents();
    // Works out the expected columns from the grid's outer width, less the scroll bar only while
    // it shows, because a visible bar takes room from the cells.
    const auto columnsNow = [&] {
        const QListView *grid = area.thumbnailView();
        const QScrollBar *bar = grid->verticalScrollBar();
        return PaneListingArea::thumbnailColumnsFor(grid->width() - (bar->isVisible() ? bar->width() : 0),
                                                    model.preferences().listing().thumbnailSize());
    };
    EXPECT_EQ(pane.viewState().thumbnailColumns(), columnsNow());
    const std::int64_t before = pane.viewState().thumbnailColumns();
    // The smallest size makes cells 48 + 32 = 80 points wide, so more of them fit: a grid 600 wide
    // without a scroll bar gives 584 / 80, which is 7 columns.
    model.preferences().listing().setThumbnailSize(48);
    QCoreApplication::processEvents();
    EXPECT_GT(pane.viewState().thumbnailColumns(), before);
    EXPECT_EQ(pane.viewState().thumbnailColumns(), columnsNow());
    // One change came from entering the thumbnail layout and one from the new size.
    EXPECT_EQ(changes.count(PaneViewState::Field::thumbnailColumns), 2u);
    // The grid shows as many columns as it wrote: the last cell of the first row ends inside the viewport.
    const QListView *grid = area.thumbnailView();
    // Rows of the model count from 0: with 7 columns the first grid row ends at index 6 and the
    // next one starts at index 7.
    const int last = static_cast<int>(pane.viewState().thumbnailColumns()) - 1;
    const QRect lastOfRow = grid->visualRect(grid->model()->index(last, 0));
    const QRect firstOfNext = grid->visualRect(grid->model()->index(last + 1, 0));
    EXPECT_EQ(lastOfRow.top(), grid->visualRect(grid->model()->index(0, 0)).top());
    EXPECT_LE(lastOfRow.right(), grid->viewport()->width());
    EXPECT_GT(firstOfNext.top(), lastOfRow.top());
}

// A grid cell is the held size plus 32 across and plus 50 down, so -40 and 0 give 80 by 98 and 500
// gives 192 by 210. The 32 is the same as in the column count, which keeps the count and the grid
// in step.
TEST_F(PaneListingAreaTest, StoredThumbnailSizesOutsideTheRangeAreHeldToIt)
{
    writeText(folder / "a.txt", "x");
    listFolder(pane);
    pane.display().setViewMode(PaneViewMode::thumbnails);
    show();
    for (const auto &[stored, side] : {std::pair{-40.0, 48}, std::pair{0.0, 48}, std::pair{500.0, 160}}) {
        model.preferences().listing().setThumbnailSize(stored);
        QCoreApplication::processEvents();
        EXPECT_EQ(area.thumbnailView()->gridSize(), QSize(side + 32, side + 50)) << stored;
    }
}

// -- Backgrounds --

struct BackgroundCase {
    const char *name;
    bool focused;
    bool marked;
    // When false, the cursor stands on other.txt; no case is without a cursor.
    bool cursorOnEntry;
    bool dropTargetOnEntry;
    EntryBackground expected;
};

class EntryBackgroundTest : public PaneListingAreaTest,
                            public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(EntryBackgroundTest, OfAnEntry)
{
    writeText(folder / "entry.txt", "x");
    writeText(folder / "other.txt", "x");
    listFolder(pane);
    const BackgroundCase &state = GetParam();
    pane.selection().focusEntry(state.cursorOnEntry ? "entry.txt" : "other.txt");
    pane.marks().replaceMarks(state.marked ? NameSet{"entry.txt"} : NameSet{});
    area.setFocused(state.focused);
    area.setDropTarget(state.dropTargetOnEntry ? std::optional<QString>("entry.txt") : std::nullopt);
    // Built from what the area reports and not from the case itself, so the area's setters and
    // getters are checked along with the background rule.
    const ListingHighlight highlight{area.isFocused(), area.dropTarget()};
    // Every layout reads the same background.
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(area.fullView()),
                                    static_cast<QAbstractItemView *>(area.briefView())})
        EXPECT_EQ(EntryBackground::of(cell(view, "entry.txt"), highlight), state.expected);
}

// A mark sets the first flag in a focused and an unfocused pane alike, and so does a drag over the
// entry. The cursor sets the second flag, and only while the pane is focused.
INSTANTIATE_TEST_SUITE_P(
    States, EntryBackgroundTest,
    ::testing::Values(BackgroundCase{"PlainRow", true, false, false, false, {false, false}},
                      BackgroundCase{"CursorInFocusedPane", true, false, true, false, {false, true}},
                      BackgroundCase{"CursorInUnfocusedPane", false, false, true, false, {false, false}},
                      BackgroundCase{"MarkedUnderCursorUnfocused", false, true, true, false, {true, false}},
                      BackgroundCase{"MarkedUnderCursorFocused", true, true, true, false, {true, true}},
                      BackgroundCase{"HoveredByADrag", false, false, false, true, {true, false}}),
    [](const auto &info) { return std::string(info.param.name); });

// The parent row has a rule of its own: the cursor sets its first flag even in an unfocused pane,
// where an unmarked entry under the cursor gets no background. It exists only in the full list, so
// one file makes 2 rows there and 1 in the brief list.
TEST_F(PaneListingAreaTest, ParentRowOnlyInTheFullListFilledAndOutlinedUnderTheCursor)
{
    writeText(folder / "a.txt", "x");
    listFolder(pane);
    ASSERT_TRUE(pane.navigation().canGoUp());
    QAbstractItemModel *rows = area.fullView()->model();
    ASSERT_EQ(rows->rowCount(), 2);
    const QModelIndex parentRow = rows->index(0, 0);
    EXPECT_EQ(parentRow.data().toString(), "..");
    EXPECT_EQ(area.briefView()->model()->rowCount(), 1);
    EXPECT_EQ(area.briefView()->model()->index(0, 0).data().toString(), "a.txt");

    pane.selection().selectParentRow();
    // A drag over a folder named ".." never fills the parent row.
    EXPECT_EQ(EntryBackground::of(parentRow, {true, QStringLiteral("..")}), (EntryBackground{true, true}));
    EXPECT_EQ(EntryBackground::of(parentRow, {false, std::nullopt}), (EntryBackground{true, false}));
    pane.selection().focusEntry("a.txt");
    EXPECT_EQ(EntryBackground::of(parentRow, {true, std::nullopt}), (EntryBackground{false, false}));

    // At the root there is nothing to go up to, so the first row of the same model must stop being
    // a parent row. Navigation finishes later, hence the wait.
    const QFuture<void> up = pane.navigation().navigate("/");
    ASSERT_TRUE(test::finishes(up));
    EXPECT_FALSE(rows->index(0, 0).data(PaneListingModel::isParentRowRole).toBool());
}

// -- Clicks and scrolling --

TEST_F(PaneListingAreaTest, ClicksFocusThePaneMoveTheCursorAndADoubleClickGoesUp)
{
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        writeText(folder / name, "x");
    listFolder(pane);
    pane.display().setViewMode(PaneViewMode::brief);
    // Starts with the other side focused, so that the click itself has to bring the focus to this
    // pane.
    model.sides().setFocusedPaneIsLeft(false);
    show();

    QListView *brief = area.briefView();
    // The click goes to the viewport, because visualRect answers in viewport coordinates and an
    // item view receives its mouse events there.
    QTest::mouseClick(brief->viewport(), Qt::LeftButton, {},
                      brief->visualRect(cell(brief, "b.txt")).center());
    EXPECT_TRUE(model.sides().focusedPaneIsLeft());
    EXPECT_EQ(pane.selection().cursor().name, "b.txt");
    // With Control held, a click marks the entry and moves the cursor to it as well.
    QTest::mouseClick(brief->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      brief->visualRect(cell(brief, "c.txt")).center());
    EXPECT_TRUE(pane.selection().cursor().marks.contains("c.txt"));
    EXPECT_EQ(pane.selection().cursor().name, "c.txt");

    pane.display().setViewMode(PaneViewMode::full);
    QCoreApplication::processEvents();
    QTableView *full = area.fullView();
    const QPoint parentRow = full->visualRect(full->model()->index(0, 0)).center();
    // A plain click on the parent row also drops the mark that the Control click left on c.txt.
    QTest::mouseClick(full->viewport(), Qt::LeftButton, {}, parentRow);
    EXPECT_TRUE(pane.selection().isOnParentRow());
    EXPECT_TRUE(pane.selection().cursor().marks.empty());
    // Taken before the double click, as the folder the pane should end up in. The navigation it
    // starts is asynchronous, so the location is polled.
    const std::string enclosing = folder.path().parent_path().string();
    QTest::mouseDClick(full->viewport(), Qt::LeftButton, {}, parentRow);
    EXPECT_TRUE(eventually([&] { return pane.location() == enclosing; }));
}

TEST_F(PaneListingAreaTest, ScrollsTheLeastThatShowsTheCursorInEveryLayout)
{
    // Numbers from 1000 keep the names equally long, so sorting by text and by number agree:
    // entry-1000 comes first and entry-1299 last.
    for (int i = 0; i < 300; ++i)
        writeText(folder / ("entry-" + std::to_string(1000 + i) + ".txt"), "x");
    listFolder(pane);
    show();
    // Shown whole: the list views place a cell one pixel into the next, which the scroll may leave out.
    const auto shown = [&](QAbstractItemView *view, const std::string &name) {
        return view->viewport()->rect().contains(view->visualRect(cell(view, name)).adjusted(1, 1, -1, -1));
    };
    for (PaneViewMode mode : {PaneViewMode::full, PaneViewMode::brief, PaneViewMode::thumbnails}) {
        pane.display().setViewMode(mode);
        QCoreApplication::processEvents();
        QAbstractItemView *view = area.currentView();
        ASSERT_NE(view, nullptr);
        pane.selection().focusEntry("entry-1299.txt");
        EXPECT_TRUE(eventually([&] { return shown(view, "entry-1299.txt"); })) << int(mode);
        // Back near the start: the least scroll leaves the entry at the leading edge, not further.
        pane.selection().focusEntry("entry-1001.txt");
        EXPECT_TRUE(eventually([&] { return shown(view, "entry-1001.txt"); })) << int(mode);
        if (mode == PaneViewMode::full) { // one row up from the end stays out of view
            // A negative top means the row lies above the viewport. The check suits the full list
            // alone, because in the other layouts entries 1000 and 1001 share a column or a grid
            // row and come into view together.
            EXPECT_LT(view->visualRect(cell(view, "entry-1000.txt")).top(), 0);
        }
        pane.selection().focusEntry("entry-1000.txt");
    }
}

// -- Thumbnails --

TEST_F(PaneListingAreaTest, PicturesShowAfterTheIconAndComeFromTheCacheTheSecondTime)
{
    writePicture(folder / "red.png", {400, 200}, Qt::red);
    writePicture(folder / "blue.jpg", {120, 240}, Qt::blue);
    writeText(folder / "notes.txt", "not a picture");
    listFolder(pane);
    pane.display().setViewMode(PaneViewMode::thumbnails);
    model.preferences().listing().setThumbnailSize(80);
    // Both spies are attached before the area is shown, so that no request or arrival is missed.
    QSignalSpy requested(&area.thumbnailLoader(), &ThumbnailLoader::requested);
    QSignalSpy arrived(&area.thumbnailLoader(), &ThumbnailLoader::arrived);

    // Painted once before any picture is there: the icons.
    area.show();
    EXPECT_NE(pictureColor("red.png"), QColor(Qt::red));
    EXPECT_TRUE(eventually([&] { return arrived.count() == 2; }));
    EXPECT_EQ(requested.count(), 2); // the text file is never opened
    // The second argument of the signal tells whether a picture could be made.
    for (const auto &signal : arrived)
        EXPECT_TRUE(signal.at(1).toBool());
    EXPECT_EQ(pictureColor("red.png"), QColor(Qt::red));
    const QColor blue = pictureColor("blue.jpg"); // JPEG keeps colours only nearly
    EXPECT_GT(blue.blue(), 200);
    EXPECT_LT(blue.red(), 60);
    EXPECT_EQ(ThumbnailCache::shared().count(), 2);

    // Another area on the same folder, and this one after a round through the full list, ask for nothing.
    PaneListingArea second(pane, areaModels());
    QSignalSpy secondRequested(&second.thumbnailLoader(), &ThumbnailLoader::requested);
    second.resize(600, 400);
    second.show();
    pane.display().setViewMode(PaneViewMode::full);
    pane.display().setViewMode(PaneViewMode::thumbnails);
    QCoreApplication::processEvents();
    // Read without waiting for an arrival: the picture has to come from the cache in this very
    // paint.
    EXPECT_EQ(pictureColor("red.png"), QColor(Qt::red));
    EXPECT_EQ(secondRequested.count(), 0);
    EXPECT_EQ(requested.count(), 2);

    // Another size changes the frame, not the pictures.
    model.preferences().listing().setThumbnailSize(128);
    QCoreApplication::processEvents();
    EXPECT_EQ(pictureColor("red.png"), QColor(Qt::red));
    EXPECT_EQ(requested.count(), 2);
}

TEST_F(PaneListingAreaTest, ARewrittenFileGetsANewPicture)
{
    writePicture(folder / "picture.png", {64, 64}, Qt::red);
    listFolder(pane);
    pane.display().setViewMode(PaneViewMode::thumbnails);
    QSignalSpy arrived(&area.thumbnailLoader(), &ThumbnailLoader::arrived);
    show();
    EXPECT_TRUE(eventually([&] { return arrived.count() == 1; }));
    EXPECT_EQ(pictureColor("picture.png"), QColor(Qt::red));

    // Same name, new content: the listing reports another size and time, which make another key.
    writePicture(folder / "picture.png", {96, 64}, Qt::green);
    const QFuture<void> reloaded = pane.navigation().reload(true);
    // The new size and time are known only once the reload is done, so a second picture cannot be
    // expected before that.
    ASSERT_TRUE(test::finishes(reloaded));
    EXPECT_TRUE(eventually([&] { return arrived.count() == 2; }));
    EXPECT_TRUE(eventually([&] { return pictureColor("picture.png") == QColor(Qt::green); }));
}

TEST_F(PaneListingAreaTest, AnUnreadablePictureKeepsItsIconAndIsAskedForAgain)
{
    writeText(folder / "broken.png", "these bytes are no PNG");
    // A pipe is listed as neither file nor link and never asked for; a link to one is asked for, not read.
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder / "pipe", folder / "pipe.png");
    listFolder(pane);
    pane.display().setViewMode(PaneViewMode::thumbnails);
    QSignalSpy requested(&area.thumbnailLoader(), &ThumbnailLoader::requested);
    QSignalSpy arrived(&area.thumbnailLoader(), &ThumbnailLoader::arrived);
    show();
    EXPECT_TRUE(eventually([&] { return arrived.count() == 2; }));
    // Answers come for broken.png and pipe.png. A failure is reported with false and not by
    // silence, so a waiting cell learns of it.
    for (const auto &signal : arrived)
        EXPECT_FALSE(signal.at(1).toBool());
    // Failures are not kept in the cache, so coming on screen again leads to new requests, unlike
    // with a picture that was read.
    EXPECT_EQ(ThumbnailCache::shared().count(), 0);
    // Repainting does not ask again while the cell stays on screen...
    area.thumbnailView()->viewport()->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(requested.count(), 2);
    // ...coming on screen again does.
    pane.display().setViewMode(PaneViewMode::brief);
    pane.display().setViewMode(PaneViewMode::thumbnails);
    EXPECT_TRUE(eventually([&] { return arrived.count() == 4; }));
    EXPECT_EQ(requested.count(), 4);
}

TEST_F(PaneListingAreaTest, AServerPaneAsksForNoPicture)
{
    writePicture(folder / "red.png", {64, 64}, Qt::red);
    PaneModel &server = model.sides().right().currentTab();
    // The folder is listed before the pane is made remote, so the listing holds a perfectly
    // readable picture and only the remote flag can keep it from being asked for.
    listFolder(server);
    server.setIsRemote(true);
    server.display().setViewMode(PaneViewMode::thumbnails);
    PaneListingArea serverArea(server, areaModels());
    QSignalSpy requested(&serverArea.thumbnailLoader(), &ThumbnailLoader::requested);
    serverArea.resize(600, 400);
    serverArea.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&serverArea));
    serverArea.thumbnailView()->viewport()->repaint();
    // A count of zero proves something only after the work already posted has been delivered.
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_EQ(requested.count(), 0);
    EXPECT_EQ(ThumbnailCache::shared().count(), 0);
}

// -- Reading pictures --

TEST(ReadThumbnail, ScalesDownKeepingTheAspectAndReadsOnlyRegularPictures)
{
    test::TestApplication application;
    test::TempFolder folder;
    writePicture(folder / "wide.png", {1000, 500}, Qt::red);
    writePicture(folder / "small.jpg", {40, 30}, Qt::blue);
    writeText(folder / "broken.png", "no picture");
    std::filesystem::create_directory(folder / "folder.png");
    ASSERT_EQ(mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    const auto read = [&](const char *name) {
        return readThumbnail(QString::fromStdString((folder / name).string()), 160);
    };

    // The longer edge is brought to 160 and the other follows: 1000 by 500 times 0.16 gives 160 by
    // 80.
    const auto wide = read("wide.png");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->size(), QSize(160, 80));
    const auto small = read("small.jpg");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(40, 30)); // never scaled up
    // All four names end like a picture, so they have to be refused for what is on disk: bad
    // bytes, a folder, a pipe without a writer, and nothing at all.
    for (const char *name : {"broken.png", "folder.png", "pipe.png", "missing.png"})
        EXPECT_FALSE(read(name)) << name;
}

// Only the kind and the name decide here, as no such files exist. The ending counts in any case of
// letters, a link is treated like a file, a folder is refused whatever its name, and "png" without
// a dot has no ending.
TEST(ReadThumbnail, OnlyNamesOfReadableFormatsAreReadAsPictures)
{
    test::TestApplication application;
    EXPECT_TRUE(isReadablePicture(RemoteEntry::Kind::file, "photo.JPG"));
    EXPECT_TRUE(isReadablePicture(RemoteEntry::Kind::symlink, "diagram.png"));
    EXPECT_FALSE(isReadablePicture(RemoteEntry::Kind::directory, "pictures.png"));
    EXPECT_FALSE(isReadablePicture(RemoteEntry::Kind::file, "notes.txt"));
    EXPECT_FALSE(isReadablePicture(RemoteEntry::Kind::file, "png"));
}

// Once the desktop's thumbnailers are known, the types they draw are asked for too, and so is a name that
// does not tell the type; a type nobody draws never is.
TEST(ReadThumbnail, TypesTheDesktopsThumbnailersDrawAreAskedFor)
{
    test::TestApplication application;
    // The expectations for paper.pdf and clip.mp4 rest on installed thumbnailers, so without them
    // the test ends here with a hint.
    ASSERT_FALSE(DesktopThumbnails::installed().isEmpty())
        << "the set-up installs evince and ffmpegthumbnailer";
    EXPECT_TRUE(mayHaveThumbnail(RemoteEntry::Kind::file, "photo.JPG"));
    EXPECT_TRUE(mayHaveThumbnail(RemoteEntry::Kind::file, "paper.pdf"));
    EXPECT_TRUE(mayHaveThumbnail(RemoteEntry::Kind::symlink, "clip.mp4"));
    // The bare name that isReadablePicture refuses is accepted here, because it leaves the type
    // open.
    EXPECT_TRUE(mayHaveThumbnail(RemoteEntry::Kind::file, "png"));
    EXPECT_FALSE(mayHaveThumbnail(RemoteEntry::Kind::file, "notes.txt"));
    EXPECT_FALSE(mayHaveThumbnail(RemoteEntry::Kind::directory, "paper.pdf"));
}

} // namespace
} // namespace corvane
