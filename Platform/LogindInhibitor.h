#pragma once

// One sleep inhibitor lock of systemd-logind ("org.freedesktop.login1" on the system bus). Inhibit answers
// with a file descriptor and the lock lasts exactly as long as some copy of that descriptor is open, so the
// lock is the descriptor: ending it closes it, and a process that dies lets it go with it.
//
// Two modes serve the application. "block" keeps the machine from suspending while transfers run (a desktop
// suspends an idle machine through logind, and a block lock holds that off; closing a laptop's lid still
// suspends, since logind ignores inhibitors for the lid by default). "delay" lets the machine sleep only once
// the lock is closed or logind's delay limit (InhibitDelayMaxSec, five seconds by default) has passed, which
// gives the application the time to pause its queue first.
//
// Nothing here blocks: begin sends the call and the descriptor is kept when the answer arrives on the event
// loop, unless end came first. When logind does not answer, the system log says so and nothing is held.
// Lives on the thread that made it (the GUI thread).

#include "Platform/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

namespace corvane {

class LogindInhibitor final : public QObject, public SleepInhibitor {
    Q_OBJECT
public:
    enum class Mode {
        block, // nothing sleeps while it is held
        delay, // sleep waits until it is closed (at most logind's delay limit)
    };

    // Locks on `bus` (the system bus; tests give a private one) in `mode`, in the name of "Corvane".
    LogindInhibitor(QDBusConnection bus, Mode mode, QObject *parent = nullptr);

    // Asks logind for the lock with `reason`, unless it is held or already asked for.
    void begin(const QString &reason) override;
    // Closes the lock, or drops it when its answer arrives later.
    void end() override;

    // Whether this process holds the descriptor now.
    bool isHeld() const { return descriptor_.isValid(); }

signals:
    // The lock was taken (true) or closed (false).
    void heldChanged(bool held);

private:
    void answered(const QDBusUnixFileDescriptor &descriptor, const QString &failure);

    QDBusConnection bus_;
    Mode mode_;
    bool wanted_ = false;
    bool asking_ = false;
    QDBusUnixFileDescriptor descriptor_;
};

} // namespace corvane
