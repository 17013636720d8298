// The terminal window against the test servers' sshd, as a user meets it: sign in through the connection
// model, type, resize, see colours and wide characters, paste, end the session, and close while connecting.

#include "Corvane/Terminal/TerminalModel.h"
#include "Corvane/Terminal/TerminalShellOpener.h"
#include "Corvane/Terminal/TerminalView.h"
#include "Corvane/Terminal/TerminalWindow.h"

#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/Terminal/TerminalTestSupport.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>

#include <future>

namespace corvane {
namespace {

using test::acceptAndType;
using test::shownText;

// Puts a terminal window in front of a real shell channel: SetUp builds the profile, the model and
// the window, and a test then starts the session with an opener that signs in through the
// connection model. Keys sent to the view travel through the terminal model to the server, and
// what comes back is read off the screen. Nothing arrives at once, so each stage is awaited with a
// time limit while the event loop turns. The bot answers the sign-in questions and has to be set
// up before the session starts.
class TerminalServerTest : public test::ConnectionModelTest {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_SSH_ACCOUNT(account);
        account_ = account;
        profile_ = test::serverProfile("Test server", account.endpoint, account.user);
        bot_.rule = acceptAndType(account.password);
        terminal_ = std::make_unique<TerminalModel>(*profile_);
        window_ = std::make_unique<TerminalWindow>(*terminal_);
        window_->resize(900, 560);
        window_->show();
    }

    TerminalView &view() { return *window_->view(); }

    void type(const QString &line)
    {
        QTest::keyClicks(&view(), line);
        QTest::keyClick(&view(), Qt::Key_Return);
    }

    // Waits until the screen shows `text`.
    ::testing::AssertionResult shows(const QString &text, int milliseconds = 20000)
    {
        if (QTest::qWaitFor([&] { return shownText(view()).contains(text); }, milliseconds))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the screen never showed \"" << text.toStdString() << "\":\n"
                                             << shownText(view()).toStdString();
    }

    // A failed assertion here returns from this helper alone, so callers check HasFatalFailure
    // before they type anything. The future finishes on a failed sign-in as well, which is why the
    // status is checked separately.
    void openAndWaitForPrompt()
    {
        settled_ = terminal_->start(connectionShellOpener(model_, *profile_));
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled_.isFinished(); }, 60000));
        ASSERT_EQ(terminal_->status().kind, TerminalModel::Status::Kind::open)
            << terminal_->status().message.value_or(QString()).toStdString();
        // The account's shell needs a dollar sign in its prompt; typing starts only once one is on
        // the screen.
        ASSERT_TRUE(shows(QStringLiteral("$")));
    }

    std::optional<test::SSHAccount> account_;
    std::optional<ConnectionProfile> profile_;
    std::unique_ptr<TerminalModel> terminal_;
    // Built on the model above and declared after it, so it is destroyed first.
    std::unique_ptr<TerminalWindow> window_;
    QFuture<void> settled_;
};

TEST_F(TerminalServerTest, TypedCommandsRunAtTheWindowsSizeAndFollowItsChanges)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    openAndWaitForPrompt();
    ASSERT_FALSE(HasFatalFailure());

    type(QStringLiteral("stty size"));
    // stty prints rows before columns, so a view of 24 rows and 80 columns has to show "24 80".
    EXPECT_TRUE(shows(QStringLiteral("%1 %2").arg(view().rows()).arg(view().columns())));

    window_->resize(640, 360);
    // Read after the resize, so the expected text holds the new size. The command clears the
    // screen first, which takes the earlier answer away.
    const QString smaller = QStringLiteral("%1 %2").arg(view().rows()).arg(view().columns());
    type(QStringLiteral("clear; stty size"));
    EXPECT_TRUE(shows(smaller)) << "the server sees the new size";

    // The raw string leaves the escapes for printf on the server to turn into bytes. The echoed
    // command shows them as typed, so only the program's output can match the text awaited below.
    type(QStringLiteral(R"(clear; printf '\033[32mgreen\033[0m \346\227\245\346\234\254 done\n')"));
    ASSERT_TRUE(shows(QStringLiteral("green \u65e5\u672c done")));
    const TerminalScreen &screen = view().screen();
    for (std::int64_t line = screen.screenTop(); line < screen.endLine(); ++line) {
        if (!screen.lineText(line).startsWith(QStringLiteral("green")))
            continue;
        const TerminalScreen::Line cells = screen.line(line);
        EXPECT_EQ(screen.colour(cells[0].foreground), QColor(37, 188, 36));
        // "green" fills cells 0 to 4 and the space cell 5, so the first wide character starts in
        // cell 6 and cell 7 is its empty second half.
        EXPECT_EQ(cells[6].width, 2);
        EXPECT_EQ(cells[7].width, 0);
    }

    type(QStringLiteral("exit"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal_->status().isClosed(); }, 20000));
    EXPECT_EQ(terminal_->status(), TerminalModel::Status::closed());
    EXPECT_TRUE(window_->banner()->isVisible());
    EXPECT_EQ(window_->bannerText(), "The session ended.");
}

TEST_F(TerminalServerTest, AMultiLinePasteAsksAndArrivesBracketedWhenTheProgramAsks)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    openAndWaitForPrompt();
    ASSERT_FALSE(HasFatalFailure());

    // cat -v shows the markers as text; the mode is turned on by the program on the server.
    type(QStringLiteral(R"(printf '\033[?2004h'; cat -v)"));
    // The paste must wait until the model has seen the mode switch, or it would go out without the
    // markers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal_->bracketedPaste(); }, 20000));
    QApplication::clipboard()->setText(QStringLiteral("echo one\necho two"));
    QTest::keyClick(&view(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(window_->pasteQuestion(), nullptr);
    EXPECT_EQ(window_->pasteQuestion()->text(), "Paste 2 lines into the terminal?");
    window_->pasteQuestion()->defaultButton()->click();
    // The pasted text has no final line end, and the server's terminal would hold an unfinished
    // line back from cat.
    QTest::keyClick(&view(), Qt::Key_Return);
    EXPECT_TRUE(shows(QStringLiteral("^[[200~echo one")));
    EXPECT_TRUE(shows(QStringLiteral("echo two^[[201~")));
    QTest::keyClick(&view(), Qt::Key_C, Qt::ControlModifier);
}

TEST_F(TerminalServerTest, ASignInThatFailsEndsClosedWithTheConnectionModelsMessage)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    bot_.rule = acceptAndType("not the password");
    // Started directly because openAndWaitForPrompt insists on an open session.
    settled_ = terminal_->start(connectionShellOpener(model_, *profile_));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled_.isFinished(); }, 60000));
    ASSERT_TRUE(terminal_->status().isClosed());
    ASSERT_TRUE(model_.message().has_value());
    EXPECT_EQ(terminal_->status().message, model_.message());
    EXPECT_EQ(window_->bannerText(), *model_.message());
    EXPECT_TRUE(shownText(view()).isEmpty());
}

TEST_F(TerminalServerTest, ClosingWhileConnectingLeavesNoOpenChannel)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    // With the bot silent, the first question stays pending and holds the connection half made.
    bot_.answers = false;
    std::shared_ptr<InteractiveShell> arrived;
    const TerminalModel::ShellOpener opener = connectionShellOpener(model_, *profile_);
    // Wraps the real opener to keep a reference to the shell, since a model that has been closed
    // gives no other way to reach it.
    settled_ = terminal_->start([&](int columns, int rows) {
        return opener(columns, rows).then([&](TerminalModel::Opened opened) {
            arrived = opened.shell;
            return opened;
        });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return center_.pending().has_value(); }, 20000));
    // Only the window goes; the model stays alive to receive the shell that is still on its way.
    window_.reset();
    EXPECT_EQ(terminal_->status(), TerminalModel::Status::closed());

    bot_.answers = true; // answers the questions still to come
    // The bot left this question unanswered, so the test accepts the host key itself to let the
    // sign-in go on.
    center_.answer(answer::AcceptHostKeyOnce{}, center_.token());
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled_.isFinished(); }, 60000));
    ASSERT_TRUE(arrived) << "the shell did open";
    EXPECT_FALSE(terminal_->hasShell());

    // The channel ends: its output is over at once.
    std::stop_source patience;
    // nextOutput blocks, so it is drained on another thread. It returns nothing both at the end of
    // output and on a stop request; the stop source tells the two apart.
    auto ended = std::async(std::launch::async, [&] {
        while (arrived->nextOutput(patience.get_token())) {
        }
        return !patience.stop_requested();
    });
    // Without this stop, a channel that stayed open would block the reader, and get() with it, for
    // good.
    if (ended.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        patience.request_stop();
    EXPECT_TRUE(ended.get()) << "the shell's output never ended";
}

} // namespace
} // namespace corvane
