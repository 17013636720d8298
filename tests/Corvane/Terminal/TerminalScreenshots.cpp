// The terminal window on a real X server, signed in to the test servers' sshd: colourful listings, a
// window at its smallest, a session that ended and one whose sign-in failed.

#include "Corvane/Terminal/TerminalController.h"
#include "Corvane/Terminal/TerminalModel.h"
#include "Corvane/Terminal/TerminalShellOpener.h"
#include "Corvane/Terminal/TerminalView.h"
#include "Corvane/Terminal/TerminalWindow.h"
#include "Corvane/Terminal/TerminalWindows.h"
#include "Corvane/Widgets/IconTheme.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Terminal/TerminalTestSupport.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"
#include "tests/support/Screenshot.h"

namespace corvane {
namespace {

using test::shownText;

// Drives one model and one window directly, without the controller. SetUp joins the two before the
// session starts, and open() shows the window before it asks for a shell, so the window is already
// on screen when a sign-in succeeds or fails.
class TerminalScreenshot : public test::ConnectionModelTest {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_SSH_ACCOUNT(account);
        IconTheme::install();
        profile_ = test::serverProfile("Test server", account.endpoint, account.user);
        bot_.rule = test::acceptAndType(account.password);
        password_ = account.password;
        terminal_ = std::make_unique<TerminalModel>(*profile_);
        window_ = std::make_unique<TerminalWindow>(*terminal_);
    }

    void open(QSize size)
    {
        window_->resize(size);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        settled_ = terminal_->start(connectionShellOpener(model_, *profile_));
        // The future finishes after a refused sign-in too, so a caller that needs a shell has to
        // check for one itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled_.isFinished(); }, 60000));
    }

    void type(const QString &line)
    {
        QTest::keyClicks(window_->view(), line);
        QTest::keyClick(window_->view(), Qt::Key_Return);
    }

    bool shows(const QString &text)
    {
        // Matches text anywhere on the screen, including the echo of a typed command. Callers
        // therefore wait for text that their own command line does not contain.
        return QTest::qWaitFor([&] { return shownText(*window_->view()).contains(text); }, 20000);
    }

    void photograph(const char *name)
    {
        test::settleForPicture();
        // An empty result means that no picture was saved.
        EXPECT_FALSE(test::saveScreenshot(*window_, QString::fromUtf8(name)).isEmpty());
    }

    std::optional<ConnectionProfile> profile_;
    std::string password_;
    std::unique_ptr<TerminalModel> terminal_;
    // Refers to *terminal_, so it is declared after it and destroyed first.
    std::unique_ptr<TerminalWindow> window_;
    QFuture<void> settled_;
};

TEST_F(TerminalScreenshot, ColourfulListingsAndWideCharacters)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    open({900, 560});
    // A failed assertion inside open() returns from that function alone; this stops the test as
    // well.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(shows(QStringLiteral("$")));
    // The -p and -sf options let the command succeed again over files left by an earlier run.
    type(QStringLiteral(
        "mkdir -p shots && cd shots && touch plain.txt run.sh && chmod +x run.sh && mkdir -p folder "
        "&& ln -sf plain.txt link"));
    type(QStringLiteral(R"(clear; ls -la --color=always; printf '\033[1mbold\033[0m \033[4munder\033[0m )"
                        R"(\033[7mreverse\033[0m \033[38;5;208m208\033[0m \033[38;2;90;160;255mtrue\033[0m )"
                        R"(\346\227\245\346\234\254\350\252\236 caf\303\251\n')"));
    // The command spells the last letter as the octal bytes \303\251, so "café" appears on screen
    // once printf has run, not when the line is typed.
    ASSERT_TRUE(shows(QStringLiteral("caf\u00e9")));
    photograph("terminal-ls-colour");

    type(QStringLiteral("clear; top -b -n1 | head -n 25"));
    ASSERT_TRUE(shows(QStringLiteral("PID")));
    photograph("terminal-top");

    window_->resize(window_->minimumSize());
    type(QStringLiteral("clear; ls -la --color=always /etc | head -n 4"));
    // The result is kept and asserted after the picture, so a listing that never came still leaves
    // an image to look at.
    const bool listed = shows(QStringLiteral("total"));
    photograph("terminal-narrow");
    ASSERT_TRUE(listed);

    // Leaves the folder before deleting it, since the shell has been working inside it.
    type(QStringLiteral("cd; rm -rf shots; exit"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal_->status().isClosed(); }, 20000));
    photograph("terminal-session-ended");
}

TEST_F(TerminalScreenshot, SignInFailed)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    bot_.rule = test::acceptAndType("not the password");
    open({900, 560});
    ASSERT_FALSE(HasFatalFailure());
    // open() succeeds even though nobody was signed in, so the closed status is what confirms the
    // failure before the picture is taken.
    ASSERT_TRUE(terminal_->status().isClosed());
    photograph("terminal-sign-in-failed");
}

class TerminalWindowsScreenshot : public test::ConnectionModelTest {};

TEST_F(TerminalWindowsScreenshot, AWindowWithoutItsSession)
{
    IconTheme::install();
    TerminalController terminals(model_);
    TerminalWindows windows(terminals);
    // No session has this id, so the window shows its closed text and no server is needed.
    const Uuid unknown = Uuid::random();
    windows.show(unknown);
    QWidget *window = windows.window(unknown);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    test::settleForPicture();
    EXPECT_FALSE(test::saveScreenshot(*window, QStringLiteral("terminal-closed-window")).isEmpty());
}

} // namespace
} // namespace corvane
