// The row menu of a pane's full list: its items per pane, entry and archive name; the row's preparation with
// and without marks; and the items of a file of this computer against the real disk, a recording desktop
// entry, stand-ins for xdg-open and a file manager on a private bus.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/RemoteEdit/EditOpenController.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"

#include "Corvane/Pane/Clipboard.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Panes/RowContextMenu.h"
#include "Corvane/Sheets/FinderTagsMenu.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Pane/ListedEntry.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/DbusMock.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordingDesktopEntry.h"
#include "tests/support/RecordingPrograms.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Kind = RemoteEntry::Kind;
using RowContextMenu::PaneKind;

// The menu as one line: titles joined by " | ", "—" for a separator, a disabled item in brackets.
std::string shown(const std::vector<RowContextMenu::Row> &rows)
{
    // A separator shows as "—" whatever its title and enabled flag hold, so those two matter for
    // the other items alone. The joiner goes in front of a row once the line has text: Copy
    // followed by a disabled Paste gives "Copy | [Paste]".
    std::string line;
    for (const RowContextMenu::Row &row : rows) {
        if (!line.empty())
            line += " | ";
        const std::string title = row.title.toStdString();
        line += row.item == RowContextMenu::Item::separator ? "—" : row.enabled ? title : "[" + title + "]";
    }
    return line;
}

// One menu to build and the line it has to show. The cases fill this struct by position, and the
// four flags in a row are all bools, so changing their order here would compile and quietly turn
// each case into a different one.
struct MenuCase {
    // Becomes part of the test's name, so it has to be unique among the cases and made of letters,
    // digits or underscores.
    std::string name;
    PaneKind pane;
    Kind kind;
    std::string entryName;
    bool hasPath = true;
    bool pasteEnabled = true;
    bool hasApplications = false;
    bool hasDriveLink = false;
    std::string expected;
};

// The pieces of an expected line. Each one but the tail ends in " | ", so they can be chained in
// any number as long as the tail comes last. This head has no "Open With"; the case with
// applications spells out its own.
const std::string localHead = "Preview | Show in File Manager | — | Open | Tags | Send To… | ";
// Starts with its own separator. Where no head comes before it, as on a server, the expected menu
// therefore begins with "—".
const std::string common = "— | Copy | Cut | Paste | — | Copy to Other Pane… | Move to Other Pane… | ";
const std::string thisComputer = "Copy Here Under Another Name… | Create Symbolic Link | — | Compress to ZIP "
                                 "| Compress to ZIP in Other Pane | ";
// Expected for a plain file whose name is an archive's and has a stem, in a pane of this computer
// or inside an archive, but not on a server.
const std::string extract = "Extract Here | Extract to Other Pane | ";
const std::string tail = "— | New Folder… | Rename | Permissions… | — | Delete…";

class RowMenuItemsTest : public testing::TestWithParam<MenuCase> {};

// Fields of the state that the case does not name keep their defaults, so a new input of
// rowMenuItems needs a field in MenuCase and a line here before a case can vary it.
TEST_P(RowMenuItemsTest, ShowsTheItemsOfItsPaneEntryAndName)
{
    const MenuCase &row = GetParam();
    RowContextMenu::State state;
    state.pane = row.pane;
    state.entry.name = row.entryName;
    state.entry.kind = row.kind;
    state.hasPath = row.hasPath;
    state.pasteEnabled = row.pasteEnabled;
    state.hasApplications = row.hasApplications;
    state.hasDriveLink = row.hasDriveLink;
    EXPECT_EQ(shown(RowContextMenu::rowMenuItems(state)), row.expected);
}

// The cases come in contrasts. "Backup.ZIP" is an archive in spite of its capitals, while a
// folder, a link and a bare ".zip" get no extract items. The server case has applications and a
// Drive link switched on and still shows neither, so the pane outranks those flags; the same goes
// for applications inside an archive. A row without a path keeps Preview and Show in File Manager
// but loses Open, Tags and Send To… together with their separator, even though it has
// applications.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowMenuItemsTest,
    testing::Values(
        MenuCase{"LocalFile", PaneKind::thisComputer, Kind::file, "notes.txt", true, true, false, false,
                 localHead + common + thisComputer + tail},
        MenuCase{"LocalZipInCapitalsWithApplications", PaneKind::thisComputer, Kind::file, "Backup.ZIP", true,
                 true, true, false,
                 "Preview | Show in File Manager | — | Open | Open With | Tags | Send To… | " + common +
                     thisComputer + extract + tail},
        MenuCase{"LocalTarGz", PaneKind::thisComputer, Kind::file, "notes.tar.gz", true, true, false, false,
                 localHead + common + thisComputer + extract + tail},
        MenuCase{"FolderNamedLikeAZip", PaneKind::thisComputer, Kind::directory, "photos.zip", true, true,
                 false, false, localHead + common + thisComputer + tail},
        MenuCase{"LinkNamedLikeAZip", PaneKind::thisComputer, Kind::symlink, "link.zip", true, true, false,
                 false, localHead + common + thisComputer + tail},
        MenuCase{"ZipWithoutAStem", PaneKind::thisComputer, Kind::file, ".zip", true, true, false, false,
                 localHead + common + thisComputer + tail},
        MenuCase{"ServerArchive", PaneKind::server, Kind::file, "notes.tar.gz", true, true, true, true,
                 common + tail},
        MenuCase{"InsideAnArchive", PaneKind::insideArchive, Kind::file, "inner.zip", true, true, true, false,
                 common + thisComputer + extract + tail},
        MenuCase{"FlatRowWithoutAPath", PaneKind::thisComputer, Kind::file, "lost.txt", false, true, true,
                 false, "Preview | Show in File Manager | " + common + thisComputer + tail},
        MenuCase{"PasteDisabled", PaneKind::server, Kind::file, "a.txt", true, false, false, false,
                 "— | Copy | Cut | [Paste] | — | Copy to Other Pane… | Move to Other Pane… | " + tail},
        MenuCase{"DriveFile", PaneKind::thisComputer, Kind::file, "report.pdf", true, true, false, true,
                 localHead + "— | Open in Google Drive | Copy Google Drive Link | " + common + thisComputer +
                     tail}),
    [](const testing::TestParamInfo<MenuCase> &info) { return info.param.name; });

TEST(RowMenuRules, PasteFollowsTheStampElseTheFilesOnTheClipboard)
{
    // Either argument is enough by itself: the flag with a count of 0 enables Paste, and so does a
    // count of 1 without the flag. Paste is off when both are missing.
    EXPECT_TRUE(RowContextMenu::pasteIsEnabled(true, 0));
    EXPECT_TRUE(RowContextMenu::pasteIsEnabled(false, 1));
    EXPECT_FALSE(RowContextMenu::pasteIsEnabled(false, 0));
}

TEST(RowMenuRules, FilesCopiedByADesktopFileManagerCountWithoutAURIList)
{
    QMimeData copied;
    // The desktop format is plain text: the operation on the first line, then one URL per line. Of
    // these three lines one file is left: "cut" is no file, the http address is not on this
    // computer, and %20 has to come back as a space.
    copied.setData(ClipboardItems::desktopFilesType,
                   "cut\nfile:///home/ann/a%20b.txt\nhttp://example.com/c\n");
    EXPECT_EQ(ClipboardItems::fileURLs(&copied), QList<QUrl>{QUrl::fromLocalFile("/home/ann/a b.txt")});
    // setUrls adds a URI list beside the desktop data set above, so both formats are now present
    // and name different files. That makes the order of preference visible.
    copied.setUrls({QUrl::fromLocalFile("/home/ann/d.txt")});
    EXPECT_EQ(ClipboardItems::fileURLs(&copied), QList<QUrl>{QUrl::fromLocalFile("/home/ann/d.txt")})
        << "the URI list comes first";
    EXPECT_TRUE(ClipboardItems::fileURLs(nullptr).isEmpty());
}

// The attribute tells two kinds of nothing apart: nullopt is a file without the attribute, an
// empty string is an attribute with no content. Neither may give a link. A link of nullopt means
// that none is expected.
struct DriveCase {
    std::string name;
    std::string path;
    std::optional<std::string> attribute;
    std::optional<std::string> link;
};

class DriveLinkTest : public testing::TestWithParam<DriveCase> {};

TEST_P(DriveLinkTest, NeedsTheDriveFolderAndAPlainIdentifier)
{
    const DriveCase &row = GetParam();
    // The reader is handed to driveLink as a callback, so the test can supply the attribute
    // without a real file and can also notice whether it was asked for at all.
    bool read = false;
    const auto link = RowContextMenu::driveLink(row.path, [&](const std::string &path) {
        read = true;
        EXPECT_EQ(path, row.path);
        return row.attribute;
    });
    // Both sides are brought to an optional string, so that "no link" compares like any other
    // value.
    EXPECT_EQ(link ? std::optional(link->toString().toStdString()) : std::nullopt, row.link);
    // The same case-sensitive marker decides here whether a read is allowed, so
    // "/library/cloudstorage/googledrive-ann/" counts as elsewhere. For paths that do have the
    // marker nothing is demanded of the flag.
    if (row.path.find("/Library/CloudStorage/GoogleDrive-") == std::string::npos) {
        EXPECT_FALSE(read) << "a file elsewhere is not even looked at";
    }
}

// Holds the marker "/Library/CloudStorage/GoogleDrive-", so the cases that use it differ in their
// attribute alone.
const std::string drivePath = "/home/ann/Library/CloudStorage/GoogleDrive-ann@example.com/My Drive/a.pdf";

// Letters, digits, "-" and "_" pass: "1Ab-c_9" goes unchanged after "id=". One slash, space or
// byte outside ASCII refuses the whole identifier; it is not escaped or cut short. The last two
// cases turn this round: the identifier "1Ab" is fine and the path is what refuses the link.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriveLinkTest,
    testing::Values(DriveCase{"PlainIdentifier", drivePath, "1Ab-c_9",
                              "https://drive.google.com/open?id=1Ab-c_9"},
                    DriveCase{"Slash", drivePath, "1Ab/9", std::nullopt},
                    DriveCase{"Space", drivePath, "1Ab 9", std::nullopt},
                    DriveCase{"NonAscii", drivePath, "1Ab\xc3\xa9", std::nullopt},
                    DriveCase{"Empty", drivePath, "", std::nullopt},
                    DriveCase{"NoAttribute", drivePath, std::nullopt, std::nullopt},
                    DriveCase{"ElsewhereWithAnIdentifier", "/home/ann/Documents/a.pdf", "1Ab", std::nullopt},
                    DriveCase{"MarkerInAnotherCase", "/home/ann/library/cloudstorage/googledrive-ann/a.pdf",
                              "1Ab", std::nullopt}),
    [](const testing::TestParamInfo<DriveCase> &info) { return info.param.name; });

TEST(RowMenuRules, TheDriveAttributeIsNeverReadOnLinux)
{
    test::TempFolder folder;
    // The path has the marker on purpose. Without it driveLink would stop at the path, and the
    // second expectation would say nothing about the reader.
    const fs::path file = folder / "Library/CloudStorage/GoogleDrive-ann/a.pdf";
    test::writeFile(file, "x");
    EXPECT_EQ(RowContextMenu::readDriveItemID(file.string()), std::nullopt);
    EXPECT_EQ(RowContextMenu::driveLink(file.string(), RowContextMenu::readDriveItemID), std::nullopt);
}

// A pane view on a folder of a.txt, b.txt and c.txt, whose menus are built as a secondary click builds them.
class RowMenuTest : public testing::Test {
protected:
    // The files have to exist before the pane navigates, and both navigations are waited for, so
    // each test starts from a finished listing. The menus act on the left pane while the right one
    // has its own folder as the other side.
    void SetUp() override
    {
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            test::writeFile(folder() / name, name);
        fs::create_directories(home.home() / "other");
        ASSERT_TRUE(test::finishes(pane.navigation().navigate(folder().string())));
        ASSERT_TRUE(test::finishes(
            model.sides().right().currentTab().navigation().navigate((home.home() / "other").string())));
        // The focus starts on the other pane, so a test can see that using the menu brings it to
        // this one.
        model.sides().setFocusedPaneIsLeft(false);
        view = std::make_unique<PaneView>(pane, false, paneViewModels(model));
    }

    // A sibling of "other", so neither folder shows up in the listing of the other.
    fs::path folder() const { return home.home() / "listed"; }
    RemoteEntry entry(const std::string &name) const { return test::listedEntry(pane, name); }
    // The caller owns the menu. In choose(*menu("a.txt"), …) the temporary lives until the end of
    // that statement, so the item is triggered before its menu is destroyed. Without facts the row
    // gets default ones, which is why the test of Open With passes its own.
    std::unique_ptr<QMenu> menu(const std::string &name, RowContextMenu::Facts facts = {})
    {
        return std::unique_ptr<QMenu>(view->makeRowMenu(entry(name), std::move(facts)));
    }
    // findChildren goes down the whole tree, so this also finds a submenu's own entry, such as
    // "Open With", and the items inside it. The first action with exactly this text wins, and
    // nullptr means there is none.
    static QAction *action(const QMenu &menu, const QString &title)
    {
        for (QAction *candidate : menu.findChildren<QAction *>())
            if (candidate->text() == title)
                return candidate;
        return nullptr;
    }
    // The assertion leaves this helper alone: a missing title marks the test as failed, but the
    // test itself runs on after the call.
    static void choose(const QMenu &menu, const QString &title)
    {
        QAction *chosen = action(menu, title);
        ASSERT_NE(chosen, nullptr) << title.toStdString();
        chosen->trigger();
    }

    // The order of these members matters. The home exists before the model that works in it,
    // `pane` refers into the model and so has to come after it, and the view is last so that it is
    // destroyed before the model and pane it was given.
    test::AppHome home;
    test::TestApplication application;
    AppModel model;
    PaneModel &pane = model.sides().left().currentTab();
    std::unique_ptr<PaneView> view;
};

TEST_F(RowMenuTest, AnUnmarkedRowBecomesTheOnlyTargetAndAMarkedRowKeepsTheMarks)
{
    // The marks leave out a.txt, the row about to be clicked. Copy then has to drop both marks,
    // move the cursor to a.txt and put that one path on the clipboard.
    pane.marks().replaceMarks(NameSet{"b.txt", "c.txt"});
    choose(*menu("a.txt"), QStringLiteral("Copy"));
    EXPECT_EQ(&model.sides().focusedPane(), &pane) << "the menu's pane became the focused one";
    EXPECT_TRUE(pane.selection().cursor().marks.empty());
    EXPECT_EQ(pane.selection().cursor().name, "a.txt");
    ASSERT_TRUE(model.transfers().clipboard());
    EXPECT_EQ(model.transfers().clipboard()->paths, std::vector{(folder() / "a.txt").string()});

    // Set again because the first click emptied the marks. This time the clicked c.txt is one of
    // them, so b.txt goes along.
    pane.marks().replaceMarks(NameSet{"b.txt", "c.txt"});
    choose(*menu("c.txt"), QStringLiteral("Move to Other Pane…"));
    EXPECT_EQ(pane.selection().cursor().marks, (NameSet{"b.txt", "c.txt"}));
    // The item stops at a pending transfer, so the operation and names can be checked while the
    // files are still in place.
    ASSERT_TRUE(model.transfers().pendingTransfer());
    EXPECT_EQ(model.transfers().pendingTransfer()->operation, TransferOperation::move);
    EXPECT_EQ(model.transfers().pendingTransfer()->names, (std::vector<std::string>{"b.txt", "c.txt"}));
}

TEST_F(RowMenuTest, PermissionsEditTheClickedRowAloneAndLeaveTheMarks)
{
    pane.marks().replaceMarks(NameSet{"b.txt", "c.txt"});
    // The cursor is put on c.txt, away from the row to be clicked. Afterwards marks and cursor
    // must both be as they were, unlike after Copy, which moves them to an unmarked row.
    pane.selection().focusEntry("c.txt");
    choose(*menu("a.txt"), QStringLiteral("Permissions…"));
    EXPECT_EQ(view->sheets().sheet(),
              (PaneView::Sheet{PaneView::Sheet::Kind::permissions, {entry("a.txt")}}));
    EXPECT_EQ(pane.selection().cursor().marks, (NameSet{"b.txt", "c.txt"}));
    EXPECT_EQ(pane.selection().cursor().name, "c.txt");
}

TEST_F(RowMenuTest, ARowThatHasGoneFromTheListingActsOnNothing)
{
    // The menu is built while a.txt is still listed and held open across the reload, as when a
    // folder changes under an open menu.
    std::unique_ptr<QMenu> open = menu("a.txt");
    fs::remove(folder() / "a.txt");
    ASSERT_TRUE(test::finishes(pane.navigation().reload(false)));
    // Puts a valid row under the cursor. An action that fell back to the cursor would now copy
    // b.txt, and the empty clipboard below rules that out.
    pane.selection().focusEntry("b.txt");
    choose(*open, QStringLiteral("Copy"));
    EXPECT_EQ(model.transfers().clipboard(), std::nullopt)
        << "b.txt under the cursor is not what was clicked";
}

TEST_F(RowMenuTest, QuickLookAndRevealActOnTheRowWithoutMovingTheCursor)
{
    // Kept outside the listed folder, so the log does not become a row of the pane.
    const fs::path log = home.root() / "showitems.log";
    test::DbusMock bus;
    CORVANE_REQUIRE_DBUS_MOCK(bus);
    ASSERT_TRUE(bus.startTemplate(
        QString::fromStdString(test::fixturePath("dbusmock/filemanager1.py").string()),
        QString::fromUtf8(QJsonDocument(QJsonObject{{"log", QString::fromStdString(log.string())}})
                              .toJson(QJsonDocument::Compact)),
        QStringLiteral("org.freedesktop.FileManager1")))
        << bus.why().toStdString();
    model.editOpen().setDesktopBus(bus.connection());
    // A space and a "#" are the characters that break a careless URL: an unescaped "#" would start
    // a fragment and cut the name to "a file ". They have to arrive as %20 and %23.
    test::writeFile(folder() / "a file #1.txt", "x");
    ASSERT_TRUE(test::finishes(pane.navigation().reload(false)));
    pane.selection().focusEntry("c.txt");

    choose(*menu("a file #1.txt"), QStringLiteral("Preview"));
    EXPECT_EQ(model.requests().quickLookURL(),
              QUrl::fromLocalFile(QString::fromStdString((folder() / "a file #1.txt").string())));
    choose(*menu("a file #1.txt"), QStringLiteral("Show in File Manager"));
    // The call is answered by another process. The log is checked for content as well as
    // existence, since it may be created a moment before its line is written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(log) && !test::readFile(log).empty(); }, 10000));
    // Comparing the whole log also shows that the items were asked for once.
    EXPECT_EQ(test::readFile(log), "file://" + folder().string() + "/a%20file%20%231.txt|\n");
    EXPECT_EQ(pane.selection().cursor().name, "c.txt");
}

// Reads the tags of `path` back as another program does.
std::string tagsOf(const fs::path &path)
{
    // The attribute is read by a separate process, so the test does not lean on Corvane's own
    // reader. A file without the attribute and a file that is gone both print nothing and so give
    // "". The end='' keeps a newline out, which lets callers compare with "Red" exactly.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import os, sys\ntry:\n    print(os.getxattr(sys.argv[1], 'user.xdg.tags')"
                                 ".decode(), end='')\nexcept OSError:\n    pass"),
                  QString::fromStdString(path.string())});
    EXPECT_TRUE(python.waitForFinished(10000));
    return python.readAllStandardOutput().toStdString();
}

FinderTagsMenu *tagsMenu(const QMenu &menu)
{
    const auto found = menu.findChildren<FinderTagsMenu *>();
    // More than one such submenu counts as a failure too, so a menu built with Tags twice does not
    // pass unnoticed.
    return found.size() == 1 ? found.front() : nullptr;
}

TEST_F(RowMenuTest, TagsGoOnEveryMarkedRowAndAFailureNamesItsFileInThePaneAlert)
{
    pane.marks().replaceMarks(NameSet{"a.txt", "b.txt"});
    std::unique_ptr<QMenu> marked = menu("b.txt");
    FinderTagsMenu *tags = tagsMenu(*marked);
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->title(), QStringLiteral("Tags"));
    tags->tagAction(QStringLiteral("Red"))->trigger();
    // The wait is on the second marked file; a.txt is then read at once, which counts on it having
    // been tagged before b.txt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tagsOf(folder() / "b.txt") == "Red"; }, 10000));
    EXPECT_EQ(tagsOf(folder() / "a.txt"), "Red");
    EXPECT_EQ(tagsOf(folder() / "c.txt"), "");

    // b.txt goes from the disk after it was listed: a carries the tag, so it is added to both, and b fails.
    pane.marks().replaceMarks(NameSet{"a.txt", "b.txt", "c.txt"});
    // Built before b.txt is removed, so the missing file is still among the rows it works on.
    std::unique_ptr<QMenu> again = menu("a.txt");
    fs::remove(folder() / "b.txt");
    tagsMenu(*again)->tagAction(QStringLiteral("Red"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->sheets().operationFailure().has_value(); }, 10000));
    EXPECT_EQ(view->sheets().operationFailure(), QStringLiteral("The tag could not be changed on b.txt."));
    // One failing file does not hold back the others: c.txt is tagged although b.txt could not be.
    EXPECT_EQ(tagsOf(folder() / "c.txt"), "Red");

    // The clicked row alone while others are marked; a change that succeeds clears the alert.
    pane.marks().replaceMarks(NameSet{"c.txt"});
    // a.txt is the only target and already has Red, so the same item now takes the tag off. The
    // alert of the step before still stands, and its going away is the sign that the change is
    // done.
    tagsMenu(*menu("a.txt"))->tagAction(QStringLiteral("Red"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->sheets().operationFailure().has_value(); }, 10000));
    EXPECT_EQ(tagsOf(folder() / "a.txt"), "");
    EXPECT_EQ(tagsOf(folder() / "c.txt"), "Red");
}

TEST_F(RowMenuTest, OpenWithLaunchesTheApplicationOnTheRowsPathAsItStands)
{
    // These overrides come before localRowFacts and the launch: the applications are looked up
    // through the data home, and the launched program inherits the variable that tells it where to
    // log.
    const test::EnvironmentOverride dataHome("XDG_DATA_HOME",
                                             test::RecordingDesktopEntry::dataHome().string());
    // An address that leads nowhere keeps the launch off the session bus of whoever runs the
    // tests.
    const test::EnvironmentOverride noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    const fs::path arguments = home.root() / "arguments";
    const test::EnvironmentOverride log(test::RecordingDesktopEntry::logVariable, arguments.string());
    // Quotes, spaces and "$1" would each be changed by a shell: "$1" would vanish and the spaces
    // would split the name. The path has to arrive as one untouched argument.
    const std::string name = "it's \"my\" notes $1.txt";
    test::writeFile(folder() / name, "text");
    ASSERT_TRUE(test::finishes(pane.navigation().reload(false)));
    pane.marks().replaceMarks(NameSet{"a.txt"});

    RowContextMenu::Facts facts = RowContextMenu::localRowFacts((folder() / name).string(), Kind::file);
    std::unique_ptr<QMenu> open = menu(name, std::move(facts));
    ASSERT_NE(action(*open, QStringLiteral("Open With")), nullptr);
    choose(*open, QString::fromLatin1(test::RecordingDesktopEntry::name));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return fs::exists(arguments) && !test::readFile(arguments).empty(); }, 10000));
    // The log ends each argument with a zero byte. It is added as a char because a string literal
    // "\0" would count as empty, and the whole comparison shows that there was a single argument.
    EXPECT_EQ(test::readFile(arguments), (folder() / name).string() + '\0');
    EXPECT_EQ(pane.selection().cursor().marks, NameSet{"a.txt"})
        << "Open With works on the clicked row alone";
}

TEST_F(RowMenuTest, ARunnableIsNeitherOpenedNorOfferedToApplications)
{
    // Stands in for the programs from the start, so any launch during the refusals is written down
    // instead of taking place.
    const test::RecordingPrograms programs;
    // Two ways of being runnable: the launcher by what kind of file it is, without being given
    // execute permission here, and "tool" by its permission bits.
    test::writeFile(folder() / "launcher.desktop", "[Desktop Entry]\nType=Application\nExec=touch /tmp/x\n");
    test::writeFile(folder() / "tool", "#!/bin/sh\n");
    fs::permissions(folder() / "tool", fs::perms::owner_all);
    ASSERT_TRUE(test::finishes(pane.navigation().reload(false)));
    const QString refusal =
        QStringLiteral("That file would be run rather than opened, so Corvane will not open it.");

    for (const std::string name : {"launcher.desktop", "tool"}) {
        SCOPED_TRACE(name);
        RowContextMenu::Facts facts = RowContextMenu::localRowFacts((folder() / name).string(), Kind::file);
        EXPECT_TRUE(facts.applications.empty());
        std::unique_ptr<QMenu> open = menu(name, std::move(facts));
        EXPECT_EQ(action(*open, QStringLiteral("Open With")), nullptr);
        // Cleared each time round, as otherwise the refusal of the first file would satisfy the
        // check for the second.
        model.messages().setMessage(AppMessage::operationFailure, std::nullopt);
        choose(*open, QStringLiteral("Open"));
        EXPECT_EQ(model.messages().operationFailure(), refusal);
    }
    // An empty record proves something only after background work has ended; earlier it could just
    // mean that a launch had not got that far.
    ASSERT_TRUE(test::backgroundWorkSettled());
    // The message is evaluated only when the expectation fails, that is when there is a line, so
    // front() is not called on an empty list.
    EXPECT_TRUE(programs.lines().empty()) << programs.lines().front();

    choose(*menu("a.txt"), QStringLiteral("Open"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !programs.lines().empty(); }, 10000));
    EXPECT_EQ(programs.lines(), std::vector<std::string>{"xdg-open " + (folder() / "a.txt").string()});
}

} // namespace
} // namespace corvane
