// Entries dragged out of a pane's full list: what a drag carries (built as the drag would build it, without
// running one), which rows drag at all, and where a press stops being a click and becomes a drag. The mouse
// is sent to the real listing area; the drag's start is recorded instead of run.

#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Panes/DragModifier.h"
#include "Corvane/Panes/FileDragSource.h"
#include "Corvane/Panes/ParentRowModel.h"
#include "Corvane/Viewer/PromisedFileMimeData.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Pane/ListingAreaTestSupport.h"

#include <QMimeData>
#include <QTableView>

#include <filesystem>
#include <memory>

namespace corvane {
namespace {

namespace fs = std::filesystem;

using test::writeText;

// Checks dragging out of a pane at three levels: the data built for a row, the rule that decides
// how a row drags, and the mouse gesture that starts a drag. The fixture fills a real folder with
// three files, a subfolder and a symbolic link, lists it and switches to the full layout, so
// listing the folder has to come after the files are written. The gesture tests build on the same
// fixture and put a recorder in place of the drag's start. A server pane is imitated by setting
// the pane's remote flag after the local folder is listed.
class PaneDragSourceTest : public test::ListingAreaFixture {
protected:
    void SetUp() override
    {
        ListingAreaFixture::SetUp();
        // The text of a file is its own name, so that a fetched copy shows which file it came
        // from.
        for (const char *name : {"a.txt", "b.txt", "d.txt"})
            writeText(folder / name, name);
        fs::create_directory(folder / "c");
        fs::create_symlink(folder / "a.txt", folder / "link");
        // A fatal failure inside the helper ends only the helper; the macro makes it end this
        // set-up as well.
        ASSERT_NO_FATAL_FAILURE(listFolder(pane));
        pane.display().setViewMode(PaneViewMode::full);
    }

    // A folder is asked for with its slash, as in "c/", because the drag's URL for a folder ends
    // in one.
    QUrl url(const std::string &name) const
    {
        return QUrl::fromLocalFile(QString::fromStdString((folder / name).string()));
    }

    // The URLs as text, so that a failure shows them.
    static std::vector<std::string> texts(const QList<QUrl> &urls)
    {
        std::vector<std::string> shown;
        for (const QUrl &one : urls)
            shown.push_back(one.toString().toStdString());
        return shown;
    }

    // Gives null for a row that does not drag. No place for promised files is passed, so a server
    // file gives null here too.
    std::unique_ptr<QMimeData> dragFrom(const PaneListingModel &listing, const std::string &name) const
    {
        return DragModifier::dragData(listing, listing.rowOf(name));
    }
};

TEST_F(PaneDragSourceTest, ADragCarriesItsRowOrEveryMarkInVisibleOrderAndThePanesMarker)
{
    PaneListingModel listing(pane);
    // Names descending, folders first (the pane sorts by name already): the visible order is neither the
    // alphabet's nor the order of marking.
    ASSERT_EQ(pane.display().sortKey(), PaneSortKey::name);
    pane.display().sortBy(PaneSortKey::name);

    auto data = dragFrom(listing, "b.txt");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->urls(), QList<QUrl>{url("b.txt")}) << "an unmarked row carries itself alone";
    const QStringList formats = data->formats();
    EXPECT_TRUE(formats.contains(paneMarkerType(pane.id())));
    // The pane's id is part of the format's name and the format's data are empty. The count of one
    // shows that no other pane is named beside it.
    EXPECT_EQ(formats.filter(QStringLiteral("application/x-corvane-pane-")).size(), 1);
    EXPECT_EQ(data->data(paneMarkerType(pane.id())), QByteArray());

    pane.marks().replaceMarks({"a.txt", "d.txt", "c"});
    data = dragFrom(listing, "a.txt");
    ASSERT_NE(data, nullptr);
    // Marked as a.txt, d.txt, c, the entries come out as c, d.txt, a.txt: the folder first, then
    // the files by descending name.
    EXPECT_EQ(texts(data->urls()), texts({url("c/"), url("d.txt"), url("a.txt")}));
    EXPECT_EQ(dragFrom(listing, "c")->urls(), data->urls()) << "a folder drags as well";
    // The carried files arrive where they lie: a folder as a folder, without its slash.
    EXPECT_EQ(dragPasteboardFileURLs(*data).size(), 3);

    EXPECT_EQ(dragFrom(listing, "link"), nullptr) << "a symbolic link never drags";
    // Three other entries are still marked here, yet b.txt carries only itself, since it is not
    // one of them.
    EXPECT_EQ(dragFrom(listing, "b.txt")->urls(), QList<QUrl>{url("b.txt")});
}

TEST_F(PaneDragSourceTest, AServerPaneStartsNoDragOfFilesOrFolders)
{
    PaneListingModel listing(pane);
    // Only the flag changes; the rows are still those of the local folder, so the same names that
    // dragged before can be asked for again.
    pane.setIsRemote(true);
    for (const char *name : {"a.txt", "c", "link"})
        EXPECT_EQ(dragFrom(listing, name), nullptr) << name;
    pane.marks().replaceMarks({"a.txt", "b.txt"});
    EXPECT_EQ(dragFrom(listing, "a.txt"), nullptr);
}

TEST_F(PaneDragSourceTest, AServerFileDragsAloneAsAPromiseFetchedOnlyWhenADropAsks)
{
    PaneListingModel listing(pane);
    pane.setIsRemote(true);
    test::TempFolder support;
    // The test only names this folder and does not create it, so its existence later on tells
    // whether a fetch has run.
    const fs::path promises = support.path() / "Promises";
    std::vector<QString> reports;
    // The lambda refers to the list of reports, which therefore has to be declared before the
    // drag's data and so outlive them.
    const DragModifier::Promises where{promises, [&](const QString &text) { reports.push_back(text); }};
    EXPECT_EQ(DragModifier::dragData(listing, listing.rowOf("c"), where), nullptr);
    EXPECT_EQ(DragModifier::dragData(listing, listing.rowOf("link"), where), nullptr);

    pane.marks().replaceMarks({"a.txt", "b.txt"});
    const std::unique_ptr<QMimeData> data = DragModifier::dragData(listing, listing.rowOf("b.txt"), where);
    const auto *promised = dynamic_cast<const PromisedFileMimeData *>(data.get());
    ASSERT_NE(promised, nullptr);
    EXPECT_EQ(promised->entry().name, "b.txt") << "the row alone, marked or not";
    // These questions must come before the URLs are read, since reading them is what fetches the
    // file.
    EXPECT_TRUE(data->hasUrls());
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
    EXPECT_TRUE(isFromSamePane(pane.id(), *data));
    EXPECT_FALSE(promised->wasAsked());
    EXPECT_FALSE(fs::exists(promises)) << "asking what is offered fetches nothing";

    // The first reading of the URLs fetches the file into the promises folder. The copy holds the
    // text "b.txt", and a fetch that goes well reports nothing.
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString((promises / "b.txt").string()))});
    EXPECT_EQ(test::readFile(promises / "b.txt"), "b.txt");
    EXPECT_TRUE(reports.empty());
    // Later asks of the same drag answer the same copy without fetching again.
    fs::remove(promises / "b.txt");
    // The copy was removed just above, so a second fetch would put it back. Both ways of asking
    // still name the same file, and the file stays gone. In the text form the URL's line ends with
    // a carriage return and a line feed.
    EXPECT_EQ(data->data(QStringLiteral("text/uri-list")), urls.front().toEncoded() + "\r\n");
    EXPECT_EQ(dragPasteboardFileURLs(*data), urls);
    EXPECT_FALSE(fs::exists(promises / "b.txt"));
}

// One row of the decision table; the name becomes part of the test's name, and hasPath set to
// false stands for an entry that has no path of its own.
struct RowDragCase {
    const char *name;
    RemoteEntry::Kind kind;
    bool hasPath;
    bool paneIsRemote;
    RowDrag expected;
};

class RowDragTest : public ::testing::TestWithParam<RowDragCase> {};

// Asks the rule directly, without a listing or a mouse, so a failure here lies in the decision and
// not in the gesture or the data.
TEST_P(RowDragTest, DecidesHowTheRowDrags)
{
    const RowDragCase &row = GetParam();
    const RemoteEntry entry{"entry", row.kind, std::nullopt, std::nullopt, std::nullopt};
    const std::optional<std::string> path =
        row.hasPath ? std::optional<std::string>("/srv/entry") : std::nullopt;
    EXPECT_EQ(DragModifier::rowDrag(entry, path, row.paneIsRemote), row.expected);
}

using Kind = RemoteEntry::Kind;
// Whether the pane is remote changes the result for files and folders: a server file is promised,
// a server folder does not drag. Links drag in neither kind of pane, and a local file without a
// path does not drag either. The names must be unique and free of spaces, as GoogleTest builds
// test names from them.
INSTANTIATE_TEST_SUITE_P(
    Rows, RowDragTest,
    ::testing::Values(RowDragCase{"LocalFile", Kind::file, true, false, RowDrag::files},
                      RowDragCase{"LocalFolder", Kind::directory, true, false, RowDrag::files},
                      RowDragCase{"ServerFileIsPromised", Kind::file, true, true, RowDrag::promisedFile},
                      RowDragCase{"ServerFolder", Kind::directory, true, true, RowDrag::none},
                      RowDragCase{"LocalLink", Kind::symlink, true, false, RowDrag::none},
                      RowDragCase{"ServerLink", Kind::symlink, true, true, RowDrag::none},
                      RowDragCase{"Other", Kind::other, true, false, RowDrag::none},
                      RowDragCase{"FlatEntryWithoutPath", Kind::file, false, false, RowDrag::none}),
    [](const auto &info) { return std::string(info.param.name); });

// The real listing area under the mouse.
class PaneDragGestureTest : public PaneDragSourceTest {
protected:
    // What one start of a drag was given, kept so that a test can count the starts and look at
    // their arguments.
    struct Started {
        QList<QUrl> urls;
        Uuid pane;
        QWidget *source;
    };

    void SetUp() override
    {
        PaneDragSourceTest::SetUp();
        // Set before any mouse event is sent, so that a gesture adds to the list and no real drag
        // runs.
        area.dragSource().setStart([this](const QList<QUrl> &urls, const Uuid &pane, QWidget *source) {
            started.push_back({urls, pane, source});
        });
        area.resize(600, 400);
        area.show();
        // The rows need a shown, laid-out window before their positions can be asked for and the
        // mouse sent to them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        QCoreApplication::processEvents();
    }

    // Qt Test keeps the held buttons in a variable of the whole process, which outlives this
    // fixture. The release comes before the base is torn down, while the rows can still take it.
    void TearDown() override
    {
        // A test that stopped with the button down must not leave it down for the next.
        if (QTestPrivate::qtestMouseButtons & Qt::LeftButton)
            QTest::mouseRelease(rows(), Qt::LeftButton);
        PaneDragSourceTest::TearDown();
    }

    // An item view gets its mouse events through its viewport, and visualRect answers in the
    // viewport's coordinates, so points from middleOf fit this widget.
    QWidget *rows() const { return area.fullView()->viewport(); }
    // The listing model counts entries only, while the table has the ".." row on top, hence the
    // one added: the entry at 0 is the table's row 1. Without it the mouse would land on the row
    // above.
    QPoint middleOf(const std::string &name) const
    {
        const int row = area.listingModel().rowOf(name);
        auto *table = area.fullView();
        return table->visualRect(table->model()->index(row + 1, PaneListingModel::nameColumn)).center();
    }
    void press(const std::string &name) { QTest::mousePress(rows(), Qt::LeftButton, {}, middleOf(name)); }
    // The offset counts from the middle of the row, not from the last position, so two moves in a
    // row do not add up.
    void moveBy(const std::string &name, QPoint by) { QTest::mouseMove(rows(), middleOf(name) + by); }
    void release(const std::string &name, QPoint by = {})
    {
        QTest::mouseRelease(rows(), Qt::LeftButton, {}, middleOf(name) + by);
    }

    PaneListingArea area{pane, areaModels()};
    std::vector<Started> started;
};

TEST_F(PaneDragGestureTest, AMoveUnderFourPixelsStaysAClickAndFourStartOneDragOfTheMarks)
{
    ASSERT_TRUE(area.listingModel().rowOf("a.txt") >= 0);
    // Checked first because middleOf relies on the ".." row being there.
    ASSERT_TRUE(dynamic_cast<ParentRowModel *>(area.fullView()->model())->hasParentRow());

    // Pressed on a mark, the click waits: a short move and the release make it a plain click.
    pane.marks().replaceMarks({"a.txt", "d.txt"});
    press("d.txt");
    EXPECT_EQ(pane.selection().cursor().marks, (NameSet{"a.txt", "d.txt"}))
        << "the marks stay while the button is down";
    moveBy("d.txt", {3, 0});
    // Two pixels each way make about 2.8 in a straight line, though their sum is four. That this
    // stays a click shows that the distance is not taken as the sum.
    moveBy("d.txt", {2, 2});
    release("d.txt", {2, 2});
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(pane.selection().cursor().marks, NameSet{"d.txt"});
    EXPECT_EQ(pane.selection().cursor().name, "d.txt");

    // Four pixels away the drag starts, once, with every mark; the held click is dropped.
    pane.marks().replaceMarks({"a.txt", "d.txt"});
    press("a.txt");
    moveBy("a.txt", {3, 0});
    EXPECT_TRUE(started.empty());
    // Exactly four pixels is enough; the move to three just before was not.
    moveBy("a.txt", {4, 0});
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].urls, (QList<QUrl>{url("a.txt"), url("d.txt")}));
    EXPECT_EQ(started[0].pane, pane.id());
    EXPECT_EQ(started[0].source, rows());
    moveBy("a.txt", {20, 3});
    release("a.txt", {20, 3});
    EXPECT_EQ(started.size(), 1u) << "one press, one drag";
    // Had the held click still been carried out on release, only a.txt would be marked now.
    EXPECT_EQ(pane.selection().cursor().marks, (NameSet{"a.txt", "d.txt"}));
}

TEST_F(PaneDragGestureTest, AnUnmarkedRowDragsItselfAndLinksOrServerRowsStartNothing)
{
    press("b.txt");
    moveBy("b.txt", {0, 6});
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].urls, QList<QUrl>{url("b.txt")});
    release("b.txt", {0, 6});

    // Twelve pixels is well past the limit, so the count staying at one, from the drag of b.txt,
    // is due to the row being a link.
    press("link");
    moveBy("link", {12, 0});
    release("link", {12, 0});
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(pane.selection().cursor().name, "link") << "the press was still a click";

    // ".." is no entry: it never drags.
    auto *table = area.fullView();
    // The position is worked out by hand because middleOf looks up entries by name, and the ".."
    // row is not an entry.
    const QPoint parentRow =
        table->visualRect(table->model()->index(0, PaneListingModel::nameColumn)).center();
    QTest::mousePress(rows(), Qt::LeftButton, {}, parentRow);
    QTest::mouseMove(rows(), parentRow + QPoint(12, 0));
    QTest::mouseRelease(rows(), Qt::LeftButton, {}, parentRow + QPoint(12, 0));
    EXPECT_EQ(started.size(), 1u);
    EXPECT_TRUE(pane.selection().isOnParentRow());

    // A click without a move on one of several marks marks it alone.
    pane.marks().replaceMarks({"a.txt", "d.txt"});
    QTest::mouseClick(rows(), Qt::LeftButton, {}, middleOf("a.txt"));
    EXPECT_EQ(pane.selection().cursor().marks, NameSet{"a.txt"});

    // With the flag set, neither the file nor the folder adds a start, although both moves go past
    // four pixels; the one counted is still that of b.txt.
    pane.setIsRemote(true);
    for (const char *name : {"a.txt", "c"}) {
        press(name);
        moveBy(name, {12, 0});
        release(name, {12, 0});
    }
    EXPECT_EQ(started.size(), 1u);
}

} // namespace
} // namespace corvane
