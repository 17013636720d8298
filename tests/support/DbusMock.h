#pragma once

// A private D-Bus for the tests of our D-Bus stand-ins: a dbus-daemon of its own on a socket in a temporary
// folder, and python3-dbusmock services on it, each started from a template (a file under
// tests/fixtures/dbusmock/ or one of dbusmock's own) with its JSON parameters. The services see the
// private bus as their system bus (DBUS_SYSTEM_BUS_ADDRESS), so a template written for the system bus
// needs no change; the code under test reaches it through connection(), never through the machine's bus.
//
// Use from a test's own thread; everything is stopped when the object goes. When the daemon or dbusmock is
// missing, isRunning() is false and why() says why: use CORVANE_REQUIRE_DBUS_MOCK, which fails the test
// under CI and skips it elsewhere.

#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <atomic>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/prctl.h>

namespace corvane::test {

class DbusMock {
public:
    DbusMock()
    {
        static std::atomic<int> count{0};
        connectionName_ = QStringLiteral("corvane-test-bus-%1").arg(++count);
        const QString socket = QString::fromStdString((folder_ / "bus").string());
        address_ = QStringLiteral("unix:path=") + socket;
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                              QStringLiteral("--address=") + address_});
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        diesWithTest(daemon_);
        daemon_.start();
        if (!daemon_.waitForStarted(10000)) {
            why_ = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
            return;
        }
        // The socket file appears when it is bound, a moment before the daemon listens on it.
        const bool connected = waitUntil([&] {
            if (!QFileInfo::exists(socket))
                return false;
            QDBusConnection attempt = QDBusConnection::connectToBus(address_, connectionName_);
            if (attempt.isConnected())
                return true;
            QDBusConnection::disconnectFromBus(connectionName_);
            return false;
        });
        if (!connected) {
            why_ = QStringLiteral("the private bus took no connection");
            return;
        }
        connection_ = std::make_unique<QDBusConnection>(QDBusConnection(connectionName_));
    }

    ~DbusMock()
    {
        for (auto &mock : mocks_)
            stop(*mock);
        connection_.reset();
        QDBusConnection::disconnectFromBus(connectionName_);
        stop(daemon_);
    }

    DbusMock(const DbusMock &) = delete;
    DbusMock &operator=(const DbusMock &) = delete;

    bool isRunning() const { return why_.isEmpty(); }
    const QString &why() const { return why_; }
    const QString &address() const { return address_; }
    const TempFolder &folder() const { return folder_; }

    // A connection of the test's own to the private bus.
    QDBusConnection connection() const { return *connection_; }

    // Starts dbusmock with `templateName` (a path or the name of one of its own templates) and `parameters`
    // (a JSON object); true once the bus name `busName` is owned on the private bus.
    bool startTemplate(const QString &templateName, const QString &parameters, const QString &busName)
    {
        if (!isRunning())
            return false;
        auto mock = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
        mock->setProcessEnvironment(environment);
        mock->setProcessChannelMode(QProcess::ForwardedChannels);
        diesWithTest(*mock);
        // Debian's dbusmock belongs to its own Python, which may not be the one first on PATH.
        mock->start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                     QStringLiteral("--template"), templateName, QStringLiteral("--parameters"), parameters});
        QProcess *started = mock.get();
        mocks_.push_back(std::move(mock));
        if (!started->waitForStarted(10000)) {
            why_ = QStringLiteral("python3-dbusmock did not start");
            return false;
        }
        const bool owned = waitUntil([&] {
            return started->state() == QProcess::Running &&
                   connection_->interface()->isServiceRegistered(busName).value();
        });
        if (!owned)
            why_ =
                QStringLiteral("python3-dbusmock did not take the name %1 (is python3-dbusmock installed?)")
                    .arg(busName);
        return owned;
    }

private:
    template <typename Condition> static bool waitUntil(Condition condition)
    {
        return eventually(condition, std::chrono::seconds(20), std::chrono::milliseconds(20));
    }

    // A test that dies (a crash, an abort) takes its bus and services with it: left running, they would hold
    // the output the test runner reads, and the runner would wait for its end for ever.
    static void diesWithTest(QProcess &process)
    {
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    }

    static void stop(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    TempFolder folder_;
    QString address_;
    QString connectionName_;
    QString why_;
    QProcess daemon_;
    std::vector<std::unique_ptr<QProcess>> mocks_;
    std::unique_ptr<QDBusConnection> connection_;
};

} // namespace corvane::test

// Ends the test when `mock` is not running: a failure under CI, a skip elsewhere.
#define CORVANE_REQUIRE_DBUS_MOCK(mock)                                                                      \
    if (!(mock).isRunning()) {                                                                               \
        if (::corvane::test::runningUnderCi())                                                               \
            GTEST_FAIL() << "no private D-Bus: " << (mock).why().toStdString();                              \
        else                                                                                                 \
            GTEST_SKIP() << "no private D-Bus: " << (mock).why().toStdString();                              \
    }
