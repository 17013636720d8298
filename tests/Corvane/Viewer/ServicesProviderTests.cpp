// The services offered for the focused pane's selection: which files they take (local panes only, not the
// inside of an archive, not the parent row, in listing order), the two send types written, no service for a
// selection holding a runnable, an application started with the files in order (a throwaway desktop entry
// that records its arguments), and the pop-up menu giving the focus back.

#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Viewer/ServicesProvider.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/TwoSides.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/RecordingDesktopEntry.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Fixture over one listed folder. Members are built in declaration order, which matters here:
// `pane` and `services` are set up from `two`, `messages` and `requests`, so those must stay above
// them.
class ServicesProviderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Created out of order, so that a sorted result has to come from the listing. Each file
        // holds its own name.
        for (const char *name : {"c.txt", "a.txt", "b.txt"})
            test::writeFile(folder.path() / name, name);
        fs::create_directory(folder.path() / "sub");
        // The listing must have arrived before a test sets marks or a cursor, as those name its
        // rows.
        ASSERT_TRUE(test::finishes(pane.navigation().navigate(folder.path().string())));
    }

    QUrl url(const std::string &name) const
    {
        return QUrl::fromLocalFile(QString::fromStdString((folder.path() / name).string()));
    }
    // Separators have no text of their own to compare, so they are given as "-", which lets a test
    // check the layout as well as the titles.
    static QStringList titles(const QMenu &menu)
    {
        QStringList shown;
        for (const QAction *action : menu.actions())
            shown.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
        return shown;
    }
    // Gives null while no action has exactly this title, so it can be polled while a menu is still
    // filling. Of two equal titles the first is returned.
    static QAction *action(const QMenu &menu, const QString &title)
    {
        const QList<QAction *> actions = menu.actions();
        const auto found = std::ranges::find(actions, title, &QAction::text);
        return found == actions.end() ? nullptr : *found;
    }

    // No session bus: GIO would otherwise start one to announce a launch.
    test::EnvironmentOverride bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"};
    test::AppHome home;
    test::TestApplication application;
    test::TempFolder folder;
    test::TwoSides two{home.home()};
    AppMessages messages;
    WindowRequests requests;
    // Bound once, when the fixture is built; a test that moved the focus would still hold the pane
    // that had it at the start.
    PaneModel &pane = two.sides.focusedPane();
    ServicesProvider services{{two.sides, messages, requests}};
    // GIO finds the recording desktop entries.
    test::EnvironmentOverride dataHome{"XDG_DATA_HOME", test::RecordingDesktopEntry::dataHome().string()};
};

// Marks decide first, then the cursor, then nothing. The marks are given as c, a, sub and come
// back as sub, a, c: a marked folder counts as a target and is listed ahead of the files.
TEST_F(ServicesProviderTest, TheFilesAreTheLocalTargetsInListingOrder)
{
    pane.marks().replaceMarks({"c.txt", "a.txt", "sub"});
    EXPECT_EQ(services.selectedFileURLs(), (QList<QUrl>{url("sub"), url("a.txt"), url("c.txt")}));

    pane.marks().replaceMarks({});
    pane.selection().selectParentRow();
    EXPECT_TRUE(services.selectedFileURLs().isEmpty()) << "the parent row is no file";
    // With no marks, the file under the cursor is the whole selection. Setting the cursor is
    // enough to leave the parent row.
    pane.selection().setCursor(ListingCursor("b.txt", {}));
    EXPECT_EQ(services.selectedFileURLs(), QList<QUrl>{url("b.txt")});

    pane.setIsRemote(true);
    EXPECT_TRUE(services.selectedFileURLs().isEmpty()) << "a server's files are no files of this computer";
    // Cleared first, so the next empty result is owed to the archive and not to the server.
    pane.setIsRemote(false);
    pane.setBeforeArchive(PaneModel::ArchivePlace{pane.service(), folder.path().string()});
    EXPECT_TRUE(services.selectedFileURLs().isEmpty()) << "nor are the files inside an archive";
}

// The URLs go in as b, a and come out as b, a: `writeSelection` keeps the order it is given, and
// sorting is left to `selectedFileURLs`. The text form has a newline between paths and none at the
// end.
TEST_F(ServicesProviderTest, CopyAsFilesWritesBothSendTypesInOrder)
{
    const QList<QUrl> files{url("b.txt"), url("a.txt")};
    QMimeData both;
    ASSERT_TRUE(ServicesProvider::writeSelection(files, both, ServicesProvider::sendTypes()));
    EXPECT_EQ(both.urls(), files);
    EXPECT_EQ(both.text(), QString::fromStdString((folder.path() / "b.txt").string() + "\n" +
                                                  (folder.path() / "a.txt").string()));

    QMimeData pathsOnly;
    ASSERT_TRUE(ServicesProvider::writeSelection(files, pathsOnly, {QStringLiteral("text/plain")}));
    EXPECT_FALSE(pathsOnly.hasUrls());

    // A refused write must leave the target as it was, so text already there stands in as the
    // witness. It is refused once for having no files and once for a type that is not offered.
    QMimeData untouched;
    untouched.setText(QStringLiteral("kept"));
    EXPECT_FALSE(ServicesProvider::writeSelection({}, untouched, ServicesProvider::sendTypes()));
    EXPECT_FALSE(ServicesProvider::writeSelection(files, untouched, {QStringLiteral("image/png")}));
    EXPECT_EQ(untouched.text(), QStringLiteral("kept"));
}

// Runs the whole path from marks to a started process, and compares the arguments that process
// recorded.
TEST_F(ServicesProviderTest, AnApplicationReceivesTheFilesInListingOrder)
{
    const fs::path arguments = home.root() / "arguments";
    // Set before the launch, so that the started program inherits it and knows where to record its
    // arguments.
    const test::EnvironmentOverride log(test::RecordingDesktopEntry::logVariable, arguments.string());
    pane.marks().replaceMarks({"c.txt", "a.txt", "b.txt"});
    QMenu menu;
    services.fillMenuLater(menu);
    // The menu fills later, so the test polls for the entry it needs before it reads the order of
    // the titles.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return action(menu, QString::fromLatin1(test::RecordingDesktopEntry::manyName)) != nullptr; },
        10000));
    EXPECT_EQ(titles(menu).front(), QStringLiteral("Copy as Files"));
    EXPECT_EQ(titles(menu)[1], QStringLiteral("-"));

    action(menu, QString::fromLatin1(test::RecordingDesktopEntry::manyName))->trigger();
    // Each path ends in a zero byte, which cannot occur in a path, so the boundaries between
    // arguments stay exact. The zero is added as a character; as a string literal it would add
    // nothing.
    const std::string expected = (folder.path() / "a.txt").string() + '\0' +
                                 (folder.path() / "b.txt").string() + '\0' +
                                 (folder.path() / "c.txt").string() + '\0';
    // The other process writes in its own time, and the file can exist before it is complete, so
    // the size is awaited too. Using "at least" lets an overlong record through to the comparison
    // below, where it fails with its content.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fs::exists(arguments) && test::readFile(arguments).size() >= expected.size(); }, 10000));
    EXPECT_EQ(test::readFile(arguments), expected);
    EXPECT_FALSE(messages.operationFailure());
}

// One runnable beside an ordinary file empties both lists; the rest is not offered without it. The
// two cases differ: `tool.txt` counts by its execute permission, `start.desktop` without the test
// giving it one.
TEST_F(ServicesProviderTest, NoServiceForARunnableNorForNoFiles)
{
    test::writeFile(folder.path() / "tool.txt", "#!/bin/sh\n");
    fs::permissions(folder.path() / "tool.txt", fs::perms::owner_all);
    test::writeFile(folder.path() / "start.desktop", "[Desktop Entry]\n");
    for (const std::string runnable : {"tool.txt", "start.desktop"}) {
        // Names the file in a failure, since both rounds share the same assertions.
        SCOPED_TRACE(runnable);
        const ServicesProvider::Services found = ServicesProvider::servicesFor({url("a.txt"), url(runnable)});
        EXPECT_TRUE(found.files.isEmpty());
        EXPECT_TRUE(found.applications.empty());
    }
    const ServicesProvider::Services plain = ServicesProvider::servicesFor({url("a.txt"), url("sub")});
    EXPECT_EQ(plain.files.size(), 2) << "a folder's execute bit makes no runnable";

    QMenu menu;
    // An empty selection still gives a menu with one line, disabled so that it informs and cannot
    // be chosen.
    services.fillMenu(menu, {});
    EXPECT_EQ(titles(menu), QStringList{QStringLiteral("No Program Takes These Files")});
    EXPECT_FALSE(menu.actions().front()->isEnabled());
}

TEST_F(ServicesProviderTest, ThePopUpShowsOverTheWindowAndGivesTheFocusBack)
{
    QWidget window;
    auto *field = new QLineEdit(&window);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The field takes the focus before the menu opens, so there is something definite to give
    // back.
    field->setFocus();
    services.attach(&window);
    pane.selection().setCursor(ListingCursor("a.txt", {}));

    services.popUpServicesMenu(QPoint(50, 60), false);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return services.shownMenu() && services.shownMenu()->isVisible(); }, 10000));
    // Fetched after the wait, since the menu appears later than the call. The pointer is not used
    // once the menu has closed.
    QMenu *menu = services.shownMenu();
    EXPECT_EQ(menu->parentWidget(), &window);
    EXPECT_TRUE(action(*menu, QStringLiteral("Copy as Files")));
    menu->close();
    // The provider lets go of the menu some time after it closes; the focus is checked after that
    // point.
    ASSERT_TRUE(QTest::qWaitFor([&] { return services.shownMenu() == nullptr; }, 5000));
    EXPECT_TRUE(field->hasFocus());
}

} // namespace
} // namespace corvane
