#pragma once

// What the application does when the system sleeps and wakes and when the network comes back: before sleep
// the queue pauses, after wake the unfinished jobs are restored and the saved tab layouts read again, and a
// network's return requeues what waited for one. Each reaction is recorded in the diagnostic log. The
// unfinished jobs' restoring is also the start sequence's step.
//
// Lives on the GUI thread; every member is called there and returns at once. The models given must outlive
// the controller.

#include "Platform/NetworkMonitor.h"

#include <QFuture>
#include <QObject>

#include <memory>

class QDBusConnection;

namespace corvane {

class DiagnosticsModel;
class PowerObserver;
class QueueModel;
class TabLayoutsController;
class TransferActivity;

class PowerController : public QObject {
    Q_OBJECT
public:
    struct Models {
        QueueModel &queue;
        DiagnosticsModel &diagnostics;
        TransferActivity &activity;
        TabLayoutsController &tabLayouts;
        NetworkMonitor &network;
    };

    // Follows no sleep and hears of the network only through network().report until told otherwise.
    explicit PowerController(Models models, QObject *parent = nullptr);
    ~PowerController() override;

    // What to follow of the system once followSleep and followNetwork run: the sleep signal and the sleep
    // locks of logind on `bus` (the transfer activity's and the one that lets the queue pause before sleep),
    // and the network from `network`. The application gives the system bus and the system's network
    // information; a controller given nothing follows no sleep, holds no lock and hears of the network only
    // through the monitor's report, so tests reach no system service (they give a private bus). Before
    // followSleep and followNetwork only.
    void followSystem(const QDBusConnection &bus, NetworkMonitor::Source network);
    // Starts following the system's sleep: prepareForSleep before it, recheckAfterWake after it. Nothing
    // without followSystem.
    void followSleep();
    // Starts following the network: requeueAfterNetworkReturn on each return. Once.
    void followNetwork();

    // Before the system sleeps: records "system is going to sleep; pausing the queue" and pauses every job
    // that has rows; finishes once they have all settled.
    QFuture<void> prepareForSleep();
    // Once the system has woken: records "system woke; re-checking the queue", restores the unfinished jobs,
    // reloads the saved tab layouts and brings the transfer activity up to date; finishes after that.
    QFuture<void> recheckAfterWake();
    // When a network is available again: records "a network is available again; requeueing what was
    // waiting" and requeues every item that waited for one (paused jobs stay paused).
    QFuture<void> requeueAfterNetworkReturn();
    // Puts the unfinished jobs back into their queues; finishes once the rows show them.
    QFuture<void> restoreUnfinishedJobs();

private:
    QueueModel &queue_;
    DiagnosticsModel &diagnostics_;
    TransferActivity &activity_;
    TabLayoutsController &tabLayouts_;
    NetworkMonitor &network_;
    std::unique_ptr<PowerObserver> observer_; // none until followSystem
    NetworkMonitor::Source networkSource_ = NetworkMonitor::Source::reportsOnly;
};

} // namespace corvane
