// The controller's one way into the queue.

#include "Corvane/Queue/TransfersController.h"

#include "Corvane/Pane/ArchiveRefusal.h"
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

// Reads both panes before anything asynchronous starts, hands the finished request to the queue
// and returns a future that the enqueue callback completes. Navigating a pane afterwards does not
// redirect the job.
QFuture<void> TransfersController::queueTransfer(std::vector<std::string> sources, PaneModel *source,
                                                 PaneModel &destination, std::optional<std::string> folder,
                                                 TransferOperation operation,
                                                 std::optional<ConflictPolicy> policy)
{
    diagnostics_.record(
        "queue", "queueing " + countText(static_cast<std::int64_t>(sources.size()), "source", "sources"));
    // A refusal returns a finished future like any other end, so a caller waiting on it carries on
    // and cannot tell from the future that nothing was queued.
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

    // The folders the enqueue makes, and the destination pane's folder, are listed again on the refresh road
    // that the finished items take too.
    std::vector<TouchedFolder> changed{{request.terms.destination.key(), request.terms.destinationRoot}};
    // With a job root of /a/b and a pane at /a both folders are announced; with both at /a the
    // list keeps its single entry.
    if (destination.location() != request.terms.destinationRoot)
        changed.push_back({request.terms.destination.key(), destination.location()});

    // Shared between this call and the callback, since the callback may run after this method has
    // returned.
    auto done = startedPromise();
    queue_.jobs().enqueueTransfer(std::move(request),
                                  [this, guard = QPointer(this), changed, done](std::optional<Uuid> jobID) {
                                      // Tested before any member is touched, as the controller may
                                      // be destroyed while the enqueue runs. The promise is
                                      // finished even then, so nobody waits on it for ever.
                                      if (!guard)
                                          return done->finish();
                                      // No job ID means that nothing was queued: no folder is
                                      // announced and no notice is arranged, but the activity is
                                      // still updated.
                                      if (jobID)
                                          emit destinationChanged(changed);
                                      activity_.update();
                                      if (jobID)
                                          activity_.notifyWhenSettled(*jobID);
                                      done->finish();
                                  });
    return done->future();
}

} // namespace corvane
