// The system's sleep and the network as the application follows them: logind's locks and PrepareForSleep
// against python3-dbusmock's logind on a private bus, the network monitor's two forms of availability, and
// the application model's reactions to sleep, wake and the network's return.

#include "AppTestSupport.h"
#include "Corvane/AppModel.h"
#include "Platform/LogindInhibitor.h"
#include "Platform/NetworkMonitor.h"
#include "Platform/PowerObserver.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/DbusMock.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// The longest a wait may take, in milliseconds. The waits end as soon as their condition holds, so
// the full time passes only when a test is about to fail.
constexpr int patienceMs = 20'000;

// A logind stand-in on a private bus.
class LogindTest : public testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DBUS_MOCK(bus);
        ASSERT_TRUE(bus.startTemplate(QStringLiteral("logind"), QStringLiteral("{}"),
                                      QStringLiteral("org.freedesktop.login1")))
            << bus.why().toStdString();
    }

    // logind's locks as "<who>/<why>/<mode>".
    std::vector<std::string> inhibitors()
    {
        // A blocking call, so the list shows what logind holds at this moment and not what the
        // code under test believes it holds.
        const QDBusMessage reply = bus.connection().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors")));
        std::vector<std::string> listed;
        // An error becomes an entry of its own. An empty list would look like "no locks" and let
        // listedExactly({}) pass without an answer.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {"no answer: " + reply.errorMessage().toStdString()};
        const QDBusArgument array = reply.arguments().constFirst().value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
            QString what, who, why, mode;
            uint user = 0, process = 0;
            array.beginStructure();
            // The six fields have to be read in the order logind sends them, and all of them
            // before the structure is closed. The user and process numbers are read only to get
            // past them, as they differ from run to run.
            array >> what >> who >> why >> mode >> user >> process;
            array.endStructure();
            listed.push_back((who + "/" + why + "/" + mode).toStdString());
        }
        array.endArray();
        return listed;
    }
    // Asks again until the list matches, because locks are taken and released asynchronously. The
    // comparison covers count and order, so a lock taken twice does not match a list with one
    // entry.
    bool listedExactly(const std::vector<std::string> &expected)
    {
        return QTest::qWaitFor([&] { return inhibitors() == expected; }, patienceMs);
    }

    // Has the mock emit logind's signal: "b" is the D-Bus signature of its single Boolean, true
    // before sleep and false after waking. The reply only confirms that the signal was sent; its
    // receivers react later on the event loop, so callers have to wait for the effect.
    void sendPrepareForSleep(bool sleeping)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
        call << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep")
             << QStringLiteral("b") << QVariantList{QVariant::fromValue(QDBusVariant(sleeping))};
        const QDBusMessage reply = bus.connection().call(call);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    test::TestApplication application;
    test::DbusMock bus;
    // The form inhibitors() gives the lock that delays sleep; a different wording of the reason or
    // another mode would not match.
    const std::string delayLock = "Corvane/Pausing transfers before sleep/delay";
};

TEST_F(LogindTest, BlockLockIsListedExactlyBetweenBeginAndEnd)
{
    LogindInhibitor lock(bus.connection(), LogindInhibitor::Mode::block);
    lock.begin(QStringLiteral("Transferring files"));
    lock.begin(QStringLiteral("Transferring files")); // held or asked for already: no second lock
    ASSERT_TRUE(listedExactly({"Corvane/Transferring files/block"}));
    // The mock can list the lock before its reply has been handled on this side, so the object's
    // own state gets a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lock.isHeld(); }, patienceMs));
    lock.end();
    // The object gives the lock up at once, without the event loop. logind's list may follow a
    // little later, hence the wait in the next check.
    EXPECT_FALSE(lock.isHeld());
    EXPECT_TRUE(listedExactly({}));

    // Ended before logind answers: the answer's descriptor is closed, nothing stays locked.
    lock.begin(QStringLiteral("Transferring files"));
    lock.end();
    // Created after end(), so it counts only what a late answer might still signal.
    QSignalSpy held(&lock, &LogindInhibitor::heldChanged);
    // Leaves time for the late answer. Without the pause, the list could be found empty simply
    // because the request had not been handled yet.
    QTest::qWait(300);
    EXPECT_TRUE(listedExactly({}));
    EXPECT_EQ(held.count(), 0);
}

TEST_F(LogindTest, SleepWaitsForTheSleepHandlerAndWakeTakesTheDelayLockAgain)
{
    PowerObserver observer(bus.connection());
    // Lets the test decide when pausing is over: the future given to the observer stays open until
    // finish() is called.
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
    // A lock released too early needs time to vanish from the list; checking at once could miss
    // it.
    QTest::qWait(200);
    EXPECT_EQ(inhibitors(), std::vector<std::string>{delayLock}) << "released before the queue was paused";
    pausing->finish();
    EXPECT_TRUE(listedExactly({})) << "the delay lock outlived the sleep handler";

    sendPrepareForSleep(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wakes == 1; }, patienceMs));
    EXPECT_TRUE(listedExactly({delayLock}));
    // The signal for waking must not run the sleep handler a second time.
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
    // The wake arrives while the sleep handler's future is still open, and the wake handler must
    // run all the same.
    sendPrepareForSleep(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wakes == 1; }, patienceMs));
    // Only now does the handler of the past sleep end. Its release belongs to the old lock;
    // applied to the one taken on waking, it would leave the next sleep without a delay. After the
    // pause exactly one lock must be listed, neither lost nor doubled.
    pausing->finish();
    QTest::qWait(200);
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
    monitor.start([&] {
        ++returns;
        return QtFuture::makeReadyFuture();
    });
    QSignalSpy changes(&monitor, &NetworkMonitor::availabilityChanged);
    // At start, an online or unknown network is no return.
    monitor.report(Reachability::Online);
    monitor.report(Reachability::Unknown);
    // Time for a reaction that should not come; without it the count would be 0 whatever was
    // queued.
    QTest::qWait(50);
    EXPECT_EQ(returns, 0);

    monitor.report(Reachability::Disconnected);
    // No event loop runs between the report and these two checks, which is what lets the test see
    // the flag already changed and the other copy still unchanged.
    EXPECT_FALSE(monitor.flag()->read()) << "the queues' flag changes at once";
    EXPECT_TRUE(monitor.isAvailable()) << "the GUI thread's copy follows on the event loop";
    // A repeated loss is no new loss; the count of changes below would show it.
    monitor.report(Reachability::Disconnected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor.isAvailable(); }, patienceMs));

    // Three reports of a usable network in a row make one return together. The test does not tell
    // which of them sets it off.
    monitor.report(Reachability::Local);
    monitor.report(Reachability::Online);
    monitor.report(Reachability::Site);
    ASSERT_TRUE(QTest::qWaitFor([&] { return returns == 1; }, patienceMs));
    QTest::qWait(50);
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(changes.count(), 2) << "one loss and one return, told once each";

    monitor.report(Reachability::Disconnected);
    // After a loss, Unknown counts as a return, although at the start it did not.
    monitor.report(Reachability::Unknown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return returns == 2; }, patienceMs));
}

// The application model's reactions, with logind on a private bus.
class AppPowerTest : public LogindTest {
protected:
    // Picks one category's messages in the order they were logged, so that lines of other
    // categories do not disturb the exact comparisons.
    std::vector<std::string> linesOf(AppModel &model, const std::string &category)
    {
        std::vector<std::string> lines;
        for (const DiagnosticEntry &entry : model.diagnostics().entries())
            if (entry.category == category)
                lines.push_back(entry.message);
        return lines;
    }
    test::AppHome home;
};

TEST_F(AppPowerTest, SleepPausesAndWakeRechecksWithTheirLogLines)
{
    AppModel model;
    // Set before start(), so that the model's power handling talks to the mock and not to the
    // computer's own logind.
    model.setSystemBus(bus.connection());
    const QFuture<void> started = model.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.isFinished(); }, patienceMs));
    ASSERT_TRUE(listedExactly({delayLock}));

    sendPrepareForSleep(true);
    // The lock goes only when pausing is done, so this wait also makes sure that the log line
    // checked next is already there.
    EXPECT_TRUE(listedExactly({}));
    EXPECT_EQ(linesOf(model, "power"),
              std::vector<std::string>{"system is going to sleep; pausing the queue"});

    // This layout exists only in memory and none was saved, so reading the saved ones again on
    // waking leaves the list empty.
    model.setTabSets({TabSet{}});
    sendPrepareForSleep(false);
    EXPECT_TRUE(listedExactly({delayLock}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.tabSets().empty(); }, patienceMs))
        << "the saved layouts were not read again";
    EXPECT_EQ(linesOf(model, "power"),
              (std::vector<std::string>{"system is going to sleep; pausing the queue",
                                        "system woke; re-checking the queue"}));
}

TEST_F(AppPowerTest, NetworkReturnIsLoggedOncePerReturn)
{
    AppModel model;
    model.setSystemBus(bus.connection());
    const QFuture<void> started = model.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.isFinished(); }, patienceMs));
    model.network().report(QNetworkInformation::Reachability::Disconnected);
    model.network().report(QNetworkInformation::Reachability::Online);
    // The network is already back, so this report must not add a second line.
    model.network().report(QNetworkInformation::Reachability::Online);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !linesOf(model, "network").empty(); }, patienceMs));
    // The wait above ends with the first line; this one gives a wrong second line time to appear.
    QTest::qWait(50);
    EXPECT_EQ(linesOf(model, "network"),
              std::vector<std::string>{"a network is available again; requeueing what was waiting"});
}

} // namespace
} // namespace corvane
