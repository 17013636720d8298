/*
 * Decides from a leftover finalize intent whether an item runs again or ends here. The intent is
 * found by its partial and target paths, both paths are observed, and the journal's verdict picks
 * the branch. That verdict is saved before any item state is recorded, so a throw on the way
 * leaves the item's state untouched.
 */
#include "TransferCore/Execution/EarlierAttempt.h"

#include "TransferCore/Execution/ExecutorContext.h"
#include "TransferCore/Execution/IntentJournal.h"
#include "TransferCore/Execution/PathChecks.h"

namespace corvane {

std::optional<TransferOutcome>
reconcileEarlierAttempt(const ExecutorContext &context, const TransferItem &item, TransferOperation operation,
                        FileService &destination, std::stop_token stop,
                        std::optional<std::span<const OperationIntent>> intents)
{
    if (intents && intents->empty())
        return std::nullopt; // no intent to settle: the partial file's name is not needed
    const std::string partial = context.partialPathOn(item, destination, stop);
    IntentJournal journal(context.store());
    // A missing `intents` and an empty one differ: missing means the store is read here, empty has
    // already returned above.
    std::optional<OperationIntent> intent =
        intents ? IntentJournal::earlierFinalizeAmong(*intents, partial, item.targetPath)
                : journal.earlierFinalize(partial, item.targetPath);
    if (!intent)
        return std::nullopt;

    PathObservations observations;
    observations.set(partial, observe(destination, partial, TransferSide::destination, stop));
    observations.set(item.targetPath, observe(destination, item.targetPath, TransferSide::destination, stop));
    const Reconciliation verdict = journal.settle(*intent, observations);

    switch (verdict.kind) {
    case Reconciliation::Kind::notPerformed:
        return std::nullopt;
    case Reconciliation::Kind::unresolved:
        context.recordState(item, TransferState::needsAttention);
        return TransferOutcome::needsAttention(item.targetPath + ": " + verdict.reason);
    case Reconciliation::Kind::confirmed:
        break;
    }
    // The size the intent expected wins over the item's stored offset, which can lag behind. With
    // an expected size of 5000 and a verifiedOffset of 4096, 5000 is recorded; without an expected
    // size, 4096 is.
    const std::int64_t offset =
        intent->expected && intent->expected->size ? *intent->expected->size : item.verifiedOffset;
    // The confirmed intent covers only the step at the destination, and the source is not
    // reachable from here, so a move cannot be reported as completed.
    if (operation == TransferOperation::move) {
        context.recordState(item, TransferState::needsAttention, offset, VerificationLevel::sizeChecked);
        return TransferOutcome::needsAttention(item.targetPath + " arrived in an earlier attempt, but " +
                                               item.sourcePath + " was not removed; both copies still exist");
    }
    context.recordState(item, TransferState::completed, offset, VerificationLevel::sizeChecked);
    context.send(transferevent::Finished{item.id, VerificationLevel::sizeChecked});
    return TransferOutcome::completed(VerificationLevel::sizeChecked);
}

} // namespace corvane
