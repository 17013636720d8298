// The system's sleep and the network as the application follows them: logind's locks and PrepareForSleep
// against python3-dbusmock's logind on a private bus, the network monitor's two forms of availability, and
// the application model's reactions to sleep, wake and the network's return.

#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/App/PowerController.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/TabLayoutsController.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Shared/DiagnosticsModel.h"
#include "Platform/LogindInhibitor.h"
#include "Platform/NetworkMonitor.h"
#include "Platform/PowerObserver.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/DbusMock.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/TestInChild.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane {
namespace {

constexpr int patienceMs = 20'000;
// One call to the stand-ins: they answer at once unless they are gone.
constexpr int callPatienceMs = 5'000;

// A logind stand-in on a private bus.
class LogindStandIn {
public:
    // logind's locks as "<who>/<why>/<mode>".
    std::vector<std::string> inhibitors()
    {
        const QDBusMessage reply = bus.connection().call(
            QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors")),
            QDBus::Block, callPatienceMs);
        std::vector<std::string> listed;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {"no answer: " + reply.errorMessage().toStdString()};
        const QDBusArgument array = reply.arguments().constFirst().value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
            QString what, who, why, mode;
            uint user = 0, process = 0;
            array.beginStructure();
            array >> what >> who >> why >> mode >> user >> process;
            array.endStructure();
            listed.push_back((who + "/" + why + "/" + mode).toStdString());
        }
        array.endArray();
        std::ranges::sort(listed);
        return listed;
    }
    bool listedExactly(const std::vector<std::string> &expected)
    {
        return QTest::qWaitFor([&] { return inhibitors() == expected; }, patienceMs);
    }

    void sendPrepareForSleep(bool sleeping)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
        call << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep")
             << QStringLiteral("b") << QVariantList{QVariant::fromValue(QDBusVariant(sleeping))};
        const QDBusMessage reply = bus.connection().call(call, QDBus::Block, callPatienceMs);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    test::DbusMock bus;
    const std::string delayLock = "Corvane/Pausing transfers before sleep/delay";
    const std::string blockLock = "Corvane/Transferring files/block";
};

// Starts the logind stand-in of `standIn`; ends the test when it cannot.
#define CORVANE_START_LOGIND(standIn)                                                                        \
    CORVANE_REQUIRE_DBUS_MOCK((standIn).bus);                                                                \
    ASSERT_TRUE((standIn).bus.startTemplate(QStringLiteral("logind"), QStringLiteral("{}"),                  \
                                            QStringLiteral("org.freedesktop.login1")))                       \
        << (standIn).bus.why().toStdString()

// The application object comes first: the private bus needs it.
struct WithApplication {
    test::TestApplication application;
};

class LogindTest : public testing::Test, protected WithApplication, public LogindStandIn {
protected:
    void SetUp() override { CORVANE_START_LOGIND(*this); }
};

TEST_F(LogindTest, BlockLockIsListedExactlyBetweenBeginAndEnd)
{
    LogindInhibitor lock(bus.connection(), LogindInhibitor::Mode::block);
    lock.begin(QStringLiteral("Transferring files"));
    lock.begin(QStringLiteral("Transferring files")); // held or asked for already: no second lock
    ASSERT_TRUE(listedExactly({"Corvane/Transferring files/block"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lock.isHeld(); }, patienceMs));
    lock.end();
    EXPECT_FALSE(lock.isHeld());
    EXPECT_TRUE(listedExactly({}));

    // Ended before logind answers: the answer's descriptor is closed, nothing stays locked.
    lock.begin(QStringLiteral("Transferring files"));
    lock.end();
    QSignalSpy held(&lock, &LogindInhibitor::heldChanged);
    // One connection's calls are answered in order: once the list is, the lock's request was too, and
    // the delivered work hands that answer to the lock.
    inhibitors();
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_TRUE(listedExactly({}));
    EXPECT_EQ(held.count(), 0);
}

TEST_F(LogindTest, SleepWaitsForTheSleepHandlerAndWakeTakesTheDelayLockAgain)
{
    PowerObserver observer(bus.connection());
    auto pausing = std::make_shared<QPromise<void>>();
    int sleeps = 0;
    int wakes = 0;
    observer.start(
        [&] {
            ++sleeps;
            pausing->start();
            return pausing->future();
        },
        [&] {
            ++wakes;
            return QtFuture::makeReadyFuture();
        });
    ASSERT_TRUE(listedExactly({delayLock}));

    sendPrepareForSleep(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sleeps == 1; }, patienceMs));
    // A lock released by now has been closed; the stand-in serves the closed lock's hang-up before a later
    // call (its main loop ranks the hang-up higher), so the list tells.
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_EQ(inhibitors(), std::vector<std::string>{delayLock}) << "released before the queue was paused";
    pausing->finish();
    EXPECT_TRUE(listedExactly({})) << "the delay lock outlived the sleep handler";

    sendPrepareForSleep(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wakes == 1; }, patienceMs));
    EXPECT_TRUE(listedExactly({delayLock}));
    EXPECT_EQ(sleeps, 1);
}

TEST_F(LogindTest, WakeBeforeTheSleepHandlerEndsKeepsTheNewDelayLock)
{
    PowerObserver observer(bus.connection());
    auto pausing = std::make_shared<QPromise<void>>();
    int wakes = 0;
    observer.start(
        [&] {
            pausing->start();
            return pausing->future();
        },
        [&] {
            ++wakes;
            return QtFuture::makeReadyFuture();
        });
    ASSERT_TRUE(listedExactly({delayLock}));
    sendPrepareForSleep(true);
    sendPrepareForSleep(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wakes == 1; }, patienceMs));
    pausing->finish();
    // The handler's end has been delivered; a lock it released is gone from the list (as above).
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_TRUE(listedExactly({delayLock}));
}

// The network monitor fed the reports the system's network information gives.
class NetworkMonitorTest : public testing::Test {
protected:
    using Reachability = QNetworkInformation::Reachability;
    test::TestApplication application;
};

TEST_F(NetworkMonitorTest, EachReturnAfterALossRunsTheReactionOnce)
{
    NetworkMonitor monitor;
    int returns = 0;
    monitor.start(
        [&] {
            ++returns;
            return QtFuture::makeReadyFuture();
        },
        NetworkMonitor::Source::reportsOnly);
    QSignalSpy changes(&monitor, &NetworkMonitor::availabilityChanged);
    // At start, an online or unknown network is no return.
    monitor.report(Reachability::Online);
    monitor.report(Reachability::Unknown);
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_EQ(returns, 0);

    monitor.report(Reachability::Disconnected);
    EXPECT_FALSE(monitor.flag()->read()) << "the queues' flag changes at once";
    EXPECT_TRUE(monitor.isAvailable()) << "the GUI thread's copy follows on the event loop";
    monitor.report(Reachability::Disconnected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor.isAvailable(); }, patienceMs));

    monitor.report(Reachability::Local);
    monitor.report(Reachability::Online);
    monitor.report(Reachability::Site);
    ASSERT_TRUE(QTest::qWaitFor([&] { return returns == 1; }, patienceMs));
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(changes.count(), 2) << "one loss and one return, told once each";

    monitor.report(Reachability::Disconnected);
    monitor.report(Reachability::Unknown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return returns == 2; }, patienceMs));
}

// The messages of `model`'s diagnostic log in `category`, oldest first.
std::vector<std::string> linesOf(AppModel &model, const std::string &category)
{
    std::vector<std::string> lines;
    for (const DiagnosticEntry &entry : model.diagnostics().entries())
        if (entry.category == category)
            lines.push_back(entry.message);
    return lines;
}

// The states of the queue's rows, in row order.
std::vector<TransferState> rowStates(AppModel &model)
{
    std::vector<TransferState> states;
    for (const QueueRow &row : model.queue().rows())
        states.push_back(row.state);
    return states;
}

// NetworkManager's stand-in on a private bus that the test's process takes for its system bus: Qt's network
// information loads once and reaches NetworkManager only through the process's system bus, which is made
// once too (every application model makes it), so the test runs again alone in a process of its own.
TEST_F(NetworkMonitorTest, FollowsNetworkManagerThroughALossAndAReturn)
{
    if (constexpr const char *ownProcess = "CORVANE_NETWORK_MONITOR_ALONE";
        !test::insideTestChild(ownProcess)) {
        const test::CommandOutput child = test::runCurrentTestInChild(ownProcess);
        if (child.exitCode == 0 && child.standardOutput.find("[  SKIPPED ]") != std::string::npos)
            GTEST_SKIP() << child.standardOutput;
        EXPECT_EQ(child.exitCode, 0) << child.standardOutput;
        return;
    }
    test::DbusMock bus;
    CORVANE_REQUIRE_DBUS_MOCK(bus);
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("networkmanager"), QStringLiteral("{}"),
                                  QStringLiteral("org.freedesktop.NetworkManager")))
        << bus.why().toStdString();
    const test::EnvironmentOverride systemBus("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toStdString());
    // NetworkManager's global state and connectivity, as the stand-in's own methods set them.
    const auto set = [&](uint state, uint connectivity) {
        for (const auto &[method, value] : {std::pair{QStringLiteral("SetGlobalConnectionState"), state},
                                            std::pair{QStringLiteral("SetConnectivity"), connectivity}}) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("/org/freedesktop"),
                QStringLiteral("org.freedesktop.DBus.Mock"), method);
            call << value;
            const QDBusMessage reply = bus.connection().call(call, QDBus::Block, callPatienceMs);
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        }
    };
    constexpr uint disconnected = 20, connectedGlobal = 70, noConnectivity = 1, fullConnectivity = 4;

    NetworkMonitor monitor;
    int returns = 0;
    monitor.start(
        [&] {
            ++returns;
            return QtFuture::makeReadyFuture();
        },
        NetworkMonitor::Source::system);
    ASSERT_NE(QNetworkInformation::instance(), nullptr);
    EXPECT_EQ(QNetworkInformation::instance()->backendName(), QStringLiteral("networkmanager"));
    // The network found at start is applied on a later turn of the event loop.
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_TRUE(monitor.isAvailable());
    EXPECT_EQ(returns, 0) << "a network at start is no return";

    set(disconnected, noConnectivity);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor.isAvailable(); }, patienceMs));
    EXPECT_FALSE(monitor.flag()->read());
    set(connectedGlobal, fullConnectivity);
    ASSERT_TRUE(QTest::qWaitFor([&] { return returns == 1; }, patienceMs));
    EXPECT_TRUE(monitor.flag()->read());
}

// The application model's reactions, with logind on a private bus.
class AppPowerTest : public LogindTest {
protected:
    test::AppHome home;
};

TEST_F(AppPowerTest, AModelGivenNoBusTakesNoLockAndFollowsNoSleep)
{
    AppModel model;
    test::await(model.start());
    sendPrepareForSleep(true);
    ASSERT_TRUE(test::postedWorkDelivered()); // the signal came before the answer to its sending
    EXPECT_EQ(inhibitors(), std::vector<std::string>{});
    EXPECT_EQ(linesOf(model, "power"), std::vector<std::string>{});
}

TEST_F(AppPowerTest, SleepPausesAndWakeRechecksWithTheirLogLines)
{
    AppModel model;
    model.power().followSystem(bus.connection(), NetworkMonitor::Source::reportsOnly);
    const QFuture<void> started = model.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.isFinished(); }, patienceMs));
    ASSERT_TRUE(listedExactly({delayLock}));

    sendPrepareForSleep(true);
    EXPECT_TRUE(listedExactly({}));
    EXPECT_EQ(linesOf(model, "power"),
              std::vector<std::string>{"system is going to sleep; pausing the queue"});

    model.tabLayouts().setTabSets({TabSet{}});
    sendPrepareForSleep(false);
    EXPECT_TRUE(listedExactly({delayLock}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.tabLayouts().tabSets().empty(); }, patienceMs))
        << "the saved layouts were not read again";
    EXPECT_EQ(linesOf(model, "power"),
              (std::vector<std::string>{"system is going to sleep; pausing the queue",
                                        "system woke; re-checking the queue"}));
}

TEST_F(AppPowerTest, NetworkReturnIsLoggedOncePerReturn)
{
    AppModel model;
    model.power().followSystem(bus.connection(), NetworkMonitor::Source::reportsOnly);
    const QFuture<void> started = model.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.isFinished(); }, patienceMs));
    model.network().report(QNetworkInformation::Reachability::Disconnected);
    model.network().report(QNetworkInformation::Reachability::Online);
    model.network().report(QNetworkInformation::Reachability::Online);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !linesOf(model, "network").empty(); }, patienceMs));
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_EQ(linesOf(model, "network"),
              std::vector<std::string>{"a network is available again; requeueing what was waiting"});
}

TEST_F(AppPowerTest, NetworkReturnRequeuesTheWaitingItemAndLeavesThePausedJob)
{
    // A saved server on a port where nothing listens: each run fails as a network failure.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const Endpoint gone{"127.0.0.1", closed.serverPort(), TransferProtocol::sftp};
    closed.close();
    const std::filesystem::path source = home.home() / "waiting.txt";
    test::writeFile(source, "waiting");
    test::savedUpload(home.database(), gone, source.string(), "/srv/waiting.txt");
    AppModel model;
    ASSERT_TRUE(test::awaitedValue(
        model.profiles().save(test::serverProfile("Gone server", gone, "nobody"), std::nullopt)));
    test::await(model.start());
    ASSERT_EQ(rowStates(model), std::vector<TransferState>{TransferState::paused});

    // Run without a network: the item waits for one.
    model.network().report(QNetworkInformation::Reachability::Disconnected);
    model.queue().transferQueues().resumeAll();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rowStates(model) == std::vector<TransferState>{TransferState::waitingForNetwork}; },
        patienceMs));
    // A second job, paused, as an earlier run left it.
    test::savedUpload(home.database(), gone, source.string(), "/srv/paused.txt");
    bool restored = false;
    model.queue().restore().restoreJobs([&] { restored = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return restored; }, patienceMs));
    ASSERT_EQ(model.queue().rows().size(), 2u);

    model.network().report(QNetworkInformation::Reachability::Online);
    model.network().report(QNetworkInformation::Reachability::Online);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::ranges::none_of(model.queue().rows(), [](const QueueRow &row) {
                return row.state == TransferState::waitingForNetwork || row.state == TransferState::queued;
            });
        },
        patienceMs))
        << "the waiting item was not run again";
    ASSERT_TRUE(test::postedWorkDelivered()); // both reports applied
    EXPECT_EQ(linesOf(model, "network"),
              std::vector<std::string>{"a network is available again; requeueing what was waiting"});
    for (const QueueRow &row : model.queue().rows())
        if (row.targetPath == "/srv/paused.txt")
            EXPECT_EQ(row.state, TransferState::paused) << "the paused job was resumed";
        else
            EXPECT_NE(row.state, TransferState::paused);
}

// A copy to the test sshd through the application model, with logind on a private bus.
class AppServerPowerTest : public test::SftpServerTest {
protected:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CORVANE_START_LOGIND(logind);
    }

    test::AppHome home;
    test::TestApplication application;
    LogindStandIn logind;
};

TEST_F(AppServerPowerTest, SleepPausesTheCopyBeforeTheDelayLockGoesAndWakeTakesItAgain)
{
    // Large enough that the copy is still running when the machine is told to sleep; sparse, so it costs
    // nothing to make.
    const std::filesystem::path big = home.home() / "big.bin";
    std::ofstream(big).close();
    std::filesystem::resize_file(big, std::uintmax_t{1} << 30);
    ConnectionProfile profile = test::serverProfile(
        "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
    profile.authMethod = AuthMethod::privateKey;
    profile.privateKeyPath = server.key;
    AppModel model;
    model.power().followSystem(logind.bus.connection(), NetworkMonitor::Source::reportsOnly);
    test::AnsweringBot bot(model.interactions());
    bot.rule = test::acceptAndType("");
    test::await(model.start());
    ASSERT_TRUE(logind.listedExactly({logind.delayLock}));
    ASSERT_TRUE(test::awaitedValue(model.profiles().save(profile, std::nullopt)));
    PaneModel &right = model.sides().right().currentTab();
    const auto service = test::awaited(model.connections().service(profile));
    ASSERT_NE(service, nullptr);
    test::await(right.navigation().attachService(service, folder->path(), profile));
    test::await(model.transfers().queueTransfer({big.string()}, nullptr, right, std::nullopt,
                                                TransferOperation::copy, ConflictPolicy::replace));
    ASSERT_TRUE(logind.listedExactly({logind.delayLock, logind.blockLock})) << "the copy keeps it awake";

    logind.sendPrepareForSleep(true);
    bool pausedFirst = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<std::string> listed = logind.inhibitors();
            if (std::ranges::find(listed, logind.delayLock) != listed.end())
                return false;
            pausedFirst = rowStates(model) == std::vector<TransferState>{TransferState::paused};
            return true;
        },
        patienceMs));
    EXPECT_TRUE(pausedFirst) << "the delay lock went before the copy was paused";
    EXPECT_TRUE(logind.listedExactly({})) << "a paused copy keeps nothing awake";
    EXPECT_EQ(linesOf(model, "power"),
              std::vector<std::string>{"system is going to sleep; pausing the queue"});

    model.tabLayouts().setTabSets({TabSet{}});
    logind.sendPrepareForSleep(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.tabLayouts().tabSets().empty(); }, patienceMs))
        << "the saved layouts were not read again";
    EXPECT_TRUE(logind.listedExactly({logind.delayLock}));
    EXPECT_EQ(linesOf(model, "power"),
              (std::vector<std::string>{"system is going to sleep; pausing the queue",
                                        "system woke; re-checking the queue"}));
    EXPECT_EQ(rowStates(model), std::vector<TransferState>{TransferState::paused}) << "wake resumed nothing";
}

} // namespace
} // namespace corvane
