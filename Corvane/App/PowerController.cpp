/*
 * Turns sleep, wake and network events of the system into work on the transfer queue. followSystem
 * has to run before the other two follow calls: the sleep observer is made there, and the network
 * source stored there is what followNetwork hands to the monitor. The reactions return futures,
 * most of them finished from a callback, so that whoever raised the event can tell when the work
 * is over.
 */
#include "Corvane/App/PowerController.h"

#include "Corvane/Panes/TabLayoutsController.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/TransferActivity.h"
#include "Corvane/Shared/DiagnosticsModel.h"
#include "Corvane/Threads/FutureSteps.h"
#include "Platform/LogindInhibitor.h"
#include "Platform/PowerObserver.h"
#include "Platform/SleepInhibitor.h"

#include <QPointer>

namespace corvane {

PowerController::PowerController(Models models, QObject *parent)
    : QObject(parent), queue_(models.queue), diagnostics_(models.diagnostics), activity_(models.activity),
      tabLayouts_(models.tabLayouts), network_(models.network)
{}

PowerController::~PowerController() = default;

void PowerController::followSystem(const QDBusConnection &bus, NetworkMonitor::Source network)
{
    networkSource_ = network;
    observer_ = std::make_unique<PowerObserver>(bus);
    // The activity takes ownership of this inhibitor, while the observer stays with the
    // controller.
    activity_.setSleepInhibitor(std::make_unique<LogindInhibitor>(bus, LogindInhibitor::Mode::block));
}

void PowerController::followSleep()
{
    if (!observer_)
        return;
    const QPointer<PowerController> self = this;
    // A callback that finds the controller gone answers with a finished future, so its caller has
    // nothing to wait for.
    observer_->start([self] { return self ? self->prepareForSleep() : QtFuture::makeReadyFuture(); },
                     [self] { return self ? self->recheckAfterWake() : QtFuture::makeReadyFuture(); });
}

void PowerController::followNetwork()
{
    network_.start(
        [self = QPointer<PowerController>(this)] {
            return self ? self->requeueAfterNetworkReturn() : QtFuture::makeReadyFuture();
        },
        networkSource_);
}

QFuture<void> PowerController::prepareForSleep()
{
    diagnostics_.record("power", "system is going to sleep; pausing the queue");
    auto done = startedPromise();
    // The promise is finished in the callback and not after the call, so the future stays open
    // until the pausing is over.
    queue_.jobs().pauseAllAndWait([done] { done->finish(); });
    return done->future();
}

QFuture<void> PowerController::recheckAfterWake()
{
    diagnostics_.record("power", "system woke; re-checking the queue");
    auto done = startedPromise();
    // The steps are nested to run strictly one after another: jobs, then tab layouts, then the
    // activity, which is updated only when both are back.
    whenFinished(restoreUnfinishedJobs(), this, [this, done] {
        whenFinished(tabLayouts_.loadTabSets(), this, [this, done] {
            activity_.update();
            done->finish();
        });
    });
    return done->future();
}

QFuture<void> PowerController::requeueAfterNetworkReturn()
{
    diagnostics_.record("network", "a network is available again; requeueing what was waiting");
    queue_.transferQueues().requeueWaitingForNetwork();
    // Nothing is waited for after the requeueing call, so the future is finished already.
    return QtFuture::makeReadyFuture();
}

QFuture<void> PowerController::restoreUnfinishedJobs()
{
    auto done = startedPromise();
    queue_.restore().restoreJobs([done] { done->finish(); });
    return done->future();
}

} // namespace corvane
