/*
 * Turns begin and end into one asynchronous Inhibit call and one kept descriptor. wanted_ holds
 * what the caller last asked for, asking_ whether a call is still unanswered, and descriptor_ the
 * lock itself. The answer is kept only if wanted_ is still true when it arrives, so end never has
 * to wait for logind.
 */
#include "Platform/LogindInhibitor.h"

#include "TransferCore/SystemLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace corvane {

namespace {

constexpr const char *logindService = "org.freedesktop.login1";
constexpr const char *logindPath = "/org/freedesktop/login1";
constexpr const char *managerInterface = "org.freedesktop.login1.Manager";

} // namespace

LogindInhibitor::LogindInhibitor(QDBusConnection bus, Mode mode, QObject *parent)
    : QObject(parent), bus_(std::move(bus)), mode_(mode)
{}

void LogindInhibitor::begin(const QString &reason)
{
    wanted_ = true;
    // With begin, end, begin before the first answer, one call is sent: the second begin only sets
    // wanted_ again, and the pending answer serves it.
    if (descriptor_.isValid() || asking_)
        return;
    asking_ = true;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(logindService), QString::fromLatin1(logindPath),
                                       QString::fromLatin1(managerInterface), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Corvane") << reason
         << (mode_ == Mode::block ? QStringLiteral("block") : QStringLiteral("delay"));
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        if (reply.isError())
            answered({}, reply.error().message());
        else
            answered(reply.value(), {});
    });
}

void LogindInhibitor::answered(const QDBusUnixFileDescriptor &descriptor, const QString &failure)
{
    // Cleared ahead of every return, so that a later begin can ask again after a failure or a
    // dropped answer.
    asking_ = false;
    if (!failure.isEmpty() || !descriptor.isValid()) {
        SystemLog::write(SystemLog::Level::error, "power",
                         "logind gave no sleep inhibitor: " +
                             (failure.isEmpty() ? std::string("no descriptor") : failure.toStdString()));
        return;
    }
    // An answer that arrives after end is dropped here, which closes our copy of its descriptor.
    if (!wanted_)
        return;
    descriptor_ = descriptor;
    emit heldChanged(true);
}

void LogindInhibitor::end()
{
    wanted_ = false;
    if (!descriptor_.isValid())
        return;
    // Replaced before the signal, so that isHeld already says false to its receivers.
    descriptor_ = QDBusUnixFileDescriptor();
    emit heldChanged(false);
}

} // namespace corvane
