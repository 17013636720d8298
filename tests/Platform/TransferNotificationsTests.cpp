// "Transfer finished" through the desktop's notification service: python3-dbusmock's notification daemon on a
// private bus records what reaches it, and with no service on the bus nothing is posted.

#include "Platform/TransferNotifications.h"

#include "tests/support/CoreTestApplication.h"
#include "tests/support/DbusMock.h"
#include "tests/support/DbusMonitor.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// Upper limit for waits on the daemon's record and on the bus monitor. The polled waits end as
// soon as their condition holds, so the full time passes only in a failing run.
constexpr int patienceMs = 20'000;
// Limit for one blocking call, kept well under patienceMs so that a stalled call leaves time for
// further polls.
constexpr int callPatienceMs = 5'000;

// One Notify call as the daemon received it: its eight arguments in words.
struct Notified {
    std::string application;
    unsigned replaces = 0;
    std::string icon;
    std::string title;
    std::string body;
    int actions = 0;
    int hints = 0;
    int timeout = 0;
};

// The application object comes first: the private bus needs it.
class TransferNotificationsTest : public testing::Test, protected test::CoreTestApplication {
protected:
    bool startDaemon()
    {
        return bus.startTemplate(QStringLiteral("notification_daemon"), QStringLiteral("{}"),
                                 QStringLiteral("org.freedesktop.Notifications"));
    }

    // The Notify calls the daemon recorded, in order.
    std::vector<Notified> notified()
    {
        // The record is read through dbusmock's own interface, on the same name and object path as
        // the notification service; the argument "Notify" keeps calls of other methods out.
        QDBusMessage asking = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetMethodCalls"));
        asking << QStringLiteral("Notify");
        const QDBusMessage reply = bus.connection().call(asking, QDBus::Block, callPatienceMs);
        std::vector<Notified> calls;
        // An error or a timeout reads as "nothing recorded", so a polling caller simply asks again
        // instead of failing.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return calls;
        const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            quint64 time = 0;
            QVariantList arguments;
            list.beginStructure();
            // An element is a time followed by the call's arguments. The time is not used, but it
            // must be taken out first because the structure is read in order.
            list >> time >> arguments;
            list.endStructure();
            // Skipping is possible here because endStructure() has already moved the reader on to
            // the next element.
            if (arguments.size() != 8)
                continue;
            // An argument may still be wrapped in a QDBusVariant, which toString() and toUInt() do
            // not look into, so one layer is taken off first.
            const auto argument = [&](int index) {
                const QVariant value = arguments[index];
                return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
            };
            Notified call;
            call.application = argument(0).toString().toStdString();
            call.replaces = argument(1).toUInt();
            call.icon = argument(2).toString().toStdString();
            call.title = argument(3).toString().toStdString();
            call.body = argument(4).toString().toStdString();
            // Arrays and maps can arrive still marshalled, which plain QVariant conversions cannot
            // read; qdbus_cast handles both forms.
            call.actions = int(qdbus_cast<QStringList>(argument(5)).size());
            call.hints = int(qdbus_cast<QVariantMap>(argument(6)).size());
            call.timeout = argument(7).toInt();
            calls.push_back(std::move(call));
        }
        list.endArray();
        return calls;
    }

    std::vector<std::string> bodies()
    {
        std::vector<std::string> found;
        for (const Notified &call : notified())
            found.push_back(call.body);
        return found;
    }

    // Waits for enough calls, then compares the whole list, so a wrong order or a surplus call
    // already recorded fails as well.
    bool bodiesBecome(const std::vector<std::string> &expected)
    {
        return QTest::qWaitFor([&] { return bodies().size() >= expected.size(); }, patienceMs) &&
               bodies() == expected;
    }

    test::DbusMock bus;
};

TEST_F(TransferNotificationsTest, OneNotifyPerFinishedJobWithTheTitleAndCounts)
{
    CORVANE_REQUIRE_DBUS_MOCK(bus);
    ASSERT_TRUE(startDaemon()) << bus.why().toStdString();

    TransferNotifications notifications(bus.connection());
    // The counts are transferred, failed and undecided. A zero in the last two drops its part of
    // the text, while a transferred count of zero is still spelled out.
    notifications.postTransferFinished(2, 1, 0);
    notifications.postTransferFinished(0, 0, 0);
    notifications.postTransferFinished(5, 0, 3);
    notifications.postTransferFinished(12, 4, 1);

    ASSERT_TRUE(bodiesBecome({
        "2 files transferred \u00B7 1 failed",
        "0 files transferred",
        "5 files transferred \u00B7 3 need a decision",
        "12 files transferred \u00B7 4 failed \u00B7 1 need a decision",
    })) << testing::PrintToString(bodies());
    const Notified first = notified().front();
    EXPECT_EQ(first.application, "Corvane");
    // In the notification protocol 0 asks for a new notification instead of replacing one, and the
    // timeout of -1 below leaves the expiry to the server.
    EXPECT_EQ(first.replaces, 0u);
    EXPECT_EQ(first.icon, "");
    EXPECT_EQ(first.title, "Transfer finished");
    EXPECT_EQ(first.actions, 0);
    EXPECT_EQ(first.hints, 0);
    EXPECT_EQ(first.timeout, -1);
}

TEST_F(TransferNotificationsTest, NothingIsPostedWhileNoServiceOwnsTheName)
{
    CORVANE_REQUIRE_DBUS_MOCK(bus);
    // The monitor must be listening before the first post, or the ownership query could pass
    // unseen and the wait below would run out.
    test::DbusMonitor monitor(bus.address(), QStringLiteral("type='method_call',member='NameHasOwner'"));
    ASSERT_TRUE(monitor.waitUntilReady(patienceMs)) << "dbus-monitor did not listen";
    TransferNotifications notifications(bus.connection());
    // Nobody owns the name when the bus is asked: this one is dropped, not kept and not started on demand.
    notifications.postTransferFinished(7, 0, 0);
    // The daemon may start only after the query is on the bus; started earlier, it could own the
    // name in time for the first post.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor.messages(QStringLiteral("NameHasOwner")).empty(); },
                                patienceMs));
    ASSERT_TRUE(startDaemon()) << bus.why().toStdString();
    // The bus answers in order, so the first post has been decided once the second one arrives.
    notifications.postTransferFinished(1, 0, 0);
    // A first post that had been kept would show up as an additional body about 7 files and break
    // the equality.
    EXPECT_TRUE(bodiesBecome({"1 file transferred"})) << testing::PrintToString(bodies());
}

} // namespace
} // namespace corvane
