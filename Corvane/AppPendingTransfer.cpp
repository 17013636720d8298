// The application model's copies and moves between the panes: staging one for the confirmation sheet, and
// carrying it out once the user has confirmed it.

#include "Corvane/AppModel.h"
#include "Corvane/FutureSteps.h"

namespace corvane {

namespace {

std::optional<Uuid> profileID(const PaneModel &pane)
{
    return pane.profile() ? std::optional(pane.profile()->id()) : std::nullopt;
}

} // namespace

void AppModel::requestTransfer(TransferOperation operation)
{
    PaneModel &source = focusedPane();
    PaneModel &destination = otherPane();
    PendingTransfer staged;
    // Sources and names from the same entries, so that they stay in step.
    for (const RemoteEntry &entry : source.targets()) {
        if (std::optional<std::string> path = source.fullPath(entry)) {
            staged.sources.push_back(std::move(*path));
            staged.names.push_back(entry.name);
        }
    }
    if (staged.sources.empty())
        return;
    staged.id = Uuid::random();
    staged.operation = operation;
    staged.source = &source;
    staged.destination = &destination;
    staged.destinationLocation = destination.location();
    staged.destinationProfileID = profileID(destination);
    staged.sourceProfileID = profileID(source);
    staged.policy = preferences_->defaultConflictPolicy();
    staged.alreadyThere = namesAlreadyThere(destination, staged.names);
    staged.sourcesElsewhere = false;
    setPendingTransfer(std::move(staged));
}

QFuture<void> AppModel::confirmPendingTransfer(ConflictPolicy policy)
{
    if (!pendingTransfer_)
        return QtFuture::makeReadyFuture();
    const PendingTransfer pending = std::move(*pendingTransfer_);
    setPendingTransfer(std::nullopt);
    // A tab closed while the sheet was open counts as a pane that no longer shows what was staged.
    if (!pending.source || !pending.destination || profileID(*pending.source) != pending.sourceProfileID ||
        profileID(*pending.destination) != pending.destinationProfileID) {
        setMessage(Message::notice, tr("A pane was connected to another server while the confirmation was "
                                       "open, so nothing was transferred."));
        return QtFuture::makeReadyFuture();
    }
    return queueTransfer(pending.sources, pending.source.data(), *pending.destination,
                         pending.destinationLocation, pending.operation, policy);
}

} // namespace corvane
