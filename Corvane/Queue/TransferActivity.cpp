/*
 * Carries the queue's counts and progress to the desktop. Signals from the queue lead to schedule,
 * which takes the sleep inhibition at once if a row is active and puts the rest off to a single
 * update per turn of the event loop. update reads everything afresh from the queue, so no numbers
 * are passed along and a late call still shows the present state. The desktop services can be
 * exchanged at run time, and the flag for a held inhibition keeps begin and end paired across
 * that.
 */
#include "Corvane/Queue/TransferActivity.h"

#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Queue/QueueModel.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/LauncherBadge.h"
#include "Platform/LauncherEntry.h"
#include "Platform/SleepInhibitor.h"
#include "Platform/TransferBadge.h"
#include "Platform/TransferNotifications.h"
#include "TransferCore/Uuid.h"

#include <QTimer>

namespace corvane {

TransferActivity::TransferActivity(QueueModel &queue, Preferences &preferences, QObject *parent)
    : QObject(parent), queue_(queue), preferences_(preferences),
      sleepInhibitor_(std::make_unique<SleepInhibitor>()), launcherBadge_(std::make_unique<LauncherBadge>()),
      notifications_(std::make_unique<DesktopNotifications>()), progressTimer_(new QTimer(this))
{
    connect(&queue_, &QueueModel::countsChanged, this, &TransferActivity::schedule);
    // The timer is started only while idle and never restarted, so a steady flow of byte changes
    // cannot keep pushing the update back. It fires at most once every 250 ms, about four times a
    // second.
    progressTimer_->setSingleShot(true);
    progressTimer_->setInterval(250);
    connect(progressTimer_, &QTimer::timeout, this, &TransferActivity::schedule);
    connect(&queue_, &QueueModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                if (roles.contains(QueueModel::bytesConfirmedRole) && !progressTimer_->isActive())
                    progressTimer_->start();
            });
}

// Defined here because the header only declares the service classes, and unique_ptr needs them
// complete to delete them.
TransferActivity::~TransferActivity() = default;

std::int64_t TransferActivity::activeCount() const
{
    return queue_.activeCount();
}

std::optional<double> TransferActivity::overallProgress() const
{
    return queue_.unfinishedProgress();
}

void TransferActivity::schedule()
{
    // The first active row holds the inhibition at once, so that a job that starts and ends within one turn
    // of the event loop holds it for that while too; the rest changes with every finished item, and one
    // update per turn is enough for it.
    if (activeCount() > 0)
        holdSleepInhibition(true);
    if (updateDue_)
        return;
    updateDue_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before update runs, so that a change signalled during the update schedules
        // another one.
        updateDue_ = false;
        update();
    });
}

// Repeated calls with the same value do nothing, which lets both schedule and update call this
// freely: one begin is matched by one end.
void TransferActivity::holdSleepInhibition(bool hold)
{
    if (hold == holdsSleepInhibition_)
        return;
    if (hold)
        sleepInhibitor_->begin(tr("Transferring files"));
    else
        sleepInhibitor_->end();
    holdsSleepInhibition_ = hold;
}

void TransferActivity::update()
{
    // Decides again, because the rows that made schedule take the inhibition may have finished
    // within the turn; this is where it is released.
    holdSleepInhibition(activeCount() > 0);
    const std::int64_t stillActive = activeCount();
    const std::int64_t attention = queue_.attentionCount();
    const std::optional<double> progress = overallProgress();
    const bool showsProgress = preferences_.showsDockProgress();
    launcherBadge_->update(stillActive, attention, progress, showsProgress);
    // Uses the same four values as the launcher badge, so the window title and the badge agree.
    // The signal goes out only when the text differs.
    QString text = TransferBadge::decide(stillActive, attention, progress, showsProgress).text();
    if (text != badgeText_) {
        badgeText_ = std::move(text);
        emit badgeTextChanged();
    }
}

void TransferActivity::notifyWhenSettled(const Uuid &jobID)
{
    // The preference is read when the wait is set up; changing it later does not affect a wait
    // already begun.
    if (!preferences_.notifiesOnJobFinish())
        return;
    queue_.jobs().waitForJobs({jobID}, this, [this] {
        // The counts cover all rows of the queue model, not just those of this job.
        const std::int64_t transferred = queue_.rowsIn(TransferState::completed);
        const std::int64_t failed = queue_.rowsIn(TransferState::failed);
        const std::int64_t needDecision = queue_.rowsIn(TransferState::needsAttention);
        notifications_->postTransferFinished(transferred, failed, needDecision);
    });
}

void TransferActivity::setDesktopServices(std::unique_ptr<SleepInhibitor> inhibitor,
                                          std::unique_ptr<LauncherBadge> badge,
                                          std::unique_ptr<DesktopNotifications> notifications)
{
    setSleepInhibitor(std::move(inhibitor));
    launcherBadge_ = std::move(badge);
    notifications_ = std::move(notifications);
}

void TransferActivity::setSleepInhibitor(std::unique_ptr<SleepInhibitor> inhibitor)
{
    // The old inhibitor must end what it began before it is destroyed. With the flag cleared, the
    // next schedule or update that finds active rows begins on the new one.
    if (holdsSleepInhibition_)
        sleepInhibitor_->end();
    holdsSleepInhibition_ = false;
    sleepInhibitor_ = std::move(inhibitor);
}

// Replaces the badge and the notifications but leaves the sleep inhibitor as it is. The new badge
// gets its first values with the next update.
void TransferActivity::followDesktop(const QDBusConnection &bus)
{
    launcherBadge_ = std::make_unique<LauncherEntry>(bus);
    notifications_ = std::make_unique<TransferNotifications>(bus);
}

} // namespace corvane
