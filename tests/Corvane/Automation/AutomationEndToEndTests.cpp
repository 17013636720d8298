// The `corvane` program against a running instance, as a person or a script uses it: the instance is a
// started application model behind its socket, the server is the test sshd, and each command runs as a
// process of its own with its own working folder.

#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Profiles/ServersController.h"
#include "Corvane/Queue/TransfersController.h"

#include "Corvane/Automation/AutomationActions.h"
#include "Corvane/Automation/AutomationServer.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/PaneRefreshController.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace corvane {
namespace {

// The exit code stays -1 until a command has run, so an unset result cannot pass for success.
struct CommandResult {
    int exitCode = -1;
    QString standardError;
};

// Joins both ends in one process: `server` from the base fixture is the sshd, while `server_` is
// the automation socket that the commands talk to. A command's request goes from the socket to
// `actions_`, which works on `model`, and the tests then read the panes and the pending transfer
// from that same model.
class AutomationEndToEndTest : public test::SftpServerTest {
protected:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        // A skip or a fatal failure in the base SetUp() only returns from that function, so it has
        // to be looked for here before the sshd's details are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        std::filesystem::create_directories(runtime);
        // The runtime folder must exist before the server listens, and the convention for
        // XDG_RUNTIME_DIR is that only its owner may enter it.
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        const QFuture<void> started = model.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return started.isFinished(); }, 10000));
        ASSERT_EQ(server_.listen(AutomationServer::defaultSocketPath()),
                  AutomationServer::Listening::started);

        ConnectionProfile profile = test::serverProfile(
            "Build host", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
        profile.authMethod = AuthMethod::privateKey;
        profile.privateKeyPath = server.key;
        // Opening the profile lands in this folder, which is the location
        // rightPaneShowsTheServer() compares with.
        profile.remotePath = folder->path();
        saved_ = profile;
        const QFuture<bool> saved = model.profiles().save(profile, std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return saved.isFinished(); }, 10000));
        ASSERT_TRUE(saved.result());
        // Answers the questions the model asks while connecting, which would otherwise wait for a
        // person.
        bot.rule = test::acceptAndType("");
    }

    // Runs `corvane arguments…` in `workingFolder` from a thread of its own while this thread's event loop
    // serves the instance; the shell passes on the program's standard error as its output.
    CommandResult run(const QStringList &arguments, const std::filesystem::path &workingFolder)
    {
        // Redirections apply from left to right: standard error first goes to the pipe that
        // standard output still points at, and only then is standard output dropped. The second
        // "sh" becomes $0, so "$@" starts at the program and an argument such as "Build host"
        // stays one word. With exec the program replaces the shell, and its exit code is the one
        // reported.
        std::vector<std::string> argv{"sh", "-c", "exec \"$@\" 2>&1 >/dev/null", "sh", CORVANE_EXECUTABLE};
        for (const QString &argument : arguments)
            argv.push_back(argument.toStdString());
        // The command waits for an answer that only this thread's event loop can give, so running
        // it here would leave both waiting for each other. The thread works on its own copies of
        // the arguments and the folder.
        auto finished = std::async(std::launch::async,
                                   [argv, workingFolder] { return test::runCommandIn(workingFolder, argv); });
        // A wait of zero seconds only asks whether the command has ended, so the event loop keeps
        // turning between checks.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
        const test::CommandOutput output = finished.get();
        return {output.exitCode, QString::fromStdString(output.standardOutput).trimmed()};
    }

    QString id() const { return QString::fromStdString(saved_->id().toString()); }

    // The profile is tested before its id is read, since a pane on this computer has none. Needs
    // `saved_`, which SetUp() fills.
    bool rightPaneShowsTheServer() const
    {
        const PaneModel &pane = model.sides().right().currentTab();
        return pane.profile() && pane.profile()->id() == saved_->id() && pane.location() == folder->path();
    }

    // The order of these members matters: the variable is overridden before the application and
    // the model are built, and `server_` refers to `actions_`, which reaches into `model`.
    // Destruction runs in reverse, so each goes before what it uses.
    test::AppHome home;
    std::filesystem::path runtime = home.root() / "runtime";
    test::EnvironmentOverride runtimeOverride{"XDG_RUNTIME_DIR", runtime.string()};
    test::TestApplication application;
    AppModel model;
    AutomationActions actions_{AutomationActions::Options{
        .showWindow = {}, .findModels = [this] { return model.automationModels(); }}};
    AutomationServer server_{actions_};
    test::AnsweringBot bot{model.interactions()};
    std::optional<ConnectionProfile> saved_;
};

TEST_F(AutomationEndToEndTest, OpenServerShowsTheServerInTheRightPane)
{
    // Opens by the server's name; the sends below use its id.
    const CommandResult opened =
        run({QStringLiteral("open-server"), QStringLiteral("Build host")}, home.home());
    EXPECT_EQ(opened.exitCode, 0) << opened.standardError.toStdString();
    // Waits rather than checks once, so the test does not depend on the pane being ready when the
    // command exits. If the time runs out, the connection's own message is printed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rightPaneShowsTheServer(); }, 10000))
        << model.connections().message().value_or(QString()).toStdString();
}

TEST_F(AutomationEndToEndTest, SendToServerStagesTheConfirmationWithFullPathsAndRefusesWhatItCannotDo)
{
    const std::filesystem::path work = home.home() / "work";
    test::writeFile(work / "report.txt", "numbers");
    test::writeFile(work / "photos" / "beach.jpg", "jpeg");

    // The names are relative to `work`, the command's folder and not the instance's, so the
    // instance can only get the right paths if they are made absolute on the way. The folder
    // "photos" stays one source and is not expanded to beach.jpg.
    const CommandResult sent =
        run({QStringLiteral("send-to-server"), id(), QStringLiteral("report.txt"), QStringLiteral("photos")},
            work);
    EXPECT_EQ(sent.exitCode, 0) << sent.standardError.toStdString();
    ASSERT_TRUE(model.transfers().pendingTransfer().has_value());
    EXPECT_EQ(model.transfers().pendingTransfer()->sources,
              (std::vector<std::string>{(work / "report.txt").string(), (work / "photos").string()}));
    EXPECT_EQ(model.transfers().pendingTransfer()->destinationProfileID, saved_->id());
    EXPECT_EQ(model.transfers().pendingTransfer()->destinationLocation, folder->path());
    EXPECT_TRUE(rightPaneShowsTheServer());

    struct Refusal {
        const char *why;
        QStringList arguments;
        QString text;
    };
    // All three run while the copy above is still pending, and the first depends on it. The last
    // shows that a missing file is named as the reason even though a copy is waiting.
    const std::vector<Refusal> refusals{
        {"a copy is waiting for its confirmation",
         {QStringLiteral("send-to-server"), id(), QStringLiteral("report.txt")},
         QStringLiteral("Corvane is already asking about another copy. Finish or cancel it and try again.")},
        {"the server is not saved",
         {QStringLiteral("open-server"), QString::fromStdString(Uuid::random().toString())},
         QStringLiteral("That server is no longer saved in Corvane.")},
        {"the file is not on this computer",
         {QStringLiteral("send-to-server"), id(), QStringLiteral("missing.txt")},
         QStringLiteral("Only files on this computer can be sent.")},
    };
    for (const Refusal &refusal : refusals) {
        const CommandResult refused = run(refusal.arguments, work);
        EXPECT_EQ(refused.exitCode, 1) << refusal.why;
        EXPECT_EQ(refused.standardError, refusal.text) << refusal.why;
    }
    // Still report.txt and photos: a refused send neither replaces the pending copy nor adds to
    // it.
    EXPECT_EQ(model.transfers().pendingTransfer()->sources.size(), 2U) << "the staged copy is left as it was";
}

TEST_F(AutomationEndToEndTest, ASendFromAServerInTheLeftPaneIsRefused)
{
    // The profile opens in the right pane, so the panes are swapped afterwards to bring the server
    // to the left; the assertions on either side of the swap make sure it was there to move.
    auto opened = model.servers().openProfile(*saved_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.isFinished(); }, 60000));
    ASSERT_TRUE(rightPaneShowsTheServer());
    model.paneRefresh().swapPanes();
    ASSERT_TRUE(model.sides().left().currentTab().profile().has_value());

    // The file exists, so the refusal can only come from what the left pane shows.
    test::writeFile(home.home() / "report.txt", "numbers");
    const CommandResult refused =
        run({QStringLiteral("send-to-server"), id(), QStringLiteral("report.txt")}, home.home());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.standardError,
              QStringLiteral("The left pane is showing a server. Point it at this computer and try again."));
    EXPECT_FALSE(model.transfers().pendingTransfer().has_value());
}

} // namespace
} // namespace corvane
