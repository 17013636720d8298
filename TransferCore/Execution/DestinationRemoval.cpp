/*
 * Runs one deletion as look, refuse or journal, remove, then judge. Refusals are decided from a
 * single observation before an intent exists, so a refused item leaves nothing in the journal to
 * settle. Once the intent is saved, a successful removal confirms it directly, while a failed one
 * is settled against a second look at the target.
 */
#include "TransferCore/Execution/DestinationRemoval.h"

#include "TransferCore/Execution/ExecutorContext.h"
#include "TransferCore/Execution/IntentJournal.h"
#include "TransferCore/Execution/IntentObservation.h"
#include "TransferCore/Execution/PathChecks.h"
#include "TransferCore/FileService.h"

namespace corvane {
namespace {

TransferOutcome stopForAttention(const ExecutorContext &context, const TransferItem &item, std::string reason)
{
    context.recordState(item, TransferState::needsAttention);
    return TransferOutcome::needsAttention(std::move(reason));
}

} // namespace

TransferOutcome removeAtDestination(const ExecutorContext &context, const TransferItem &item,
                                    FileService &destination, std::stop_token stop)
{
    const std::string &target = item.targetPath;
    context.recordState(item, TransferState::preparing);
    const PathObservation found = observe(destination, target, TransferSide::destination, stop);
    // A target already gone counts as done. No mutation is attempted, so no intent is journalled;
    // the item still passes through removingTarget before completed.
    if (found.kind == PathObservation::Kind::absent) {
        context.recordState(item, TransferState::removingTarget);
        context.recordState(item, TransferState::completed, 0, VerificationLevel::unverified);
        return TransferOutcome::completed(VerificationLevel::unverified);
    }
    if (found.kind == PathObservation::Kind::unreadable)
        return stopForAttention(context, item,
                                target +
                                    " could not be read, so it is not known whether it is still the file "
                                    "that was listed");
    const RemoteEntry &entry = *found.entry;
    // An item without a snapshot skips this comparison, leaving only the folder and capability
    // checks below.
    if (item.snapshot && !entryMatchesSnapshot(entry, *item.snapshot))
        return stopForAttention(context, item,
                                target + " changed since the list was made and was not deleted");
    if (entry.kind == RemoteEntry::Kind::directory)
        return stopForAttention(context, item, target + " is a folder, so it was not deleted as a file");
    if (!destination.capabilities().supports(Capability::remove))
        return stopForAttention(context, item, "this server does not support deleting " + target);

    context.recordState(item, TransferState::removingTarget);
    IntentJournal journal(context.store());
    // Must come before the removal: if saving throws, nothing has been deleted yet. The intent
    // carries the snapshot of the entry just observed, not the one from the listing.
    OperationIntent intent =
        journal.begin(context.locations().destination, OperationIntent::Delete{target}, snapshotOf(entry));
    std::exception_ptr failure;
    try {
        destination.remove(target, stop);
    } catch (...) {
        // Held back instead of thrown, because an error does not prove the entry is still there:
        // the deletion may have happened and only its reply been lost. The second look decides.
        failure = currentErrorWithSide(TransferSide::destination);
    }
    if (!failure) {
        journal.update(intent, OperationIntent::State::confirmed);
        context.recordState(item, TransferState::completed, 0, VerificationLevel::unverified);
        context.send(transferevent::Finished{item.id, VerificationLevel::unverified});
        return TransferOutcome::completed(VerificationLevel::unverified);
    }

    PathObservations observations;
    observations.set(target, observePath(destination, target, stop));
    const Reconciliation verdict = journal.settle(intent, observations);
    switch (verdict.kind) {
    case Reconciliation::Kind::confirmed:
        context.recordState(item, TransferState::completed, 0, VerificationLevel::unverified);
        return TransferOutcome::completed(VerificationLevel::unverified);
    case Reconciliation::Kind::notPerformed:
        // The entry is still there, so the deletion's own error, already marked with the
        // destination side, goes to the caller, which also has to record the item's final state.
        std::rethrow_exception(failure);
    case Reconciliation::Kind::unresolved:
        break;
    }
    return stopForAttention(context, item, target + ": " + verdict.reason);
}

} // namespace corvane
