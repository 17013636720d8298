#include "TransferCore/Execution/CopyFinalizing.h"
#include "TransferCore/IgnoredFailure.h"

#include "TransferCore/CopiedFileMode.h"
#include "TransferCore/DurableNames.h"
#include "TransferCore/Execution/ExecutorContext.h"
#include "TransferCore/Execution/FailureText.h"
#include "TransferCore/Execution/IntentJournal.h"
#include "TransferCore/Execution/IntentObservation.h"
#include "TransferCore/Execution/IntentReconciler.h"
#include "TransferCore/Execution/PathChecks.h"
#include "TransferCore/FileService.h"

namespace corvane {
namespace {

using IntentState = OperationIntent::State;

TransferOutcome stopForAttention(const ExecutorContext &context, const CopyRun &run, std::string reason,
                                 std::optional<VerificationLevel> level = std::nullopt)
{
    context.recordState(run.working, TransferState::needsAttention, run.writtenCount, level);
    return TransferOutcome::needsAttention(std::move(reason));
}

bool canReplaceInOneStep(const Capabilities &capabilities)
{
    return capabilities.supports(Capability::atomicReplace) || capabilities.supports(Capability::safeReplace);
}

// The mode the finished file should have: a replaced file's own, else the partial file's made a copy of the
// source's (copiedFileMode). None when it cannot be told.
std::optional<std::uint16_t> finishedMode(const CopyRun &run, const PathObservation &target)
{
    if (target.kind == PathObservation::Kind::present && target.entry->kind == RemoteEntry::Kind::file &&
        target.entry->permissions)
        return *target.entry->permissions;
    if (!run.sourceEntry.permissions || !run.partialEntry.permissions)
        return std::nullopt;
    return copiedFileMode(*run.partialEntry.permissions, *run.sourceEntry.permissions);
}

void setFinishedMode(const CopyRun &run, const PathObservation &target)
{
    const std::optional<std::uint16_t> mode = finishedMode(run, target);
    if (!mode || *mode == run.partialEntry.permissions ||
        !run.destination.capabilities().supports(Capability::permissions))
        return;
    withSide(TransferSide::destination,
             [&] { run.destination.setPermissions(*mode, run.partialPath, run.stop); });
}

// Renames the partial file over a free target name, or replaces the existing target with it in one step.
// False, with the intent stored notPerformed, when the destination has no one-step replace.
bool moveIntoPlace(CopyRun &run, IntentJournal &journal, OperationIntent &intent)
{
    if (run.targetWasAbsent) {
        withSide(TransferSide::destination,
                 [&] { run.destination.rename(run.partialPath, run.working.targetPath, run.stop); });
        return true;
    }
    if (!canReplaceInOneStep(run.destination.capabilities())) {
        journal.update(intent, IntentState::notPerformed);
        return false;
    }
    withSide(TransferSide::destination,
             [&] { run.destination.replaceAtomically(run.partialPath, run.working.targetPath, run.stop); });
    return true;
}

std::string changedWhileTransferred(const CopyRun &run)
{
    return run.working.targetPath +
           " changed while the file was transferred, so nothing was replaced; the transferred copy is kept "
           "at " +
           run.partialPath;
}

// After a failed move into place: what its two paths hold decides. None when the move happened after all
// (the intent then carries confirmed, not yet stored); otherwise the run's end, or the failure thrown on.
std::optional<TransferOutcome> settleFailedMove(const ExecutorContext &context, CopyRun &run,
                                                IntentJournal &journal, OperationIntent &intent,
                                                const std::exception_ptr &failure)
{
    PathObservations observations;
    observations.set(run.partialPath, observePath(run.destination, run.partialPath, run.stop));
    observations.set(run.working.targetPath, observePath(run.destination, run.working.targetPath, run.stop));
    const Reconciliation verdict = IntentReconciler::settle(intent, observations);
    switch (verdict.kind) {
    case Reconciliation::Kind::confirmed:
        return std::nullopt;
    case Reconciliation::Kind::notPerformed:
        journal.update(intent, IntentState::notPerformed);
        std::rethrow_exception(failure);
    case Reconciliation::Kind::unresolved:
        break;
    }
    journal.update(intent, IntentState::unresolved);
    return stopForAttention(context, run, run.working.targetPath + ": " + verdict.reason);
}

void setModificationTime(const CopyRun &run)
{
    if (run.sourceEntry.kind != RemoteEntry::Kind::file || !run.sourceEntry.modifiedAt || run.dateSetAtFinish)
        return;
    try {
        if (run.destination.capabilities().supports(Capability::timestamps))
            run.destination.setModificationTime(*run.sourceEntry.modifiedAt, run.working.targetPath,
                                                run.stop);
    } catch (...) {
        // The file is in place and verified; its date is a courtesy.
        logCurrentFailure("TransferExecutor", "a finished file's date could not be set");
    }
}

} // namespace

std::optional<TransferOutcome> prepareMove(const ExecutorContext &context, CopyRun &run)
{
    const std::string &target = run.working.targetPath;
    // Looked at again whatever the rename does with a taken name: some servers replace the file there. A
    // writer that looked with its finish saves the exchange.
    const PathObservation now = run.targetAtFinish
                                    ? observationOf(*run.targetAtFinish, TransferSide::destination)
                                    : observe(run.destination, target, TransferSide::destination, run.stop);
    if (!observationsMatch(now, run.startObservation)) {
        if (run.targetListed) // taken since the listing: decided again, by the policy
            throw ListingStale{};
        return stopForAttention(context, run, changedWhileTransferred(run));
    }
    // Committed together with the intent, which is stored before anything is moved.
    context.recordStateDeferred(run.working, TransferState::finalizing, run.writtenCount);
    setFinishedMode(run, now);
    run.moveIntent = IntentJournal::unsaved(
        context.locations().destination, OperationIntent::FinalizeUpload{run.partialPath, target},
        SourceSnapshot{run.writtenCount, {}, {}},
        now.kind == PathObservation::Kind::present ? std::optional(snapshotOf(*now.entry)) : std::nullopt);
    return std::nullopt;
}

std::optional<TransferOutcome> moveSavedIntoPlace(const ExecutorContext &context, CopyRun &run)
{
    IntentJournal journal(context.store());
    OperationIntent &intent = *run.moveIntent;
    try {
        if (!moveIntoPlace(run, journal, intent))
            return stopForAttention(context, run,
                                    "this server cannot replace " + run.working.targetPath +
                                        " in one step; the transferred copy is kept at " + run.partialPath);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (run.stop.stop_requested())
            throw TransferError::cancelled(); // cut off: the intent stays open for the next attempt to settle
        if (auto end = settleFailedMove(context, run, journal, intent, failure))
            return end;
    }
    setModificationTime(run);
    return std::nullopt;
}

void makeNameDurable(const CopyRun &run)
{
    if (auto *names = dynamic_cast<DurableNames *>(&run.destination))
        withSide(TransferSide::destination,
                 [&] { names->makeNameDurable(run.working.targetPath, run.stop); });
}

TransferOutcome movedButUnfinished(const ExecutorContext &context, const CopyRun &run,
                                   const std::exception_ptr &failure)
{
    return stopForAttention(context, run,
                            run.working.targetPath +
                                " was moved into place, but what followed failed: " + failureText(failure),
                            run.reached);
}

std::optional<TransferOutcome> recordMoved(const ExecutorContext &context, CopyRun &run)
{
    // The data was made durable before the move, and its name is now. The records below may be committed
    // later, the item's first: a crash before both leaves the intent open for recovery to confirm from the
    // files it finds, and one between them a completed item whose open intent recovery confirms the same way.
    if (run.operation != TransferOperation::move)
        context.recordStateDeferred(run.working, TransferState::completed, run.writtenCount, run.reached);
    try {
        IntentJournal(context.store()).confirmDeferred(*run.moveIntent);
    } catch (...) {
        return movedButUnfinished(context, run, std::current_exception());
    }
    if (run.operation == TransferOperation::move)
        return std::nullopt;
    context.send(transferevent::Finished{run.working.id, run.reached});
    return TransferOutcome::completed(run.reached);
}

std::optional<TransferOutcome> finalizeCopy(const ExecutorContext &context, CopyRun &run)
{
    if (auto end = prepareMove(context, run))
        return end;
    IntentJournal(context.store()).beginAll(std::span(&*run.moveIntent, 1));
    if (auto end = moveSavedIntoPlace(context, run))
        return end;
    try {
        makeNameDurable(run);
    } catch (...) {
        return movedButUnfinished(context, run, std::current_exception());
    }
    return recordMoved(context, run);
}

} // namespace corvane
