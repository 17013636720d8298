/*
 * Ties logind's sleep signal to the two handlers and to the delay lock. Going to sleep runs
 * onSleep_ and closes the lock when its future ends; waking takes the lock again, then runs
 * onWake_.
 */
#include "Platform/PowerObserver.h"

#include "TransferCore/SystemLog.h"

#include <QDBusError>

namespace corvane {

PowerObserver::PowerObserver(QDBusConnection bus, QObject *parent)
    : QObject(parent), bus_(bus), delay_(bus, LogindInhibitor::Mode::delay)
{}

void PowerObserver::start(Handler onSleep, Handler onWake)
{
    if (started_)
        return;
    started_ = true;
    onSleep_ = std::move(onSleep);
    onWake_ = std::move(onWake);
    const bool following =
        bus_.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                     this, SLOT(prepareForSleep(bool)));
    if (!following)
        SystemLog::write(SystemLog::Level::error, "power",
                         "cannot follow the system's sleep: " + bus_.lastError().message().toStdString());
    delay_.begin(QString::fromUtf8(delayReason));
}

void PowerObserver::prepareForSleep(bool sleeping)
{
    if (!sleeping) {
        ++wakes_;
        delay_.begin(QString::fromUtf8(delayReason));
        if (onWake_)
            onWake_();
        return;
    }
    QFuture<void> paused = onSleep_ ? onSleep_() : QtFuture::makeReadyFuture();
    // A wake that came meanwhile took the lock for the next sleep: it stays.
    const auto letSleep = [this, wakes = wakes_] {
        if (wakes == wakes_)
            delay_.end();
    };
    // A cancelled future skips then, so onCanceled closes the lock too; otherwise sleep would wait
    // out logind's limit.
    paused.then(this, letSleep).onCanceled(this, letSleep);
}

} // namespace corvane
