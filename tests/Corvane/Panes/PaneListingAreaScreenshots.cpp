/*
 * Shows a pane's listing area in a real window and saves pictures of it for a person to look at.
 * The fixture fills a folder, lists it and puts the area in the window; each test then changes the
 * layout, focus, marks, filter or window size and calls shoot() after each change. Pictures are
 * not compared with earlier ones: a test fails only if a step or the saving fails. State carries
 * on from one picture to the next within a test, so the order of the steps decides what each one
 * shows.
 */
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneViewState.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Sheets/InlineRenameEditor.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Pane/ListingAreaTestSupport.h"
#include "tests/support/Screenshot.h"

#include <QSignalSpy>
#include <QVBoxLayout>

namespace corvane {
namespace {

using test::writePicture;
using test::writeText;

// One pane's listing area as a person sees it, on a folder written here: pictures in two formats and
// shapes, documents, folders, a name too long for any cell.
class PaneListingAreaScreenshot : public test::ListingAreaFixture {
protected:
    void SetUp() override
    {
        IconTheme::install();
        // Googletest calls only this override, so the base set-up must be called by hand, and
        // before the folder is used.
        test::ListingAreaFixture::SetUp();
        writePicture(folder / "sunset.jpg", {640, 400}, QColor(0xF0, 0x8A, 0x24));
        writePicture(folder / "portrait.png", {300, 480}, QColor(0x3C, 0x8D, 0xBC));
        writePicture(folder / "icon.png", {32, 32}, QColor(0x4C, 0xAF, 0x50));
        writePicture(folder / "the whole family at the lake in the summer of 2019.jpeg", {500, 500},
                     QColor(0x9C, 0x27, 0xB0));
        writeText(folder / "README.md", std::string(2400, 'x'));
        writeText(folder / "notes.txt", "notes");
        // Has a picture's extension but plain text inside, so it shows how an entry looks when its
        // picture cannot be read.
        writeText(folder / "broken.png", "not a picture");
        writeText(folder / ".bashrc", "hidden");
        std::filesystem::create_directory(folder / "Documents");
        std::filesystem::create_directory(folder / "Music");
        // Comes after the files are written, so that the listing includes them.
        listFolder(pane);
        model.preferences().listing().setShowsExtensionColumn(true);

        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&area);
        window.resize(720, 420);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Lets pictures arrive and the listing settle, then saves what the window shows.
    void shoot(const QString &name)
    {
        // The first wait gives the area time to ask for its thumbnails; without it the count below
        // could be zero because none had been requested yet. The second lets the pictures that
        // arrived be painted.
        test::settleForPicture();
        EXPECT_TRUE(QTest::qWaitFor([&] { return area.thumbnailLoader().requestsRunning() == 0; }, 3000));
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(window, name).isEmpty());
    }

    // Must stay declared before the area. The layout makes the area a child of this window, and a
    // window deletes the children it still has; destroyed first, the area leaves its parent and is
    // not deleted twice.
    QWidget window;
    PaneListingArea area{pane, areaModels()};
};

TEST_F(PaneListingAreaScreenshot, ThreeLayoutsOfOneFolder)
{
    area.setFocused(true);
    pane.selection().focusEntry("portrait.png");
    // The marks are on other entries than the cursor, so each picture shows both looks separately.
    pane.marks().replaceMarks(NameSet{"README.md", "notes.txt"});
    shoot("listing-area-full");
    pane.display().setViewMode(PaneViewMode::brief);
    shoot("listing-area-brief");
    pane.display().setViewMode(PaneViewMode::thumbnails);
    shoot("listing-area-thumbnails");
    model.preferences().listing().setThumbnailSize(160);
    shoot("listing-area-thumbnails-160");
    model.preferences().listing().setThumbnailSize(48);
    shoot("listing-area-thumbnails-48");
}

TEST_F(PaneListingAreaScreenshot, CursorInFocusedAndUnfocusedPanesAndAMarkedRowUnderIt)
{
    pane.selection().focusEntry("Music");
    area.setFocused(true);
    shoot("listing-area-cursor-focused");
    area.setFocused(false);
    shoot("listing-area-cursor-unfocused");
    // Music has both the cursor and a mark, README.md a mark alone, so the two can be compared in
    // one picture.
    pane.marks().replaceMarks(NameSet{"Music", "README.md"});
    shoot("listing-area-marked-cursor-unfocused");
    area.setFocused(true);
    shoot("listing-area-marked-cursor-focused");
    pane.marks().replaceMarks({});
    area.setDropTarget(QStringLiteral("Documents"));
    shoot("listing-area-drop-target");
    area.setDropTarget(std::nullopt);
    pane.selection().selectParentRow();
    shoot("listing-area-parent-row-focused");
    pane.display().setViewMode(PaneViewMode::thumbnails);
    pane.selection().focusEntry("sunset.jpg");
    pane.marks().replaceMarks(NameSet{"sunset.jpg", "icon.png"});
    shoot("listing-area-thumbnails-marked-cursor");
}

TEST_F(PaneListingAreaScreenshot, EmptyListingTexts)
{
    // The spaces round the word are part of the test: no name contains it, with or without them.
    pane.display().setFilter("  zebra ");
    shoot("listing-area-nothing-matches");
    pane.display().setFilter("");
    for (const char *name : {"sunset.jpg", "portrait.png", "icon.png", "README.md", "notes.txt", "broken.png",
                             "the whole family at the lake in the summer of 2019.jpeg"})
        std::filesystem::remove(folder / name);
    // Both folders are empty, which remove() requires. Afterwards only names that begin with a dot
    // are left, so the listing is empty although the folder is not.
    std::filesystem::remove(folder / "Documents");
    std::filesystem::remove(folder / "Music");
    writeText(folder / ".profile", "hidden");
    const QFuture<void> reloaded = pane.navigation().reload(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloaded.isFinished(); }, 5000));
    shoot("listing-area-hidden-items");
}

TEST_F(PaneListingAreaScreenshot, BriefWithManyNamesAndNarrowWidths)
{
    // Every seventh file, 20 of the 140, gets the long name, so columns hold short and long names
    // together. The last number is 2139, and 139 is not a multiple of 7, so report-2139.txt exists
    // for the cursor below.
    for (int i = 0; i < 140; ++i)
        writeText(folder / ("report-" + std::to_string(2000 + i) +
                            (i % 7 == 0 ? "-with-a-much-longer-name.pdf" : ".txt")),
                  "x");
    const QFuture<void> reloaded = pane.navigation().reload(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloaded.isFinished(); }, 5000));
    area.setFocused(true);
    pane.display().setViewMode(PaneViewMode::brief);
    pane.selection().focusEntry("report-2139.txt");
    shoot("listing-area-brief-many");
    window.resize(260, 420);
    shoot("listing-area-brief-narrow");
    pane.display().setViewMode(PaneViewMode::thumbnails);
    pane.selection().focusEntry("icon.png");
    shoot("listing-area-thumbnails-narrow");
    window.resize(100, 420);
    shoot("listing-area-thumbnails-very-narrow");
}

TEST_F(PaneListingAreaScreenshot, RenameInPlace)
{
    area.setFocused(true);
    // Only an active window can give its field the keyboard focus, which is waited for below.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    pane.viewState().setInlineRenameName("notes.txt");
    InlineRenameEditor *editor = area.inlineRenameEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([editor] { return editor->hasFocus(); }, 3000));
    shoot("listing-rename-started");
    QTest::keyClicks(editor, "meeting notes from the planning day");
    shoot("listing-rename-typed");

    // A long name in a narrow pane scrolls inside the field.
    window.resize(360, 420);
    shoot("listing-rename-narrow");

    // A folder, whole name selected; a field emptied.
    pane.viewState().setInlineRenameName("Documents");
    // Asks for the editor again, since the pointer from the first rename may not belong to this
    // one.
    editor = area.inlineRenameEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([editor] { return editor->hasFocus(); }, 3000));
    window.resize(720, 420);
    shoot("listing-rename-folder");
    editor->clear();
    shoot("listing-rename-empty");
}

} // namespace
} // namespace corvane
