// The controller's one way into the queue.

#include "Corvane/Queue/TransfersController.h"

#include "Corvane/Pane/ArchiveRefusal.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/QueueRoutes.h"
#include "Corvane/Queue/TransferActivity.h"
#include "Corvane/Shared/DiagnosticsModel.h"
#include "Corvane/Threads/FutureSteps.h"
#include "TransferCore/Listing/CountText.h"

namespace corvane {

TransfersController::TransfersController(Models models, QObject *parent)
    : QObject(parent), sides_(models.sides), preferences_(models.preferences),
      connections_(models.connections), queue_(models.queue), diagnostics_(models.diagnostics),
      activity_(models.activity), servers_(models.servers)
{}

TransfersController::~TransfersController() = default;

QFuture<void> TransfersController::queueTransfer(std::vector<std::string> sources, PaneModel *source,
                                                 PaneModel &destination, std::optional<std::string> folder,
                                                 TransferOperation operation,
                                                 std::optional<ConflictPolicy> policy)
{
    diagnostics_.record(
        "queue", "queueing " + countText(static_cast<std::int64_t>(sources.size()), "source", "sources"));
    if (const std::optional<QString> refused = archiveRefusal(operation, source, destination)) {
        emit said(AppMessage::notice, *refused);
        return QtFuture::makeReadyFuture();
    }
    TransferRequest request;
    request.terms = routeTerms(queueSideOf(source, connections_), queueSideOf(&destination, connections_),
                               folder.value_or(destination.location()),
                               policy.value_or(preferences_.defaultConflictPolicy()));
    request.sources = std::move(sources);
    request.operation = operation;

    auto done = startedPromise();
    QPointer<PaneModel> target = &destination;
    queue_.jobs().enqueueTransfer(std::move(request),
                                  [this, guard = QPointer(this), target, done](std::optional<Uuid> jobID) {
                                      if (!guard)
                                          return done->finish();
                                      const auto afterReload = [this, jobID, done] {
                                          activity_.update();
                                          if (jobID)
                                              activity_.notifyWhenSettled(*jobID);
                                          done->finish();
                                      };
                                      if (!target) {
                                          afterReload();
                                          return;
                                      }
                                      whenFinished(target->navigation().reload(true), this, afterReload);
                                  });
    return done->future();
}

} // namespace corvane
