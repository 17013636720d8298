#include "Platform/TransferNotifications.h"

#include "TransferCore/Listing/CountText.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace corvane {

namespace {

constexpr const char *notificationsService = "org.freedesktop.Notifications";
constexpr const char *notificationsPath = "/org/freedesktop/Notifications";
// The server's own choice of how long a notification stays.
constexpr qint32 serverTimeout = -1;

QString translated(const char *text)
{
    return QCoreApplication::translate("TransferNotifications", text);
}

QString bodyOf(std::int64_t transferred, std::int64_t failed, std::int64_t needDecision)
{
    QStringList lines{
        translated(pluralForm(transferred, "%1 file transferred", "%1 files transferred").data())
            .arg(transferred)};
    if (failed > 0)
        lines.append(translated("%1 failed").arg(failed));
    if (needDecision > 0)
        lines.append(translated("%1 need a decision").arg(needDecision));
    return lines.join(QStringLiteral(" \u00B7 "));
}

} // namespace

TransferNotifications::TransferNotifications(QDBusConnection bus, QObject *parent)
    : QObject(parent), bus_(std::move(bus))
{}

void TransferNotifications::postTransferFinished(std::int64_t transferred, std::int64_t failed,
                                                 std::int64_t needDecision)
{
    if (!bus_.isConnected())
        return;
    waiting_.push_back(bodyOf(transferred, failed, needDecision));
    if (waiting_.size() == 1)
        askAndPostFirst();
}

void TransferNotifications::askAndPostFirst()
{
    // Whether a notification service runs now is the desktop's answer to "may we post?". One question at a
    // time, so that the notifications keep the order in which they were posted.
    QDBusMessage asking = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    asking << QString::fromLatin1(notificationsService);
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(asking), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<bool> owned = *finished;
        if (!owned.isError() && owned.value())
            post(waiting_.front());
        waiting_.pop_front();
        if (!waiting_.empty())
            askAndPostFirst();
    });
}

void TransferNotifications::post(const QString &body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(notificationsService), QString::fromLatin1(notificationsPath),
        QString::fromLatin1(notificationsService), QStringLiteral("Notify"));
    call << QStringLiteral("Corvane") << quint32{0} << QString() << translated("Transfer finished") << body
         << QStringList() << QVariantMap() << serverTimeout;
    // The answer (the notification's number) is of no use, and a failure changes nothing.
    call.setAutoStartService(false);
    bus_.send(call);
}

} // namespace corvane
