// The confirmation of a copy between the panes, the function-key bar and the main window's dialogs as a user
// meets them on a real X server, and a copy to the test sshd started from the bar and confirmed in the sheet.

#include "Corvane/App/AppModel.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/CorvaneApp.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Interaction/InteractionPresenter.h"
#include "Corvane/MainWindow/ContentView.h"
#include "Corvane/MainWindow/FunctionKeyBar.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowSheets.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Preview/PreviewQuestion.h"
#include "Corvane/Preview/QuickLookWindow.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Sheets/TransferConfirmSheet.h"
#include "Corvane/Widgets/IconTheme.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/ScreenDrawn.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <random>

namespace corvane {
namespace {

using test::AppHome;

// What the screen shows where the main window stands: sheets and panels on it included.
QString saveScreenArea(QWidget &window, const QString &name)
{
    // Window id 0 stands for the whole screen, so the grab catches the separate windows lying over
    // the main one. Drawing the main window's own widgets would leave those out.
    const QRect area = window.frameGeometry();
    return test::savePicture(window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
                             name);
}

// The application in a private home, its left side on "Photos" (a few files, many marked) and its right
// side on "Backup".
class TransferConfirmScreenshots : public testing::Test {
protected:
    void SetUp() override
    {
        IconTheme::install();
        // The names run from IMG_4001.jpg (4000 + 1) to IMG_4040.jpg (4000 + 40). The tests mark
        // files by these exact names, so a change here has to be made there too.
        for (int index = 1; index <= 40; ++index)
            test::writeFile(home.home() / "Photos" / ("IMG_" + std::to_string(4000 + index) + ".jpg"),
                            "jpeg");
        test::writeFile(home.home() / "Photos" / "holiday-in-the-mountains-with-the-whole-family-summer.mov",
                        "mov");
        // Shares its name with a file in "Photos", so a copy of IMG_4001.jpg from left to right
        // meets a name that is already taken.
        test::writeFile(home.home() / "Backup" / "IMG_4001.jpg", "old");
        app = std::make_unique<CorvaneApp>(CorvaneApp::Tray::missing);
        app->mainWindow().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->mainWindow()));
        // Both folders are listed after their files are written, so the listings hold them. The
        // focus goes left last, because that is the side on which the tests mark names.
        show(left(), "Photos");
        show(right(), "Backup");
        model().sides().setFocusedPaneIsLeft(true);
    }

    AppModel &model() const { return app->model(); }
    PaneModel &left() const { return model().sides().left().currentTab(); }
    PaneModel &right() const { return model().sides().right().currentTab(); }
    MainWindowSheets &sheets() const { return *app->mainWindow().sheets(); }

    void show(PaneModel &pane, const std::string &folder)
    {
        // Navigation finishes later, through its future. Waiting with qWaitFor keeps the event
        // loop running, where a blocking wait would hold up work that needs this thread. A timeout
        // leaves only this helper: the ASSERT records the failure and the caller carries on.
        const QFuture<void> listed = pane.navigation().navigate((home.home() / folder).string());
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 10000));
    }

    // Marks `names` in the left side, stages a copy and waits for its sheet.
    TransferConfirmSheet *stageCopy(NameSet names)
    {
        // The sheet is looked up as soon as the request returns, so staging has to open it without
        // a trip through the event loop. The cast also gives null when a sheet of another class is
        // up. The checks are EXPECTs because an ASSERT cannot be used in a function that returns a
        // value, so each caller tests the pointer itself.
        left().marks().replaceMarks(std::move(names));
        model().transfers().requestTransfer(TransferOperation::copy);
        auto *sheet = qobject_cast<TransferConfirmSheet *>(sheets().sheet());
        EXPECT_NE(sheet, nullptr);
        if (sheet) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        }
        test::settleForPicture();
        return sheet;
    }
    void shoot(QWidget &widget, const QString &name)
    {
        test::settleForPicture();
        // An empty result means that no picture was saved. That fails the test but lets the
        // remaining pictures be taken.
        EXPECT_FALSE(test::saveScreenshot(widget, name).isEmpty()) << name.toStdString();
    }

    // The order of these three matters: members are destroyed in reverse, so the CorvaneApp goes
    // first, then the Qt application its windows depend on, and the private home last.
    AppHome home;
    test::TestApplication application;
    std::unique_ptr<CorvaneApp> app;
};

// Goes through four sheets one after another. Each is rejected before the next is staged, so
// nothing is copied and the folders stay as SetUp left them.
TEST_F(TransferConfirmScreenshots, TheSheetWithFewManyAndSameFolderItems)
{
    TransferConfirmSheet *few = stageCopy(
        {"IMG_4001.jpg", "IMG_4002.jpg", "holiday-in-the-mountains-with-the-whole-family-summer.mov"});
    ASSERT_NE(few, nullptr);
    shoot(*few, "transfer-confirm-few");
    few->reject();

    // Forty names are far more than the sheet lists: it shows five and sums up the others as "and
    // 35 more".
    NameSet all;
    for (int index = 1; index <= 40; ++index)
        all.insert("IMG_" + std::to_string(4000 + index) + ".jpg");
    TransferConfirmSheet *many = stageCopy(all);
    ASSERT_NE(many, nullptr);
    // Selects the entry by its text. The menu exists here because the two sides show different
    // folders; a copy within one folder has none.
    many->policyMenu()->setCurrentText(QStringLiteral("Replace if newer"));
    shoot(*many, "transfer-confirm-many");
    EXPECT_FALSE(saveScreenArea(app->mainWindow(), "transfer-confirm-on-the-window").isEmpty());
    many->reject();

    // The left side is still on "Photos", so now both sides show the same folder and the sheet
    // explains itself with a note.
    show(right(), "Photos");
    TransferConfirmSheet *same = stageCopy({"IMG_4003.jpg", "IMG_4004.jpg"});
    ASSERT_NE(same, nullptr);
    EXPECT_NE(same->sameFolderNote(), nullptr);
    shoot(*same, "transfer-confirm-same-folder");
    same->reject();

    // A real copy is staged only to obtain a complete record. It is taken by value before the
    // sheet is rejected, so it no longer depends on what the controller keeps, and is then turned
    // into a move.
    ASSERT_NE(stageCopy({"IMG_4005.jpg"}), nullptr);
    PendingTransfer move = *model().transfers().pendingTransfer();
    sheets().sheet()->reject();
    move.id = Uuid::random();
    move.operation = TransferOperation::move;
    // The path exists only as text, since the right side still shows a local folder and is merely
    // given a server's title. That is enough for the sheet's lines, and the move is rejected
    // before anything could use it.
    move.destinationLocation = "/srv/www/example.test/public/assets/images/gallery/2024/summer/mountains/raw";
    right().setRemoteTitle(std::string("Web server"));
    // Setting the record directly also opens the sheet, without going through requestTransfer.
    model().transfers().setPendingTransfer(move);
    auto *moving = qobject_cast<TransferConfirmSheet *>(sheets().sheet());
    ASSERT_NE(moving, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(moving));
    shoot(*moving, "transfer-confirm-move-long-path");
    moving->reject();
}

// Pictures the bar in two states, first with two files marked and then with the parent row
// selected, and last the whole window with the bar in that second state.
TEST_F(TransferConfirmScreenshots, TheFunctionKeyBar)
{
    FunctionKeyBar *bar = app->mainWindow().functionKeyBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    left().marks().replaceMarks({"IMG_4001.jpg", "IMG_4002.jpg"});
    shoot(*bar, "function-key-bar-marks");
    left().selection().selectParentRow();
    shoot(*bar, "function-key-bar-parent-row");
    EXPECT_FALSE(test::saveScreenshot(app->mainWindow(), "mainwindow-with-function-keys").isEmpty());
}

TEST_F(TransferConfirmScreenshots, TheAlertAndAHostKeyQuestionOverTheSheet)
{
    // This sheet stays open to the end of the test, since both the alert and the question have to
    // appear above it.
    ASSERT_NE(stageCopy({"IMG_4001.jpg"}), nullptr);
    model().messages().setMessage(
        AppMessage::operationFailure,
        QStringLiteral("Could not read /home/ada/Photos/IMG_4001.jpg: permission denied."));
    ASSERT_NE(sheets().failureAlert(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheets().failureAlert()));
    ASSERT_TRUE(test::screenDrawn());
    EXPECT_FALSE(saveScreenArea(app->mainWindow(), "failure-alert-over-the-sheet").isEmpty());
    // Dismisses the alert before the question is asked, so the second picture shows the question
    // without it.
    sheets().failureAlert()->button(QMessageBox::Ok)->click();

    // The future stays open until the test answers it below. The panel may appear only after
    // events have run, hence the wait for it.
    QFuture<InteractionAnswer> answer = model().interactions().ask(
        interaction::ConfirmHostKey{"SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8", "ssh-ed25519",
                                    false},
        QStringLiteral("Web server — www.example.test"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().interactionPresenter().panel() != nullptr; }, 5000));
    InteractionPanel *panel = model().interactionPresenter().panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    // The question belongs to the open sheet and not to the main window, which keeps it above the
    // sheet.
    EXPECT_EQ(panel->parentWidget(), sheets().sheet());
    ASSERT_TRUE(test::screenDrawn());
    EXPECT_FALSE(saveScreenArea(app->mainWindow(), "host-key-question-over-the-sheet").isEmpty());
    // The token names the question now being asked. Cancelling settles the future at once, so it
    // is checked without another wait.
    model().interactions().answer(answer::Cancelled{}, model().interactions().token());
    EXPECT_TRUE(answer.isFinished());
}

TEST_F(TransferConfirmScreenshots, ThePreviewWindowOnAPicture)
{
    QImage picture(900, 600, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor(0x35, 0x7a, 0xc9));
    sky.setColorAt(1, QColor(0xf4, 0xc8, 0x7a));
    // A new QImage holds undefined pixels, so the gradient has to cover the full 900 by 600 before
    // the shapes are drawn on it.
    painter.fillRect(picture.rect(), sky);
    painter.setBrush(QColor(0x3b, 0x4a, 0x3f));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygon({{0, 600}, {260, 250}, {420, 420}, {610, 180}, {900, 600}}));
    // The painter has to let go of the image before it is saved.
    painter.end();
    const QString path = QString::fromStdString((home.home() / "Photos" / "mountains.png").string());
    ASSERT_TRUE(picture.save(path));

    // Setting the URL creates the window at once, but its content is loaded afterwards, so the two
    // are checked in different ways.
    model().requests().setQuickLookURL(QUrl::fromLocalFile(path));
    QuickLookWindow *preview = sheets().quickLook();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->content().has_value(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    shoot(*preview, "quick-look-picture");

    const QString notes = QString::fromStdString((home.home() / "Photos" / "notes.txt").string());
    test::writeFile(notes.toStdString(), "Packing list\n- boots\n- rain jacket\n- maps of the valley\n");
    // The second file goes to the window that is already open, which is why the same pointer is
    // used again.
    model().requests().setQuickLookURL(QUrl::fromLocalFile(notes));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->content().has_value(); }));
    shoot(*preview, "quick-look-text");
    preview->close();
    // Closing the window also clears the URL in the requests, so the model does not go on naming a
    // file that is no longer shown.
    EXPECT_EQ(model().requests().quickLookURL(), std::nullopt);
}

TEST_F(TransferConfirmScreenshots, TheQuestionBeforeALargeServerFileIsPreviewed)
{
    // Empty means not answered yet, which differs from an answer of false. The callback writes to
    // it by reference, so it has to outlive the box.
    std::optional<bool> answer;
    QMessageBox *box =
        askToDownloadForPreview(&app->mainWindow(), QStringLiteral("holiday-in-the-mountains.mov"),
                                1'850'000'000, [&](bool download) { answer = download; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    ASSERT_TRUE(test::screenDrawn());
    EXPECT_FALSE(saveScreenArea(app->mainWindow(), "preview-question-large-file").isEmpty());
    // Closing the box without choosing a button counts as declining the download. No file of that
    // size is needed, as the question is given only a name and a byte count.
    box->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

// A file copied from this computer to the test sshd by the bar's "Copy" and the sheet's "Copy".
class CopyThroughTheBar : public test::SftpServerTest {
protected:
    AppHome home;
    test::TestApplication application;
};

TEST_F(CopyThroughTheBar, PutsTheFileOnTheServerWhole)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    IconTheme::install();
    // The fixed seed gives the same 300,000 bytes on every run. The cast keeps the low eight bits
    // of each number, so all byte values can occur, zero and line endings included.
    std::string bytes(300'000, '\0');
    std::mt19937 random(55);
    for (char &byte : bytes)
        byte = static_cast<char>(random());
    const auto local = home.home() / "outgoing" / "payload.bin";
    test::writeFile(local, bytes);

    CorvaneApp app(CorvaneApp::Tray::missing);
    AppModel &model = app.model();
    // Has to be in place before the connection is opened, because connecting can ask about the
    // host key. Other questions are cancelled, so an unexpected one ends instead of waiting for a
    // user.
    test::AnsweringBot bot(model.interactions());
    bot.rule = [](const InteractionRequest &request) -> InteractionAnswer {
        if (std::holds_alternative<interaction::ConfirmHostKey>(request))
            return answer::AcceptHostKeyOnce{};
        return answer::Cancelled{};
    };
    app.mainWindow().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.mainWindow()));

    ConnectionProfile profile = test::serverProfile(
        "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
    profile.authMethod = AuthMethod::privateKey;
    profile.privateKeyPath = server.key;
    // The service is obtained first and then attached to the right side at the test folder. The
    // title set afterwards is what the sheet's destination line shows.
    const auto service = test::awaited(model.connections().service(profile));
    ASSERT_NE(service, nullptr);
    PaneModel &remote = model.sides().right().currentTab();
    const QFuture<void> attached = remote.navigation().attachService(service, folder->path(), profile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return attached.isFinished(); }, 30000));
    remote.setRemoteTitle(profile.name);

    PaneModel &pane = model.sides().left().currentTab();
    const QFuture<void> listed = pane.navigation().navigate(local.parent_path().string());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 10000));
    model.sides().setFocusedPaneIsLeft(true);
    // Nothing is marked here: the focused entry alone is what the copy takes. It can be focused
    // only once the listing has finished.
    pane.selection().focusEntry("payload.bin");

    FunctionKeyBar *bar = app.mainWindow().functionKeyBar();
    // A disabled button ignores mouse clicks, so this check makes that cause plain instead of
    // leaving only a missing sheet.
    ASSERT_TRUE(bar->button(FunctionKeyBar::Key::copy)->isEnabled());
    QTest::mouseClick(bar->button(FunctionKeyBar::Key::copy), Qt::LeftButton);
    auto *sheet = qobject_cast<TransferConfirmSheet *>(app.mainWindow().sheets()->sheet());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->toText(),
              QStringLiteral("Test server — %1").arg(QString::fromStdString(folder->path())));
    test::settleForPicture();
    EXPECT_FALSE(test::saveScreenshot(*sheet, "transfer-confirm-to-server").isEmpty());
    // The first click merely staged the copy; this one starts it. The pending record is gone by
    // the time the click returns, while the transfer itself runs on in the queue.
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(model.transfers().pendingTransfer(), std::nullopt);

    // The server's folder can also be read as a local path, so the result is checked on disk
    // without going back through the connection.
    const std::string arrived = *folder / "payload.bin";
    ASSERT_TRUE(test::queueSettled(model.queue()));
    EXPECT_EQ(model.queue().rows().front().state, TransferState::completed);
    EXPECT_EQ(test::sha256(arrived), test::sha256(local));
    // A SHA-256 digest is 64 hexadecimal digits. Without this check, two empty results from
    // unreadable files would count as equal.
    EXPECT_EQ(test::sha256(arrived).size(), 64u);
}

} // namespace
} // namespace corvane
