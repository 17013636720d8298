// On a real X server: the window a drop waits behind while a server file is fetched (with and without a
// known size), the services menu over a pane's window, and "Copy as Files" read back from the X clipboard
// by xclip as another program would read it.

#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Viewer/FetchProgressWindow.h"
#include "Corvane/Viewer/ServicesProvider.h"
#include "Corvane/Widgets/IconTheme.h"
#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/Corvane/Preview/PreviewTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/TwoSides.h"
#include "tests/Corvane/Xclip.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingDesktopEntry.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The members are built in order: the environment and the home folder come before the application,
// so it starts with them in force.
class PromisesScreenshot : public testing::Test {
protected:
    void SetUp() override { IconTheme::install(); }

    // Points at a socket that isn't there, so the application can't reach the desktop's session
    // bus and the pictures don't depend on what runs on it.
    test::EnvironmentOverride bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"};
    test::AppHome home;
    test::TestApplication application;
    test::TempFolder folder;
};

TEST_F(PromisesScreenshot, TheFetchWindowWithAndWithoutASize)
{
    // Three blocks leave something to fetch after the first, so the window is caught part of the
    // way.
    std::ofstream(folder.path() / "Quarterly report 2026.pdf", std::ios::binary)
        << std::string(3 * promiseBlockSize, 'x');
    for (const auto &[size, picture] :
         {std::pair{std::optional<std::int64_t>(3 * promiseBlockSize),
                    QStringLiteral("promise-fetch-progress")},
          std::pair{std::optional<std::int64_t>(), QStringLiteral("promise-fetch-progress-unknown-size")}}) {
        SCOPED_TRACE(picture.toStdString());
        // The service, flags and read count are new in each round; otherwise the second round
        // would begin with its reads already counted and none would be held.
        auto service = std::make_shared<test::CountingService>(std::make_shared<LocalFileService>());
        auto reading = std::make_shared<std::atomic<bool>>(false);
        auto released = std::make_shared<std::atomic<bool>>(false);
        const std::shared_ptr<void> releaseAtEnd(nullptr, [released](void *) { *released = true; });
        service->beforeRead = [reading, released, reads = std::make_shared<std::atomic<int>>(0)] {
            // The first read passes, so the window has bytes to show; the second is held while the
            // picture is taken.
            if (++*reads != 2)
                return;
            *reading = true;
            test::eventually([&] { return released->load(); }, std::chrono::hours(1),
                             std::chrono::milliseconds(1));
        };
        QString saved;
        auto *poll = new QTimer(QCoreApplication::instance());
        poll->setInterval(10);
        // waitForPromisedFile() below doesn't return until the fetch ends, so the window has to be
        // handled from a timer that fires while it waits.
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            FetchProgressWindow *window = nullptr;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *found = qobject_cast<FetchProgressWindow *>(widget); found && found->isVisible())
                    window = found;
            // A count starting with "Zero" means the first block hasn't been reported yet, and the
            // picture would show an idle window.
            if (!*reading || !window || window->countLabel()->text().startsWith(QStringLiteral("Zero")))
                return;
            // Stopped before the event loop is turned again below, or another tick could enter
            // this function a second time.
            poll->stop();
            poll->deleteLater();
            ASSERT_TRUE(test::postedWorkDelivered());
            saved = test::saveScreenshot(*window, picture);
            // Cancelled first, released second, so the fetch ends without a file, as the check
            // after the wait expects.
            window->cancelButton()->click();
            *released = true;
        });
        poll->start();
        const RemoteEntry entry{"Quarterly report 2026.pdf", RemoteEntry::Kind::file, size, std::nullopt,
                                std::nullopt};
        EXPECT_FALSE(waitForPromisedFile(
            entry, (folder.path() / entry.name).string(), service, home.root() / "Promises",
            [](const QString &) {}, nullptr));
        // Stays empty if the timer never got as far as the picture, so a fetch that ended early
        // can't pass unnoticed.
        EXPECT_FALSE(saved.isEmpty());
    }
}

TEST_F(PromisesScreenshot, TheServicesMenuAndCopyAsFilesReadByAnotherProgram)
{
    for (const char *name : {"notes.txt", "plan.txt", "todo.txt"})
        test::writeFile(folder.path() / name, name);
    test::TwoSides two(home.home());
    AppMessages messages;
    WindowRequests requests;
    PaneModel &pane = two.sides.focusedPane();
    ASSERT_TRUE(test::finishes(pane.navigation().navigate(folder.path().string())));
    // Marked in the reverse of the order expected on the clipboard, with plan.txt left out: the
    // copy must hold just the marked files, notes.txt first.
    pane.marks().replaceMarks({"todo.txt", "notes.txt"});
    // GIO finds the recording desktop entries.
    const test::EnvironmentOverride dataHome("XDG_DATA_HOME",
                                             test::RecordingDesktopEntry::dataHome().string());

    QWidget window;
    window.resize(480, 320);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ServicesProvider services({two.sides, messages, requests});
    services.attach(&window);
    services.popUpServicesMenu(QPoint(40, 40), false);
    // The menu may appear some time after the call, so the test waits for it before dereferencing
    // it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return services.shownMenu() && services.shownMenu()->isVisible(); }, 10000));
    QMenu &menu = *services.shownMenu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    EXPECT_FALSE(test::saveScreenshot(menu, QStringLiteral("services-menu")).isEmpty());

    const QList<QAction *> actions = menu.actions();
    const auto copy = std::ranges::find(actions, QStringLiteral("Copy as Files"), &QAction::text);
    // Checked before use, since a missing entry would leave an iterator that can't be
    // dereferenced.
    ASSERT_NE(copy, actions.end());
    (*copy)->trigger();
    menu.close();
    // An X selection stays with the program that offers it and is handed over on request, so this
    // reads what the application serves to others.
    const QByteArray uris =
        test::xclip({QStringLiteral("-o"), QStringLiteral("-t"), QStringLiteral("text/uri-list")});
    // In the text/uri-list format each address ends with CR LF, the last one included.
    const QByteArray expected =
        QUrl::fromLocalFile(QString::fromStdString((folder.path() / "notes.txt").string())).toEncoded() +
        "\r\n" +
        QUrl::fromLocalFile(QString::fromStdString((folder.path() / "todo.txt").string())).toEncoded() +
        "\r\n";
    EXPECT_EQ(uris, expected);
    // The plain text form holds paths instead of addresses, with one newline between them and none
    // at the end.
    EXPECT_EQ(QString::fromUtf8(test::xclip({QStringLiteral("-o")})),
              QString::fromStdString((folder.path() / "notes.txt").string() + "\n" +
                                     (folder.path() / "todo.txt").string()));
}

} // namespace
} // namespace corvane
