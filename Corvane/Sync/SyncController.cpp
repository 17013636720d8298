// Running what the synchronisation sheet approved: its plan becomes queue work on the route between the two
// folders it scanned, and the sheet closes. The routes are those of the sheet's sides as it scanned them (the
// paths of the plan are theirs), not of whatever the panes show by the time the user runs it.
//
// A two-way run records the pair's new baseline once its jobs have settled, and only when every one of them
// completed: the baseline says "these files are alike on both sides", which is false while a copy or removal
// is paused, failed or waits for a decision. Keeping the earlier baseline then lets the next scan plan the
// unfinished work again instead of reading it as done.

#include "Corvane/Sync/SyncController.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Pane/ArchiveRefusal.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/QueueRoutes.h"
#include "Corvane/Shared/CountWords.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Sync/SyncHandOver.h"
#include "Corvane/Sync/SyncModel.h"
#include "Corvane/Threads/FutureSteps.h"
#include "TransferCore/Sync/SyncPlan.h"
#include "TransferCore/Sync/TwoWaySyncWork.h"

namespace corvane {

namespace {

// What a two-way run has queued so far.
struct QueuedBothWays {
    std::vector<Uuid> jobIDs;
    bool failed = false; // a leg with work came back with no job: nothing of it will run
};

} // namespace

SyncController::SyncController(Models models, QObject *parent)
    : QObject(parent), sides_(models.sides), requests_(models.requests), connections_(models.connections),
      queue_(models.queue), baselines_(std::move(models.baselines))
{}

SyncController::~SyncController() = default;

void SyncController::synchronise()
{
    // A synchronisation may write to either side, and its runs reach a side by its server or this
    // computer's disk: the inside of an archive is neither.
    for (const PaneModel *pane : {&sides_.left().currentTab(), &sides_.right().currentTab()})
        if (const std::optional<QString> refused = archiveRefusal(TransferOperation::copy, nullptr, *pane)) {
            emit said(AppMessage::notice, *refused);
            return;
        }
    requests_.setSync(
        std::make_shared<SyncModel>(sides_.left().currentTab(), sides_.right().currentTab(), baselines_));
}

QString SyncController::staleNoticeSuffix(std::int64_t count)
{
    if (count < 1)
        return {};
    return QLatin1Char(' ') +
           CountWords::counted("SyncController", count,
                               "%1 file changed since this list was made and was left out. "
                               "Scan again to include it.",
                               "%1 files changed since this list was made and were left out. "
                               "Scan again to include them.");
}

QFuture<std::vector<Uuid>> SyncController::runSyncPlan(std::vector<SyncPlan::Entry> entries,
                                                       std::int64_t leftOut)
{
    auto done = startedPromise<std::vector<Uuid>>();
    const std::shared_ptr<SyncModel> sheet = requests_.sync();
    if (!sheet) {
        done->finish();
        return done->future();
    }
    const SyncLeg leg = SyncHandOver::oneWay(entries);
    const SyncModel::Side &source = sheet->source();
    const SyncModel::Side &destination = sheet->destination();
    QueuePlan plan = leg.toQueuePlan(routeTerms(queueSideOf(source.profile, connections_),
                                                queueSideOf(destination.profile, connections_),
                                                destination.place.path(), ConflictPolicy::replace));
    const QString queued =
        CountWords::counted(
            "SyncController", static_cast<std::int64_t>(leg.removals.size()),
            "%1 file queued for removal and %2 for transfer. The queue shows what happens to each.",
            "%1 files queued for removal and %2 for transfer. The queue shows what happens to "
            "each.")
            .arg(QString::number(static_cast<qlonglong>(leg.files.size())));
    queue_.jobs().enqueuePlan(std::move(plan), [this, sheet, done, leftOut, anything = !leg.isEmpty(),
                                                queued](std::vector<Uuid> jobIDs) {
        if (anything)
            emit said(AppMessage::notice, queued + staleNoticeSuffix(leftOut));
        if (requests_.sync() == sheet)
            requests_.setSync(nullptr);
        done->addResult(std::move(jobIDs));
        done->finish();
    });
    return done->future();
}

QFuture<void> SyncController::runBothWays(TwoWaySync::Work work, std::int64_t leftOut)
{
    auto done = startedPromise();
    const std::shared_ptr<SyncModel> sheet = requests_.sync();
    if (!sheet) {
        done->finish();
        return done->future();
    }
    const TwoWaySync::Work queueable = SyncHandOver::queueable(work);
    auto queued = std::make_shared<QueuedBothWays>();
    const auto terms = [this](const SyncModel::Side &from, const SyncModel::Side &to) {
        return routeTerms(queueSideOf(from.profile, connections_), queueSideOf(to.profile, connections_),
                          to.place.path(), ConflictPolicy::replace);
    };
    const QueuePlan toRight =
        SyncHandOver::toRight(queueable).toQueuePlan(terms(sheet->left(), sheet->right()));
    const QueuePlan toLeft =
        SyncHandOver::toLeft(queueable).toQueuePlan(terms(sheet->right(), sheet->left()));

    // Once both legs are queued: the notice, the sheet closed, and the baseline after the jobs have settled.
    auto settle = [this, sheet, queueable, queued, done, leftOut] {
        emit said(AppMessage::notice,
                  tr("Synchronisation queued. The queue shows what happens to each file.") +
                      staleNoticeSuffix(leftOut));
        if (requests_.sync() == sheet)
            requests_.setSync(nullptr);
        queue_.jobs().waitForJobStates(
            queued->jobIDs, this, [this, sheet, queueable, queued, done](const SettledStates &states) {
                if (queued->failed || !JobHandle::allCompleted(states)) {
                    done->finish();
                    return;
                }
                // The sheet has closed: this run keeps its model until the baseline is stored.
                whenFinished(sheet->recordBaselines(queueable), this, [sheet, done] { done->finish(); });
            });
    };
    // Queues `plan` unless it has nothing to do, then goes on with `next`.
    auto enqueue = [this, queued](QueuePlan plan, std::function<void()> next) {
        if (plan.files.empty() && plan.removals.empty()) {
            next();
            return;
        }
        queue_.jobs().enqueuePlan(
            std::move(plan), [queued, next = std::move(next)](std::vector<Uuid> jobIDs) {
                queued->failed = queued->failed || jobIDs.empty();
                queued->jobIDs.insert(queued->jobIDs.end(), jobIDs.begin(), jobIDs.end());
                next();
            });
    };
    enqueue(toRight, [enqueue, toLeft, settle] { enqueue(toLeft, settle); });
    return done->future();
}

void SyncController::registerCommands(CommandRegistry &registry)
{
    registry.add(AppCommand::synchronise, "sync", [this] { synchronise(); });
}

} // namespace corvane
