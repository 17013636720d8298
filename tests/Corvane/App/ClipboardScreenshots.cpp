// Copy, Cut and Paste on a real X server, with xclip standing in for the other programs that read and write
// the clipboard: what a desktop file manager reads from a Copy, a paste after another program wrote there, a
// paste of files another program copied into a pane on the test sshd, and the sheet a paste into the items'
// own folder puts up.

#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/CorvaneApp.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowSheets.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Sheets/TransferConfirmSheet.h"
#include "Corvane/Widgets/IconTheme.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"
#include "tests/Corvane/Xclip.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace corvane {
namespace {

using test::otherProgramWrites;
using test::xclip;

// Runs the clipboard round trip through the X server, so what the application offers is read back
// by a separate process and what it pastes was really put there by one. copyToClipboard() fills
// the clipboard from the focused pane, and paste() either stages a pending transfer, which the
// window shows as a sheet, or queues the files directly. The first fixture opens the main window
// on two local folders and takes pictures, while the second pastes into a server pane without
// showing a window. This helper gives a path as an encoded file URL, the form in which files are
// named on the clipboard.
std::string url(const std::filesystem::path &path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toEncoded().toStdString();
}

// The application with its main window, the left side on "Photos" and the right side on "Backup".
class ClipboardScreenshots : public testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the window exists, so that its widgets find their icons when they are
        // built.
        IconTheme::install();
        test::writeFile(home.home() / "Photos" / "IMG_4001.jpg", "one");
        test::writeFile(home.home() / "Photos" / "IMG_4002.jpg", "two");
        std::filesystem::create_directories(home.home() / "Backup");
        app = std::make_unique<CorvaneApp>(CorvaneApp::Tray::missing);
        app->mainWindow().show();
        // A window that is not yet on screen cannot be pictured, and focus and clicks need it
        // there.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->mainWindow()));
        show(left(), home.home() / "Photos");
        show(right(), home.home() / "Backup");
        // Each test starts with the left side as the source of a Copy and, until it changes the
        // focus, also as the target of a Paste.
        model().sides().setFocusedPaneIsLeft(true);
    }

    AppModel &model() const { return app->model(); }
    // Looked up on each call, so the result is the tab that is current at that moment.
    PaneModel &left() const { return model().sides().left().currentTab(); }
    PaneModel &right() const { return model().sides().right().currentTab(); }
    static void show(PaneModel &pane, const std::filesystem::path &folder)
    {
        const QFuture<void> listed = pane.navigation().navigate(folder.string());
        // Runs the event loop while it waits, as the listing arrives through it. A timeout is
        // recorded as a failure but leaves only this helper.
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 10000));
    }

    // The home comes first and the application object second, because CorvaneApp needs both;
    // destruction runs the other way round and closes the window before its home disappears.
    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<CorvaneApp> app;
};

TEST_F(ClipboardScreenshots, ACopyIsReadByOtherProgramsAndPastedInTheOtherPaneAsACopy)
{
    left().marks().replaceMarks(NameSet{"IMG_4001.jpg", "IMG_4002.jpg"});
    model().transfers().copyToClipboard(TransferOperation::copy);
    const std::string first = url(home.home() / "Photos" / "IMG_4001.jpg");
    const std::string second = url(home.home() / "Photos" / "IMG_4002.jpg");
    // File managers read this format as the verb on the first line and one URL on each further
    // line; the comparison is exact, so a newline at the end would fail.
    EXPECT_EQ(
        xclip({QStringLiteral("-o"), QStringLiteral("-t"), QStringLiteral("x-special/gnome-copied-files")})
            .toStdString(),
        "copy\n" + first + "\n" + second);
    const QByteArray uris =
        xclip({QStringLiteral("-o"), QStringLiteral("-t"), QStringLiteral("text/uri-list")});
    // Only the presence of both URLs is checked, so the order and the line endings are left open.
    EXPECT_TRUE(uris.contains(first) && uris.contains(second)) << uris.toStdString();
    EXPECT_TRUE(model().transfers().clipboardIsCurrent()) << "reading leaves the clipboard ours";

    // Paste goes to the focused pane, so moving the focus is what makes "Backup" the destination.
    model().sides().setFocusedPaneIsLeft(false);
    test::await(model().transfers().paste());
    ASSERT_TRUE(model().transfers().pendingTransfer());
    EXPECT_EQ(model().transfers().pendingTransfer()->operation, TransferOperation::copy);
    EXPECT_EQ(model().transfers().pendingTransfer()->destination.data(), &right());
    EXPECT_EQ(model().transfers().pendingTransfer()->sources.size(), 2u);
    // The staged copy is dropped and not confirmed, so the later checks for no pending transfer
    // and an empty queue speak only of the second paste.
    model().transfers().setPendingTransfer(std::nullopt);

    // Another program's text replaces the items: Paste then finds no files and does nothing.
    otherProgramWrites(QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain"), "a line from an editor");
    // The write by the other program took the clipboard over, so the items of the Copy no longer
    // count as current.
    EXPECT_FALSE(model().transfers().clipboardIsCurrent());
    test::await(model().transfers().paste());
    EXPECT_EQ(model().transfers().pendingTransfer(), std::nullopt);
    test::settleForPicture();
    EXPECT_TRUE(model().queue().rows().empty());
}

TEST_F(ClipboardScreenshots, ACopyPastedIntoItsOwnFolderIsConfirmedAsCopiesBesideAndACutIsRefused)
{
    left().selection().focusEntry("IMG_4001.jpg");
    model().transfers().copyToClipboard(TransferOperation::copy);
    // The focus has not moved, so the source folder is the destination too. For a copy this is
    // allowed and staged for confirmation.
    test::await(model().transfers().paste());
    ASSERT_TRUE(model().transfers().pendingTransfer());
    EXPECT_TRUE(model().transfers().pendingTransfer()->isCopyIntoSameFolder());
    // The window puts the sheet up for the staged transfer; the cast gives null if another sheet,
    // or none, is open.
    auto *sheet = qobject_cast<TransferConfirmSheet *>(app->mainWindow().sheets()->sheet());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    test::settleForPicture();
    EXPECT_FALSE(test::saveScreenshot(*sheet, QStringLiteral("paste-into-its-own-folder")).isEmpty());
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    // The copy is whole once the pane has put its cursor on it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return left().selection().cursorEntry() &&
                   left().selection().cursorEntry()->name == "IMG_4001 2.jpg";
        },
        10000));
    EXPECT_EQ(test::readFile(home.home() / "Photos" / "IMG_4001 2.jpg"), "one");

    left().selection().focusEntry("IMG_4002.jpg");
    model().transfers().copyToClipboard(TransferOperation::move);
    ASSERT_TRUE(model().transfers().clipboard());
    // The cut is remembered like a copy, so the refusal below comes from the paste and not from an
    // empty clipboard.
    EXPECT_EQ(model().transfers().clipboard()->paths,
              std::vector{(home.home() / "Photos" / "IMG_4002.jpg").string()});
    test::await(model().transfers().paste());
    EXPECT_EQ(model().transfers().pendingTransfer(), std::nullopt);
    // Moving items into the folder they are in would change nothing, so a notice answers and no
    // sheet opens.
    EXPECT_EQ(model().messages().notice(), QStringLiteral("Those items are already in this folder."));
    test::settleForPicture();
    EXPECT_FALSE(
        test::saveScreenshot(app->mainWindow(), QStringLiteral("paste-cut-into-its-own-folder")).isEmpty());
}

// Names, paths and details as another program reads them: plain text in listing order, a control character
// in a name as "?", and the items of the last Copy forgotten.
TEST_F(ClipboardScreenshots, NamesPathsAndDetailsAreReadByOtherProgramsAsPlainText)
{
    namespace fs = std::filesystem;
    const fs::path photos = home.home() / "Photos";
    // A tab and a newline in a name would split it into extra columns and lines in the copied
    // text, which is what the "?" prevents. The five bytes are the size expected in the details.
    test::writeFile(photos / "tab\tand\nfeed.txt", "12345");
    fs::create_directories(photos / "Albums");
    // 2025-01-31T09:05:00Z
    const auto time = std::chrono::file_clock::from_sys(
        std::chrono::sys_seconds{std::chrono::sys_days{std::chrono::year{2025} / 1 / 31} +
                                 std::chrono::hours{9} + std::chrono::minutes{5}});
    // Set after all entries exist; all three get the same time, so each details line ends alike.
    for (const char *name : {"Albums", "IMG_4001.jpg", "tab\tand\nfeed.txt"})
        fs::last_write_time(photos / name, time);
    // The pane already lists the folder: read it again with the new entries.
    const QFuture<void> listed = left().navigation().reload(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 10000));
    // Marked in another order than the folder lists them, so the order read back comes from the
    // listing.
    left().marks().replaceMarks(NameSet{"tab\tand\nfeed.txt", "IMG_4001.jpg", "Albums"});
    // A Copy of files is made first, so that there is something for the plain text to replace.
    model().transfers().copyToClipboard(TransferOperation::copy);
    ASSERT_TRUE(model().transfers().clipboardIsCurrent());
    const auto read = [] { return xclip({QStringLiteral("-o")}).toStdString(); };

    model().commands().perform(AppCommand::copyNames);
    EXPECT_EQ(read(), "Albums\nIMG_4001.jpg\ntab?and?feed.txt");
    EXPECT_EQ(model().transfers().clipboard(), std::nullopt);
    EXPECT_FALSE(model().transfers().clipboardIsCurrent());

    model().commands().perform(AppCommand::copyPaths);
    const std::string folder = photos.string() + "/";
    EXPECT_EQ(read(), folder + "Albums\n" + folder + "IMG_4001.jpg\n" + folder + "tab?and?feed.txt");

    model().transfers().copyDetails(TransfersController::HeaderLine::left);
    // The columns are parted by tabs. A folder has no size but keeps its column, hence the two
    // tabs after "Albums"; the files show 3 and 5 bytes.
    EXPECT_EQ(read(), "Albums\t\t2025-01-31T09:05:00Z\n"
                      "IMG_4001.jpg\t3\t2025-01-31T09:05:00Z\n"
                      "tab?and?feed.txt\t5\t2025-01-31T09:05:00Z");
    model().transfers().copyDetails(TransfersController::HeaderLine::included);
    EXPECT_EQ(read(), "Name\tSize\tModified\n"
                      "Albums\t\t2025-01-31T09:05:00Z\n"
                      "IMG_4001.jpg\t3\t2025-01-31T09:05:00Z\n"
                      "tab?and?feed.txt\t5\t2025-01-31T09:05:00Z");
    // TARGETS asks the clipboard's owner which formats it offers. Without a URL list, a file
    // manager cannot take this text for files to paste.
    const QByteArray targets = xclip({QStringLiteral("-o"), QStringLiteral("-t"), QStringLiteral("TARGETS")});
    EXPECT_FALSE(targets.contains("text/uri-list")) << "plain text only: " << targets.toStdString();
}

// Files copied by another program, pasted into a pane on the test sshd.
class PasteToServerScreenshots : public test::SftpServerTest {
protected:
    test::AppHome home;
    test::TestApplication application;
};

TEST_F(PasteToServerScreenshots, FilesFromAnotherProgramAreUploadedAtOnce)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto local = home.home() / "outgoing" / "report.txt";
    test::writeFile(local, "quarterly report");
    CorvaneApp app(CorvaneApp::Tray::missing);
    AppModel &model = app.model();
    test::AnsweringBot bot(model.interactions());
    bot.rule = test::acceptAndType({}); // signs in by key: no password is asked
    ConnectionProfile profile = test::serverProfile(
        "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
    profile.authMethod = AuthMethod::privateKey;
    profile.privateKeyPath = server.key;
    // The profile is used directly and never saved, so this connection does not depend on the list
    // of saved servers.
    const auto service = test::awaited(model.connections().service(profile));
    ASSERT_NE(service, nullptr);
    PaneModel &remote = model.sides().right().currentTab();
    test::await(remote.navigation().attachService(service, folder->path(), profile));
    model.sides().setFocusedPaneIsLeft(false);

    // The lines of a text/uri-list end in a carriage return and a line feed, so the URL is written
    // the way another program would send it.
    otherProgramWrites(QStringLiteral("text/uri-list"), QStringLiteral("text/uri-list"),
                       QByteArray::fromStdString(url(local) + "\r\n"));
    test::await(model.transfers().paste());
    EXPECT_EQ(model.transfers().pendingTransfer(), std::nullopt) << "no confirmation for files from outside";
    ASSERT_TRUE(test::queueSettled(model.queue()));
    EXPECT_EQ(model.queue().rows().front().state, TransferState::completed);
    // The stored job is an upload whose source is on this computer, just as if it had been started
    // from a pane.
    EXPECT_EQ(test::sqlite(home.database(), "select direction, source_local from jobs;"), "upload|1\n");
    EXPECT_EQ(test::readFile(*folder / "report.txt"), "quarterly report");
    // The local file is still there and unchanged: files from another program are copied, not
    // moved.
    EXPECT_EQ(test::readFile(local), "quarterly report");
}

} // namespace
} // namespace corvane
