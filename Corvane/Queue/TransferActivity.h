#pragma once

// What the desktop shows of the transfers: the sleep inhibition ("Transferring files") held while a row is
// active, the launcher badge with the counts and the progress, the badge's text for the main window's title,
// and "Transfer finished" when the user wants it. Follows the queue's counts (one update a turn of the event
// loop) and its bytes (a few updates a second).
//
// Lives on the GUI thread; every member is called there and returns at once. The queue and the preferences
// given must outlive it.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QDBusConnection;
class QTimer;

namespace corvane {

class DesktopNotifications;
class LauncherBadge;
class Preferences;
class QueueModel;
class SleepInhibitor;
class Uuid;

class TransferActivity : public QObject {
    Q_OBJECT
public:
    // Holds no inhibition, shows no badge and posts nothing until the desktop's own are given.
    TransferActivity(QueueModel &queue, Preferences &preferences, QObject *parent = nullptr);
    ~TransferActivity() override;

    // Holds the sleep inhibition while a row is active and releases it when none is; tells the launcher badge
    // the counts and the progress, and sets badgeText to match.
    void update();
    // What the launcher badge shows ("3", "…", "45%"), empty for none; the main window's title carries it.
    // Changes only with update, never with the bytes alone.
    const QString &badgeText() const { return badgeText_; }
    // Rows neither finished (completed, failed, cancelled) nor waiting for the user (paused, needsAttention).
    std::int64_t activeCount() const;
    // Bytes confirmed over total bytes of the unfinished rows; none without such rows, when one has no size,
    // or when the total is below one byte. Sums saturate; the fraction is not clamped.
    std::optional<double> overallProgress() const;
    // When the user wants it, posts "Transfer finished" once the job has settled, with the counts of that
    // moment.
    void notifyWhenSettled(const Uuid &jobID);

    // The desktop's sleep inhibition, launcher badge and notifications, in place of those held; an inhibition
    // held is released first.
    void setDesktopServices(std::unique_ptr<SleepInhibitor> inhibitor, std::unique_ptr<LauncherBadge> badge,
                            std::unique_ptr<DesktopNotifications> notifications);
    // The sleep inhibition alone, as setDesktopServices gives it.
    void setSleepInhibitor(std::unique_ptr<SleepInhibitor> inhibitor);
    // The desktop's own launcher entry and notification service on `bus` (the session bus; tests give a
    // private one).
    void followDesktop(const QDBusConnection &bus);

signals:
    void badgeTextChanged();

private:
    // update once the events of this turn of the event loop are handled.
    void schedule();
    // Begins or ends the desktop's sleep inhibition, when it changes.
    void holdSleepInhibition(bool hold);

    QueueModel &queue_;
    Preferences &preferences_;
    std::unique_ptr<SleepInhibitor> sleepInhibitor_;
    std::unique_ptr<LauncherBadge> launcherBadge_;
    std::unique_ptr<DesktopNotifications> notifications_;
    bool holdsSleepInhibition_ = false;
    bool updateDue_ = false;
    // Bytes move with every checkpoint; the badge's fraction follows them a few times a second.
    QTimer *progressTimer_ = nullptr;
    QString badgeText_;
};

} // namespace corvane
