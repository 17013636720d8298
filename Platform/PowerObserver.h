#pragma once

// The application's view of the system's sleep: systemd-logind's PrepareForSleep signal on the system bus
// ("org.freedesktop.login1"), true just before the machine sleeps and false once it has woken.
//
// So that the queue is paused before the machine sleeps, the observer holds a "delay" inhibitor lock from
// start on: logind sends PrepareForSleep(true), waits for the lock to close (at most its delay limit), then
// suspends. The lock is closed once the sleep handler's future finishes, and taken again on wake, before
// the wake handler runs. Each signal runs its handler at once; nothing is queued, merged or cancelled, so a
// wake that comes while the sleep handler still works runs beside it.
//
// Lives on the GUI thread; the handlers run there. Nothing here blocks.

#include "Platform/LogindInhibitor.h"

#include <QDBusConnection>
#include <QFuture>
#include <QObject>

#include <cstdint>
#include <functional>

namespace corvane {

class PowerObserver final : public QObject {
    Q_OBJECT
public:
    // A reaction to sleep or wake; the future finishes when it is done.
    using Handler = std::function<QFuture<void>()>;

    // "Corvane" locks against sleep with this reason while the sleep handler has not yet run.
    static constexpr const char *delayReason = "Pausing transfers before sleep";

    // Follows `bus` (the system bus; tests give a private one). Follows nothing until start.
    explicit PowerObserver(QDBusConnection bus, QObject *parent = nullptr);

    // Takes the delay lock and follows PrepareForSleep with `onSleep` and `onWake`. Once per observer.
    void start(Handler onSleep, Handler onWake);
    bool isStarted() const { return started_; }

    // The delay lock, for those who watch it.
    const LogindInhibitor &delayLock() const { return delay_; }

private slots:
    void prepareForSleep(bool sleeping);

private:
    QDBusConnection bus_;
    LogindInhibitor delay_;
    Handler onSleep_;
    Handler onWake_;
    bool started_ = false;
    std::uint64_t wakes_ = 0;
};

} // namespace corvane
