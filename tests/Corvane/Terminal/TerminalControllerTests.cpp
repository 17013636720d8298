// SSH terminals opened through the terminal controller, each in a window of its own, against the test sshd
// with a bot in the user's seat; the refusals without any server. The connection model runs over its real
// stores in a temporary folder.

#include "Corvane/Terminal/TerminalController.h"
#include "Corvane/Terminal/TerminalModel.h"
#include "Corvane/Terminal/TerminalView.h"
#include "Corvane/Terminal/TerminalWindow.h"
#include "Corvane/Terminal/TerminalWindows.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Terminal/TerminalTestSupport.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <span>

namespace corvane {
namespace {

using Status = TerminalModel::Status;

// Hands the inherited model_ to a controller, which base-before-member order builds after it and
// destroys before it. An open() that succeeds adds a session and puts its id in toShow(); one that
// is refused emits said and leaves both alone. The controller makes no windows: a test that wants
// them creates a TerminalWindows over terminals_ and passes it ids.
class TerminalControllerTest : public test::ConnectionModelTest {
protected:
    TerminalController terminals_{model_};
};

// One refused call: `given` decides what open() receives, and `failure` must match the text of
// said exactly.
struct Refusal {
    const char *name;
    std::optional<TransferProtocol> given; // the profile passed, if any (none: a pane on this computer)
    QString failure;
};

class TerminalRefusalTest : public TerminalControllerTest, public testing::WithParamInterface<Refusal> {};

TEST_P(TerminalRefusalTest, SaysWhyAndOpensNothing)
{
    std::optional<ConnectionProfile> profile;
    if (GetParam().given) {
        // Starts from a profile made for terminal tests and changes the protocol alone, so a
        // refusal can come from nothing else in it.
        profile = test::terminalProfile("Files");
        profile->endpoint.transferProtocol = *GetParam().given;
    }
    QSignalSpy changes(&terminals_, &TerminalController::changed);
    QSignalSpy said(&terminals_, &TerminalController::said);

    terminals_.open(profile);

    // Read straight after the call with no event loop in between, so open() has to emit the
    // refusal before it returns. The assertion also guards the said[0] lookups below.
    ASSERT_EQ(said.count(), 1);
    EXPECT_EQ(said[0][0].value<AppMessage>(), AppMessage::operationFailure);
    EXPECT_EQ(said[0][1].toString(), GetParam().failure);
    EXPECT_TRUE(terminals_.sessions().empty());
    EXPECT_EQ(terminals_.toShow(), std::nullopt);
    // A refusal alters neither the sessions nor toShow(), so observers of changed must not be
    // woken for it.
    EXPECT_EQ(changes.count(), 0);
}

// The four cases share two texts: no profile at all gives this one, and a profile of any of the
// three FTP kinds gives notSSH.
const QString noServer = QStringLiteral(
    "A terminal opens on a server. Connect to one in this pane first, or choose it in the sidebar.");
const QString notSSH = QStringLiteral("Only an SFTP or SCP server has a terminal.");

INSTANTIATE_TEST_SUITE_P(Cases, TerminalRefusalTest,
                         testing::Values(Refusal{"NoServer", std::nullopt, noServer},
                                         Refusal{"Ftp", TransferProtocol::ftp, notSSH},
                                         Refusal{"ExplicitFtps", TransferProtocol::ftpsExplicit, notSSH},
                                         Refusal{"ImplicitFtps", TransferProtocol::ftpsImplicit, notSSH}),
                         [](const testing::TestParamInfo<Refusal> &info) {
                             // GoogleTest builds the test's name from this, so the names must be
                             // unique and free of spaces and punctuation.
                             return std::string(info.param.name);
                         });

// The same against the test sshd, signing in by password.
class TerminalControllerServerTest : public TerminalControllerTest {
protected:
    // profile_ is filled after the account check, so it stays empty when that check skips or
    // fails; the tests return early in those two cases before they dereference it.
    void SetUp() override
    {
        CORVANE_REQUIRE_SSH_ACCOUNT(account);
        profile_ = test::serverProfile("Test server", account.endpoint, account.user);
        // The bot reads its rule when a sign-in asks something, so a test that needs a refused
        // password replaces the rule before it opens a terminal.
        bot_.rule = test::acceptAndType(account.password);
    }

    // Opens a terminal and returns its id.
    Uuid open(const ConnectionProfile &profile)
    {
        // Comparing with the count before the call lets a test use this with other sessions
        // already open.
        const std::size_t before = terminals_.sessions().size();
        terminals_.open(profile);
        EXPECT_EQ(terminals_.sessions().size(), before + 1);
        EXPECT_TRUE(terminals_.toShow().has_value());
        // A function that returns a value cannot use ASSERT, so a missing id has to become
        // something. A random one matches no session: reaches() then returns false instead of the
        // test reading an empty optional.
        return terminals_.toShow().value_or(Uuid::random());
    }

    bool reaches(const Uuid &id, Status::Kind kind)
    {
        // Runs the event loop while it polls, which is what lets the sign-in and the bot proceed.
        // The session is looked up afresh on each poll because it may be removed meanwhile. A
        // session that closes while the caller waits for `open` is not noticed early: the full
        // minute passes before this returns false.
        return QTest::qWaitFor(
            [&] {
                const TerminalModel *terminal = terminals_.session(id);
                return terminal && terminal->status().kind == kind;
            },
            60000);
    }

    std::optional<ConnectionProfile> profile_;
};

TEST_F(TerminalControllerServerTest, EveryCallOpensItsOwnSessionWindowAndShell)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    TerminalWindows windows(terminals_);
    QObject::connect(&terminals_, &TerminalController::changed, &windows,
                     [&](TerminalController::Field field) {
                         // Runs inside the controller's signal, so the window exists by the time
                         // open() returns. toShow is reset so that the same id is not shown twice;
                         // should the reset emit changed again, toShow() is empty by then and the
                         // nested call does nothing.
                         if (field == TerminalController::Field::toShow && terminals_.toShow()) {
                             windows.show(*terminals_.toShow());
                             terminals_.setToShow(std::nullopt);
                         }
                     });

    terminals_.open(*profile_);
    ASSERT_EQ(terminals_.sessions().size(), 1U);
    const Uuid first = terminals_.sessions().begin()->first;
    // Nothing has waited since open() returned, so the session is still connecting. The window
    // found on the next line was therefore made during the call, not when the shell arrived.
    EXPECT_EQ(terminals_.session(first)->status().kind, Status::Kind::connecting);
    ASSERT_NE(windows.window(first), nullptr) << "the window opens at once, before the shell";
    EXPECT_TRUE(windows.window(first)->isVisible());
    EXPECT_EQ(windows.window(first)->size(), TerminalWindows::defaultSize);
    ASSERT_TRUE(reaches(first, Status::Kind::open));
    EXPECT_EQ(windows.window(first)->windowTitle(), "Test server");

    terminals_.open(*profile_);
    ASSERT_EQ(terminals_.sessions().size(), 2U);
    // The ids are random, so the order of the entries says nothing about which was opened first.
    // If `first` is the entry at position 1, the new one is at position 0; otherwise the new one
    // is at position 1.
    const Uuid second = std::next(terminals_.sessions().begin())->first == first
                            ? terminals_.sessions().begin()->first
                            : std::next(terminals_.sessions().begin())->first;
    EXPECT_NE(second, first);
    ASSERT_TRUE(reaches(second, Status::Kind::open));
    EXPECT_NE(windows.window(second), windows.window(first));
    EXPECT_EQ(windows.count(), 2U);

    // Closing one window forgets its session only.
    QSignalSpy changes(&terminals_, &TerminalController::changed);
    ASSERT_TRUE(windows.window(first)->close());
    // The window may go after close() has returned, so its disappearance is awaited. The session
    // must be gone by then too, as the next line checks without a further wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.window(first) == nullptr; }, 5000));
    EXPECT_EQ(terminals_.session(first), nullptr);
    ASSERT_NE(terminals_.session(second), nullptr);
    EXPECT_EQ(terminals_.session(second)->status().kind, Status::Kind::open);
    EXPECT_NE(windows.window(second), nullptr);
    // The spy was made after both terminals opened, so it counts the closing alone. One change of
    // `sessions` is expected and none of toShow, which the handler above had already emptied.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].value<TerminalController::Field>(), TerminalController::Field::sessions);

    // A window for an id without a session says so and opens nothing.
    const Uuid unknown = Uuid::random();
    windows.show(unknown);
    QWidget *closed = windows.window(unknown);
    ASSERT_NE(closed, nullptr);
    ASSERT_NE(closed->findChild<QLabel *>(), nullptr);
    EXPECT_EQ(closed->findChild<QLabel *>()->text(), "This terminal has been closed.");
    EXPECT_EQ(closed->windowTitle(), "Terminal");
    // A live terminal's window holds a TerminalWindow; its absence shows that this one has the
    // label and no terminal behind it.
    EXPECT_EQ(closed->findChild<TerminalWindow *>(), nullptr);
    EXPECT_EQ(terminals_.sessions().size(), 1U);
    closed->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.window(unknown) == nullptr; }, 5000));
    // Closing a window normally removes its session. Here the id belongs to none, so the second
    // terminal's session has to survive.
    EXPECT_EQ(terminals_.sessions().size(), 1U) << "closing it forgets nothing";
}

TEST_F(TerminalControllerServerTest, ASessionRunsOnTheServerItWasOpenedFor)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    const Uuid id = open(*profile_);
    // open() returns a random id when it fails, so the lookup is checked before it is
    // dereferenced.
    ASSERT_NE(terminals_.session(id), nullptr);
    EXPECT_EQ(terminals_.session(id)->profile().id(), profile_->id());
    ASSERT_TRUE(reaches(id, Status::Kind::open));
}

// A pane's folder on the server, with a quote, double quotes, a dollar sign and spaces in its name: where the
// shell is when commands are allowed, and where it is not when they are not.
class TerminalInPaneFolderTest : public TerminalControllerServerTest,
                                 public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        // A skip or fatal failure inside the base SetUp returns from that call alone, so it has to
        // be asked about here before any folder is made.
        TerminalControllerServerTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Both sshd run on this host: a folder of this computer that the server's account can enter.
        base_ = "/tmp/corvane-terminal-XXXXXX";
        // mkdtemp writes the real name over the six X characters in base_'s own buffer, so folder_
        // must be built after this call.
        ASSERT_NE(::mkdtemp(base_.data()), nullptr);
        folder_ = base_ + "/it's a \"folder\" $HOME";
        std::filesystem::create_directories(folder_);
        // mkdtemp creates its folder for the owner alone (0700). The server's account needs to
        // pass through base_ to reach folder_, so both are opened to it.
        for (const std::string &made : {base_, folder_})
            std::filesystem::permissions(made, std::filesystem::perms(0755));
    }
    void TearDown() override
    {
        if (!base_.empty() && base_.find('X') == std::string::npos)
            std::filesystem::remove_all(base_);
    }

    std::string base_;
    std::string folder_;
};

TEST_P(TerminalInPaneFolderTest, TheShellStartsInThePanesFolderOnlyWhenCommandsAreAllowed)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    const bool allowed = GetParam();
    // The folder is passed to open() in both runs; this flag is the one thing that differs between
    // them.
    profile_->allowsRemoteCommands = allowed;
    terminals_.open(*profile_, folder_);
    ASSERT_TRUE(terminals_.toShow().has_value());
    const Uuid id = *terminals_.toShow();
    ASSERT_TRUE(reaches(id, Status::Kind::open));
    TerminalModel &terminal = *terminals_.session(id);
    const std::string marker = "corvane-pwd-done";
    // The carriage return is what the Return key sends. The marker is printed after pwd has
    // finished, so once it arrives the folder's line is either there or will not come, which makes
    // the check for its absence meaningful.
    const std::string asked = "pwd; echo " + marker + "\r";
    // No view is attached in this test, so whatever the shell prints collects in early(), where
    // the checks below read it.
    terminal.send(std::span(reinterpret_cast<const std::uint8_t *>(asked.data()), asked.size()));
    // The marker's own line, not the echo of the command that prints it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return terminal.early().contains(QByteArray::fromStdString("\n" + marker)); }, 60000))
        << terminal.early().toStdString();
    // A terminal turns a newline in output into "\r\n". With that ending the search needs a line
    // that stops right after the path, not the path followed by other text.
    const QByteArray printed = QByteArray::fromStdString(folder_ + "\r\n");
    EXPECT_EQ(terminal.early().contains(printed), allowed) << terminal.early().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Commands, TerminalInPaneFolderTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Allowed" : "NotAllowed");
                         });

TEST_F(TerminalControllerServerTest, AFailedSignInEndsClosedWithTheConnectionModelsMessage)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    // Replaces the rule that SetUp installed, before the sign-in starts.
    bot_.rule = test::acceptAndType("not the password");
    QSignalSpy said(&terminals_, &TerminalController::said);
    const Uuid id = open(*profile_);
    ASSERT_TRUE(reaches(id, Status::Kind::closed));
    // Without this check an empty message would make the comparison below accept a session that
    // closed without a reason.
    ASSERT_TRUE(model_.message().has_value());
    EXPECT_EQ(terminals_.session(id)->status(), Status::closed(model_.message()));
    EXPECT_EQ(said.count(), 0) << "no alert: the window says it";
}

// The person types "exit": the window says the session ended and how to close it, keeps the last output,
// and closes on Return, which forgets the session; Escape closes it too. Other keys leave it open.
class TerminalExitTest : public TerminalControllerServerTest, public testing::WithParamInterface<Qt::Key> {};

TEST_P(TerminalExitTest, AfterExitTheWindowSaysSoAndClosesOnItsKey)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    profile_->allowsRemoteCommands = true;
    TerminalWindows windows(terminals_);
    const Uuid id = open(*profile_);
    windows.show(id);
    ASSERT_TRUE(reaches(id, Status::Kind::open));
    auto *content = windows.window(id)->findChild<TerminalWindow *>();
    ASSERT_NE(content, nullptr);
    TerminalView &view = *content->view();
    // Waits for the prompt, so the keys are typed to a shell that is ready to read them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownText(view).contains(QStringLiteral("$")); }, 20000));
    QTest::keyClicks(&view, QStringLiteral("echo last words; exit"));
    QTest::keyClick(&view, Qt::Key_Return);

    ASSERT_TRUE(reaches(id, Status::Kind::closed));
    EXPECT_TRUE(content->banner()->isVisible());
    EXPECT_EQ(content->bannerText(), "The session ended.");
    const QList<QLabel *> lines = content->banner()->findChildren<QLabel *>();
    // findChildren also returns hidden labels, so the text counts only when its label is visible.
    EXPECT_TRUE(std::ranges::any_of(lines, [](const QLabel *line) {
        return line->isVisible() && line->text() == "Press Return or Escape to close this window.";
    }));
    // The typed command contains "echo last words", where a space comes before "last". The newline
    // in the search therefore matches the printed line and not the echoed command.
    EXPECT_TRUE(test::shownText(view).contains(QStringLiteral("\nlast words"))) << "the last output stays";

    QTest::keyClick(&view, Qt::Key_A);
    QTest::keyClick(&view, Qt::Key_PageUp, Qt::ShiftModifier);
    // Lets work queued by the two keys run first; a close that was merely posted would otherwise
    // go unnoticed by the next check.
    ASSERT_TRUE(test::postedWorkDelivered());
    ASSERT_NE(windows.window(id), nullptr) << "only its keys close it";

    // The same key press on an open session would go to the shell; it closes the window here
    // because the session has ended.
    QTest::keyClick(&view, GetParam());
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.window(id) == nullptr; }, 5000));
    EXPECT_EQ(terminals_.session(id), nullptr) << "the session is forgotten with its window";
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalExitTest, testing::Values(Qt::Key_Return, Qt::Key_Escape),
                         [](const testing::TestParamInfo<Qt::Key> &info) {
                             return std::string(info.param == Qt::Key_Return ? "Return" : "Escape");
                         });

TEST_F(TerminalControllerServerTest, ASessionLeavingTheMapTurnsItsWindowIntoTheClosedText)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    TerminalWindows windows(terminals_);
    const Uuid id = open(*profile_);
    windows.show(id);
    ASSERT_NE(windows.window(id)->findChild<TerminalWindow *>(), nullptr);
    terminals_.remove(id);
    // Checked with no wait after remove(), so the window has to swap its content during that call.
    // The window itself stays, now with a label in place of the terminal.
    EXPECT_EQ(windows.window(id)->findChild<TerminalWindow *>(), nullptr);
    ASSERT_NE(windows.window(id)->findChild<QLabel *>(), nullptr);
    EXPECT_EQ(windows.window(id)->findChild<QLabel *>()->text(), "This terminal has been closed.");
}

} // namespace
} // namespace corvane
