// The row menu on a real X server: "Paste" as other programs (xclip) leave the clipboard, and the menu of a
// local archive among marked rows, with its Tags submenu.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Queue/TransfersController.h"

#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/PaneListingArea.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Panes/RowContextMenu.h"
#include "Corvane/Sheets/FinderTagsMenu.h"
#include "Corvane/Widgets/IconTheme.h"
#include "LocalFS/FinderTags.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Pane/ListedEntry.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Xclip.h"
#include "tests/support/ScreenDrawn.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTableView>
#include <QTest>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::otherProgramWrites;

// A pane view over a folder "Archives" with three files and a subfolder, for building or opening
// the menu of one of its rows.
class RowMenuScreenshots : public testing::Test {
protected:
    void SetUp() override
    {
        IconTheme::install();
        test::writeFile(folder() / "Backup.zip", std::string(2400, 'z'));
        test::writeFile(folder() / "notes.txt", "notes");
        test::writeFile(folder() / "report.pdf", "pdf");
        fs::create_directories(folder() / "Photos");
        // The folder is listed before the view is made, so entry() can find its names from the
        // start.
        ASSERT_TRUE(test::finishes(pane.navigation().navigate(folder().string())));
        view = std::make_unique<PaneView>(pane, true, paneViewModels(model));
        view->resize(560, 300);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    fs::path folder() const { return home.home() / "Archives"; }
    RemoteEntry entry(const std::string &name) const { return test::listedEntry(pane, name); }
    // Builds a new menu on each call and never shows it, so the answer reflects the clipboard at
    // that moment. A menu without "Paste" is recorded as a failure, so the false returned then is
    // not mistaken for a disabled item.
    bool pasteEnabled(const std::string &name)
    {
        std::unique_ptr<QMenu> menu(view->makeRowMenu(entry(name), {}));
        for (QAction *action : menu->actions())
            if (action->text() == QStringLiteral("Paste"))
                return action->isEnabled();
        ADD_FAILURE() << "no Paste";
        return false;
    }

    test::AppHome home;
    test::TestApplication application;
    AppModel model;
    PaneModel &pane = model.sides().left().currentTab();
    std::unique_ptr<PaneView> view;
};

TEST_F(RowMenuScreenshots, PasteFollowsOurCopyThenWhatOtherProgramsWrite)
{
    // copyToClipboard is given no names, so the cursor is set beforehand to give it an entry.
    pane.selection().focusEntry("notes.txt");
    model.transfers().copyToClipboard(TransferOperation::copy);
    EXPECT_TRUE(pasteEnabled("report.pdf"));

    otherProgramWrites(QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain"), "a line from an editor");
    EXPECT_TRUE(model.transfers().clipboard().has_value()) << "our record stays, but no longer counts";
    // Plain text from another program now owns the clipboard, so Paste must go by that and not by
    // the record that is still kept.
    EXPECT_FALSE(pasteEnabled("report.pdf"));

    // A file URL in encoded form, so characters that a URL may not hold are percent-escaped. The
    // text/uri-list format ends each line with CR LF, added below.
    const QByteArray uri =
        QUrl::fromLocalFile(QString::fromStdString((folder() / "report.pdf").string())).toEncoded();
    otherProgramWrites(QStringLiteral("text/uri-list"), QStringLiteral("text/uri-list"), uri + "\r\n");
    EXPECT_TRUE(pasteEnabled("report.pdf"));

    // This format puts the operation on the first line and the URLs after it, with no line end
    // after the last.
    otherProgramWrites(QStringLiteral("x-special/gnome-copied-files"),
                       QStringLiteral("x-special/gnome-copied-files"), "copy\n" + uri);
    EXPECT_TRUE(pasteEnabled("report.pdf"));
}

TEST_F(RowMenuScreenshots, TheMenuOfALocalArchiveAmongMarkedRows)
{
    // The tag goes on both files before the menu opens, since the menu reads the tags from the
    // files; an empty optional means that no error came back.
    ASSERT_EQ(FinderTags::setTag("Red", true,
                                 {(folder() / "Backup.zip").string(), (folder() / "notes.txt").string()}),
              std::nullopt);
    // The clicked row must be among the marks for the menu to speak for both files.
    pane.marks().replaceMarks(NameSet{"Backup.zip", "notes.txt"});
    auto *area = static_cast<PaneListingArea *>(view->listing());
    QTableView *table = area->fullView();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(test::postedWorkDelivered());
    // The row of Backup.zip, under "..".
    const QModelIndex index = table->model()->index(area->listingModel().rowOf("Backup.zip") + 1, 0);
    const QPoint at = table->viewport()->mapToGlobal(table->visualRect(index).center());
    // The event carries the same point twice, relative to the viewport and to the screen; the
    // screen point places the menu.
    QContextMenuEvent click(QContextMenuEvent::Mouse, table->viewport()->mapFromGlobal(at), at);
    QApplication::sendEvent(table->viewport(), &click);
    ASSERT_TRUE(
        QTest::qWaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }, 10000));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QStringList titles;
    // Collected so that a failure below can print the whole menu, with separators shown as dashes.
    for (QAction *action : menu->actions())
        titles.push_back(action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_TRUE(titles.contains(QStringLiteral("Extract Here"))) << titles.join(" | ").toStdString();
    ASSERT_TRUE(test::screenDrawn());
    // The menu is a window of its own, so grabbing the view would miss it. The screen is grabbed
    // instead, over a rectangle that covers both windows with 8 pixels to spare on each side.
    const QRect shot = view->frameGeometry().united(menu->geometry()).adjusted(-8, -8, 8, 8);
    EXPECT_FALSE(test::savePicture(QGuiApplication::primaryScreen()->grabWindow(0, shot.x(), shot.y(),
                                                                                shot.width(), shot.height()),
                                   QStringLiteral("row-menu-local-archive-marked"))
                     .isEmpty());

    // The tags both marked rows carry are marked.
    auto *tags = menu->findChild<FinderTagsMenu *>();
    ASSERT_NE(tags, nullptr);
    // The marks are read after the menu has opened; checking sooner could find Red still without
    // its tick.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tags->marksRead(); }, 10000));
    menu->setActiveAction(tags->menuAction());
    // The action's position is relative to the menu, so its y is added to the menu's top right
    // corner: a corner at (400, 100) and an action at y = 60 give (400, 160).
    tags->popup(menu->geometry().topRight() + QPoint(0, menu->actionGeometry(tags->menuAction()).y()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tags));
    EXPECT_TRUE(tags->tagAction(QStringLiteral("Red"))->isChecked());
    EXPECT_EQ(tags->tagAction(QStringLiteral("Red"))->text(), QStringLiteral("✓ Red"));
    // Orange is on neither file, so its text has no tick.
    EXPECT_EQ(tags->tagAction(QStringLiteral("Orange"))->text(), QStringLiteral("Orange"));
    ASSERT_TRUE(test::screenDrawn());
    // Widens the earlier rectangle to take in the submenu, adding another 8 pixels around the
    // whole.
    const QRect both = shot.united(tags->geometry()).adjusted(-8, -8, 8, 8);
    EXPECT_FALSE(test::savePicture(QGuiApplication::primaryScreen()->grabWindow(0, both.x(), both.y(),
                                                                                both.width(), both.height()),
                                   QStringLiteral("row-menu-tags"))
                     .isEmpty());
    // The submenu goes first, then the menu that owns it, so that no popup is left open when the
    // fixture is torn down.
    tags->close();
    menu->close();
}

} // namespace
} // namespace corvane
