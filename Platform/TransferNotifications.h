#pragma once

// "Transfer finished" through the desktop's notification service (org.freedesktop.Notifications on the
// session bus). A desktop may post notifications when that name has an owner; without one nothing is sent,
// nothing is started on demand and nothing is reported. The notification carries counts only: the title
// "Transfer finished" and a body of "<n> file(s) transferred", then "<n> failed" and "<n> need a decision"
// when those are above zero, joined by " · "; no icon, actions, hints or sound, and the server's own
// timeout. The service's answer is not awaited and a failure is ignored.
//
// Nothing here blocks: the owner check and the notification are calls whose answers arrive on the event
// loop. Use from the GUI thread.

#include "Platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <deque>

namespace corvane {

class TransferNotifications final : public QObject, public DesktopNotifications {
public:
    // Posts on `bus` (the session bus; tests give a private one).
    explicit TransferNotifications(QDBusConnection bus, QObject *parent = nullptr);

    void postTransferFinished(std::int64_t transferred, std::int64_t failed,
                              std::int64_t needDecision) override;

private:
    // Asks whether the service runs and posts the first waiting body if it does, then the next one.
    void askAndPostFirst();
    void post(const QString &body);

    QDBusConnection bus_;
    std::deque<QString> waiting_; // bodies in the order they were posted; the first one is being asked for
};

} // namespace corvane
