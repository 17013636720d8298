/*
 * Drives renaming in place through the real widgets and checks the outcome on disk. Setting a name
 * in the pane's view state opens an editor in that row; simulated keys then type over the selected
 * part and press Return or Escape. The end of a rename shows in two places the tests keep apart:
 * the name in the view state is cleared, and the area emits a signal that the fixture stores in a
 * list. Disk work and listing refreshes finish later, so the tests wait on the event loop before
 * checking them.
 */
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneViewState.h"
#include "Corvane/Panes/ParentRowModel.h"
#include "Corvane/Sheets/InlineRenameEditor.h"
#include "tests/Corvane/Pane/ListingAreaTestSupport.h"

#include <QTableView>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvane {
namespace {

using test::ListingAreaFixture;
using test::writeText;

// A rename in place in a pane's full list, on the real disk of a folder of the test's own.
class PaneInlineRenameTest : public ListingAreaFixture {
protected:
    void SetUp() override
    {
        ListingAreaFixture::SetUp();
        writeText(folder / "a.txt", "first");
        writeText(folder / "b.txt", "second");
        std::filesystem::create_directory(folder / "photos.2024");
        listFolder(pane);
        // An entry of nullopt means the rename succeeded and a text is its failure, so an empty
        // list is different again: no signal came at all.
        QObject::connect(&area, &PaneListingArea::inlineRenameEnded,
                         [this](std::optional<QString> failure) { endings.push_back(std::move(failure)); });
        area.resize(600, 400);
        area.show();
        // Qt gives keyboard focus to a widget in the active window only, so the focus checks below
        // would time out without this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    }

    // Opens the field on `name` and waits until it holds the focus.
    InlineRenameEditor *startRename(const std::string &name)
    {
        pane.viewState().setInlineRenameName(name);
        InlineRenameEditor *editor = area.inlineRenameEditor();
        // Null covers both cases, no editor and no focus within five seconds, so callers must
        // check the result before they send keys.
        if (!editor || !QTest::qWaitFor([editor] { return editor->hasFocus(); }, 5000))
            return nullptr;
        return editor;
    }

    // Types `typed` over the selected part of `name` and presses Return; true once the rename has ended.
    bool renameByTyping(const std::string &name, const QString &typed)
    {
        InlineRenameEditor *editor = startRename(name);
        if (!editor)
            return false;
        // The typed text replaces the selection and leaves the rest: "renamed" over the "a" of
        // "a.txt" gives "renamed.txt".
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        return renameEnded();
    }

    // Waits for the name in the view state to clear, which happens on success and on a clash
    // alike; the result of the rename is in `endings`.
    bool renameEnded()
    {
        return QTest::qWaitFor([this] { return !pane.viewState().inlineRenameName(); }, 5000);
    }

    // A file that cannot be opened reads as an empty string, so a comparison with its expected
    // text fails rather than throws.
    std::string contents(const std::string &name)
    {
        std::ifstream file(folder / name, std::ios::binary);
        std::ostringstream read;
        read << file.rdbuf();
        return read.str();
    }

    PaneListingArea area{pane, areaModels()};
    std::vector<std::optional<QString>> endings;
};

TEST_F(PaneInlineRenameTest, TheFieldOpensInTheNameCellWithThePartBeforeTheExtension)
{
    InlineRenameEditor *editor = startRename("a.txt");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "a.txt");
    EXPECT_EQ(editor->selectedText(), "a");
    // The view's model has one row above the listing's own, hence the + 1 from listing row to view
    // row.
    const QModelIndex cell = area.fullView()->model()->index(area.listingModel().rowOf("a.txt") + 1, 0);
    EXPECT_EQ(area.fullView()->indexWidget(cell), editor);
    EXPECT_TRUE(area.fullView()->visualRect(cell).contains(editor->geometry().center()));

    // A folder opens with its whole name selected, and the first field goes without a call.
    QTest::keyClicks(editor, "zz");
    InlineRenameEditor *folderEditor = startRename("photos.2024");
    ASSERT_NE(folderEditor, nullptr);
    EXPECT_EQ(folderEditor->selectedText(), "photos.2024");
    EXPECT_TRUE(endings.empty());
    // The "zz" typed into the first field was dropped, not committed, when the second field
    // opened.
    EXPECT_TRUE(std::filesystem::exists(folder / "a.txt"));
}

TEST_F(PaneInlineRenameTest, ReturnRenamesOnDiskAndGivesTheFocusBackToTheListing)
{
    ASSERT_TRUE(renameByTyping("a.txt", "renamed"));
    EXPECT_EQ(contents("renamed.txt"), "first");
    EXPECT_FALSE(std::filesystem::exists(folder / "a.txt"));
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_EQ(endings[0], std::nullopt);
    EXPECT_EQ(area.inlineRenameEditor(), nullptr);
    EXPECT_TRUE(area.fullView()->hasFocus());
    // The rename can end before the listing shows the new name, so this row is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return area.listingModel().rowOf("renamed.txt") >= 0; }, 5000));
}

TEST_F(PaneInlineRenameTest, AClashRenamesNothingAndReportsIt)
{
    // "b" over the selected "a" makes "b.txt", which SetUp has already written.
    ASSERT_TRUE(renameByTyping("a.txt", "b"));
    EXPECT_EQ(contents("a.txt"), "first");
    EXPECT_EQ(contents("b.txt"), "second");
    ASSERT_EQ(endings.size(), 1u);
    ASSERT_TRUE(endings[0].has_value());
    EXPECT_EQ(*endings[0], "b.txt already exists.");
    EXPECT_GE(area.listingModel().rowOf("a.txt"), 0);
}

TEST_F(PaneInlineRenameTest, EscapeRenamesNothingAndClosesTheFieldAtOnce)
{
    InlineRenameEditor *editor = startRename("a.txt");
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "gone");
    QTest::keyClick(editor, Qt::Key_Escape);
    // Checked straight after the key press, without a wait, because cancelling has no disk work to
    // finish.
    EXPECT_EQ(pane.viewState().inlineRenameName(), std::nullopt);
    EXPECT_EQ(area.inlineRenameEditor(), nullptr);
    EXPECT_TRUE(area.fullView()->hasFocus());
    EXPECT_TRUE(endings.empty());
    EXPECT_EQ(contents("a.txt"), "first");
}

TEST_F(PaneInlineRenameTest, AListingRebuiltUnderTheFieldKeepsWhatWasTyped)
{
    InlineRenameEditor *editor = startRename("a.txt");
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "kept");
    writeText(folder / "arrived.txt", "x");
    const QFuture<void> reloaded = pane.navigation().reload(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloaded.isFinished(); }, 5000));
    ASSERT_GE(area.listingModel().rowOf("arrived.txt"), 0);

    // The editor is fetched again because the rebuild may have replaced the widget; the earlier
    // pointer must not be used from here on.
    InlineRenameEditor *carried = area.inlineRenameEditor();
    ASSERT_NE(carried, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([carried] { return carried->hasFocus(); }, 5000));
    EXPECT_EQ(carried->text(), "kept.txt");
    EXPECT_TRUE(endings.empty());
    QTest::keyClick(carried, Qt::Key_Return);
    ASSERT_TRUE(renameEnded());
    EXPECT_EQ(contents("kept.txt"), "first");
}

TEST_F(PaneInlineRenameTest, OnlyTheFullLayoutEditsInPlace)
{
    pane.display().setViewMode(PaneViewMode::brief);
    pane.viewState().setInlineRenameName("a.txt");
    EXPECT_EQ(area.inlineRenameEditor(), nullptr);
    // The name set in brief mode stays pending, so the switch to full opens the field without a
    // second request.
    pane.display().setViewMode(PaneViewMode::full);
    EXPECT_NE(area.inlineRenameEditor(), nullptr);
}

} // namespace
} // namespace corvane
