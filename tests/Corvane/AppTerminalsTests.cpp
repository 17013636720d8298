// SSH terminals opened through the application model, each in a window of its own, against the test sshd
// with a bot in the user's seat; the refusals without any server. Each test runs the application in a
// private home with its own database.

#include "AppTestSupport.h"
#include "Corvane/AppModel.h"
#include "Corvane/ConnectionModel.h"
#include "Corvane/InteractionCenter.h"
#include "Corvane/Terminal/TerminalModel.h"
#include "Corvane/Terminal/TerminalWindow.h"
#include "Corvane/TerminalWindows.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/ConnectionTestSupport.h"
#include "tests/Corvane/Terminal/TerminalTestSupport.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"

#include <QLabel>
#include <QSignalSpy>

namespace corvane {
namespace {

using Status = TerminalModel::Status;

// The order of the members matters: the model opens its database when it is built, so the home
// comes first, and the bot is built on the model's interactions, so it comes after the model and
// is destroyed before it.
class AppTerminalsTest : public testing::Test {
protected:
    test::AppHome home_;
    test::TestApplication application_;
    std::unique_ptr<AppModel> model_ = std::make_unique<AppModel>();
    test::AnsweringBot bot_{model_->interactions()};
};

// One call of openTerminal that must be refused. With both protocols empty, no profile is passed
// and the focused pane is left as a new model has it.
struct Refusal {
    const char *name;
    std::optional<TransferProtocol> given;       // the profile passed, if any
    std::optional<TransferProtocol> focusedPane; // the focused pane's server, if any
    QString failure;
};

class AppTerminalRefusalTest : public AppTerminalsTest, public testing::WithParamInterface<Refusal> {};

TEST_P(AppTerminalRefusalTest, SaysWhyAndOpensNothing)
{
    // Changes nothing but the protocol of a profile made for terminals, so the protocol is the
    // only ground for a refusal.
    const auto profileOver = [](TransferProtocol protocol) {
        ConnectionProfile profile = test::terminalProfile("Files");
        profile.endpoint.transferProtocol = protocol;
        return profile;
    };
    if (GetParam().focusedPane)
        model_->focusedPane().setProfile(profileOver(*GetParam().focusedPane));
    // Made after the pane is set up, so it records only what openTerminal announces.
    QSignalSpy changes(model_.get(), &AppModel::changed);

    model_->openTerminal(GetParam().given ? std::optional(profileOver(*GetParam().given)) : std::nullopt);

    EXPECT_EQ(model_->operationFailure(), GetParam().failure);
    EXPECT_TRUE(model_->terminals().empty());
    EXPECT_EQ(model_->terminalToShow(), std::nullopt);
    // Announcing the failure is expected. A change of terminals would mean that a session had been
    // added, if only for a moment.
    for (const QList<QVariant> &change : changes)
        EXPECT_NE(change[0].value<AppModel::Field>(), AppModel::Field::terminals);
}

const QString noServer = QStringLiteral(
    "A terminal opens on a server. Connect to one in this pane first, or choose it in the sidebar.");
const QString notSSH = QStringLiteral("Only an SFTP or SCP server has a terminal.");

// The explicit FTPS case also puts an SFTP server in the focused pane: the given profile decides,
// and a refusal must not fall back to the pane, where a terminal could open.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppTerminalRefusalTest,
    testing::Values(Refusal{"FocusedPaneOnThisComputer", std::nullopt, std::nullopt, noServer},
                    Refusal{"GivenFtp", TransferProtocol::ftp, std::nullopt, notSSH},
                    Refusal{"GivenExplicitFtps", TransferProtocol::ftpsExplicit, TransferProtocol::sftp,
                            notSSH},
                    Refusal{"GivenImplicitFtps", TransferProtocol::ftpsImplicit, std::nullopt, notSSH},
                    Refusal{"FocusedPaneOnFtp", std::nullopt, TransferProtocol::ftp, notSSH}),
    [](const testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

// The same against the test sshd, signing in by password.
class AppTerminalServerTest : public AppTerminalsTest {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_SSH_ACCOUNT(account);
        profile_ = test::serverProfile("Test server", account.endpoint, account.user);
        bot_.rule = test::acceptAndType(account.password);
    }

    // Opens a terminal and returns its id.
    Uuid open(const ConnectionProfile &profile)
    {
        // Relies on nobody clearing terminalToShow. The test whose handler clears it calls
        // openTerminal itself and takes the ids from the map.
        const std::size_t before = model_->terminals().size();
        model_->openTerminal(profile);
        EXPECT_EQ(model_->terminals().size(), before + 1);
        EXPECT_TRUE(model_->terminalToShow().has_value());
        // An ASSERT cannot be used in a function that returns a value. If no id was set, a random
        // one is returned, and later lookups simply find no terminal.
        return model_->terminalToShow().value_or(Uuid::random());
    }

    // Looks the terminal up afresh at every poll, because it may leave the map while the event
    // loop runs; a missing one counts as not there yet. Only the exact kind ends the wait, so a
    // session that closes instead of opening uses up the full 60 seconds.
    bool reaches(const Uuid &id, Status::Kind kind)
    {
        return QTest::qWaitFor(
            [&] {
                const TerminalModel *terminal = model_->terminal(id);
                return terminal && terminal->status().kind == kind;
            },
            60000);
    }

    // Filled only once SetUp has got past the account check, so each test looks for a failure or a
    // skip before it dereferences this.
    std::optional<ConnectionProfile> profile_;
};

TEST_F(AppTerminalServerTest, EveryCallOpensItsOwnSessionWindowAndShell)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    model_->focusedPane().setProfile(test::terminalProfile("Elsewhere")); // plays no part: a profile is given
    TerminalWindows windows(*model_);
    // Stands in for the application's own wiring: shows the requested window, then clears the
    // request. Should clearing announce the field again, the check for a value ends it there. With
    // the windows as context object, the connection goes when they do.
    QObject::connect(model_.get(), &AppModel::changed, &windows, [&](AppModel::Field field) {
        if (field == AppModel::Field::terminalToShow && model_->terminalToShow()) {
            windows.show(*model_->terminalToShow());
            model_->setTerminalToShow(std::nullopt);
        }
    });

    model_->openTerminal(*profile_);
    ASSERT_EQ(model_->terminals().size(), 1U);
    const Uuid first = model_->terminals().begin()->first;
    // Read before the event loop has run again, so the session is still connecting.
    EXPECT_EQ(model_->terminal(first)->status().kind, Status::Kind::connecting);
    ASSERT_NE(windows.window(first), nullptr) << "the window opens at once, before the shell";
    EXPECT_TRUE(windows.window(first)->isVisible());
    EXPECT_EQ(windows.window(first)->size(), TerminalWindows::defaultSize);
    ASSERT_TRUE(reaches(first, Status::Kind::open));
    EXPECT_EQ(windows.window(first)->windowTitle(), "Test server");

    model_->openTerminal(*profile_);
    ASSERT_EQ(model_->terminals().size(), 2U);
    // The map need not keep the order of opening, so the new session is whichever of the two
    // entries is not the first one.
    const Uuid second = std::next(model_->terminals().begin())->first == first
                            ? model_->terminals().begin()->first
                            : std::next(model_->terminals().begin())->first;
    EXPECT_NE(second, first);
    ASSERT_TRUE(reaches(second, Status::Kind::open));
    EXPECT_NE(windows.window(second), windows.window(first));
    EXPECT_EQ(windows.count(), 2U);

    // Closing one window forgets its session only.
    QSignalSpy changes(model_.get(), &AppModel::changed);
    // The spy is made after both sessions are open, so it sees only what closing this window
    // causes: one change, of terminals.
    ASSERT_TRUE(windows.window(first)->close());
    // Waited for, as the window need not be gone when close() returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.window(first) == nullptr; }, 5000));
    EXPECT_EQ(model_->terminal(first), nullptr);
    ASSERT_NE(model_->terminal(second), nullptr);
    EXPECT_EQ(model_->terminal(second)->status().kind, Status::Kind::open);
    EXPECT_NE(windows.window(second), nullptr);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].value<AppModel::Field>(), AppModel::Field::terminals);

    // A window for an id without a session says so and opens nothing.
    const Uuid unknown = Uuid::random();
    windows.show(unknown);
    QWidget *closed = windows.window(unknown);
    ASSERT_NE(closed, nullptr);
    ASSERT_NE(closed->findChild<QLabel *>(), nullptr);
    EXPECT_EQ(closed->findChild<QLabel *>()->text(), "This terminal has been closed.");
    EXPECT_EQ(closed->windowTitle(), "Terminal");
    EXPECT_EQ(closed->findChild<TerminalWindow *>(), nullptr);
    EXPECT_EQ(model_->terminals().size(), 1U);
    // This id never had a session, so closing its window must leave the second session, the only
    // one left, in the map.
    closed->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.window(unknown) == nullptr; }, 5000));
    EXPECT_EQ(model_->terminals().size(), 1U) << "closing it forgets nothing";
}

TEST_F(AppTerminalServerTest, TheFocusedPanesServerIsUsedWhenNoneIsGiven)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    model_->focusedPane().setProfile(*profile_);
    model_->openTerminal();
    ASSERT_EQ(model_->terminals().size(), 1U);
    const auto &[id, terminal] = *model_->terminals().begin();
    // Nothing was passed to openTerminal, so this id can only have come from the focused pane.
    EXPECT_EQ(terminal->profile().id(), profile_->id());
    ASSERT_TRUE(reaches(id, Status::Kind::open));
}

TEST_F(AppTerminalServerTest, AFailedSignInEndsClosedWithTheConnectionModelsMessage)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    // Replaces the rule from SetUp; the profile stays the same, so only the typed password differs
    // from a sign-in that works.
    bot_.rule = test::acceptAndType("not the password");
    const Uuid id = open(*profile_);
    ASSERT_TRUE(reaches(id, Status::Kind::closed));
    // Needed before the comparison: with no message on either side, the two statuses could be
    // equal and the test would pass without a reason being given.
    ASSERT_TRUE(model_->connections().message().has_value());
    EXPECT_EQ(model_->terminal(id)->status(), Status::closed(model_->connections().message()));
    EXPECT_EQ(model_->operationFailure(), std::nullopt) << "no alert: the window says it";
}

// No handler is connected here; the window is shown by hand and only the session is taken away,
// the reverse of closing a window.
TEST_F(AppTerminalServerTest, ASessionLeavingTheMapTurnsItsWindowIntoTheClosedText)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    TerminalWindows windows(*model_);
    const Uuid id = open(*profile_);
    windows.show(id);
    ASSERT_NE(windows.window(id)->findChild<TerminalWindow *>(), nullptr);
    model_->removeTerminal(id);
    // Checked without a wait, so the contents must be replaced before removeTerminal returns. The
    // window itself stays in the collection. A terminal view merely hidden, or marked for later
    // deletion, would still be found as a child.
    EXPECT_EQ(windows.window(id)->findChild<TerminalWindow *>(), nullptr);
    ASSERT_NE(windows.window(id)->findChild<QLabel *>(), nullptr);
    EXPECT_EQ(windows.window(id)->findChild<QLabel *>()->text(), "This terminal has been closed.");
}

} // namespace
} // namespace corvane
