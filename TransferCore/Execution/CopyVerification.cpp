/*
 * Decides, once the data is written, whether the partial file may be moved into place, by
 * comparing byte counts and looking at both sides again; file contents are not compared. What
 * lookPastCoarseListedDate learns stays in the CopyRun, so it has to run before verifyCopy to
 * spare that a second look at the source. A mismatch on a source taken from a listing throws
 * ListingStale, while other mismatches end the run as needsAttention. When verifyCopy returns
 * none, run.reached and run.partialEntry are set for the finalizing step.
 */
#include "TransferCore/Execution/CopyVerification.h"

#include "TransferCore/Execution/ExecutorContext.h"
#include "TransferCore/Execution/PathChecks.h"

#include <string>

namespace corvane {
namespace {

// The offset stored with the state tells what is known of the partial file: writtenCount when only
// the source is in doubt, 0 when the file is gone, none when its size is uncertain.
TransferOutcome stopForAttention(const ExecutorContext &context, const CopyRun &run, std::string reason,
                                 std::optional<std::int64_t> verifiedOffset)
{
    context.recordState(run.working, TransferState::needsAttention, verifiedOffset);
    return TransferOutcome::needsAttention(std::move(reason));
}

} // namespace

// Swaps a listed date coarser than a second for the one a fresh look gives, because the finished
// file's date is later set from sourceEntry.
void lookPastCoarseListedDate(CopyRun &run, ByteReader &reader)
{
    if (!run.sourceListed || run.sourceEntry.kind != RemoteEntry::Kind::file || !run.sourceEntry.modifiedAt ||
        run.sourceEntry.modifiedPrecision <= DatePrecision::second)
        return;
    std::optional<RemoteEntry> looked;
    if (run.sourceLookedAtClose) {
        reader.close(); // all of its data was read: a reader that looks with its close has looked
        looked = reader.entryAfterClose();
    }
    const PathObservation now =
        looked ? PathObservation::present(*looked)
               : observe(run.source, run.working.sourcePath, TransferSide::source, run.stop);
    // Has to compare before the listed date is overwritten below; afterwards the check would hold
    // the new look against itself.
    if (now.kind != PathObservation::Kind::present || !agreesWithEarlierLook(*now.entry, run.sourceEntry))
        throw ListingStale{};
    run.sourceAfterClose = now.entry;
    run.sourceEntry.modifiedAt = now.entry->modifiedAt;
    run.sourceEntry.modifiedPrecision = now.entry->modifiedPrecision;
    // Both snapshots are rebuilt from the finer date, so the run and its item keep describing the
    // same source.
    run.attemptSnapshot = snapshotOf(run.sourceEntry);
    run.working.snapshot = run.attemptSnapshot;
}

std::optional<TransferOutcome> verifyCopy(const ExecutorContext &context, CopyRun &run)
{
    const std::optional<std::int64_t> reported = run.sourceEntry.size;
    context.send(transferevent::Progress{run.working.id, run.writtenCount, reported});
    context.announce(run.working, TransferState::verifying);

    // writtenCount includes bytes kept from a resume: starting at 600 and adding 400 gives 1000,
    // which matches a reported 1000. A source without a reported size passes here but stays
    // unverified.
    if (reported && *reported != run.writtenCount) {
        if (run.sourceListed)
            throw ListingStale{};
        return stopForAttention(context, run,
                                "the destination received " + std::to_string(run.writtenCount) +
                                    " bytes but the source reported " + std::to_string(*reported),
                                run.writtenCount);
    }
    run.reached = reported ? VerificationLevel::sizeChecked : VerificationLevel::unverified;

    if (run.sourceEntry.kind == RemoteEntry::Kind::file) {
        // The reader's own look right after its close, where it took one, is the stat asked for here.
        const PathObservation source = run.sourceAfterClose ? PathObservation::present(*run.sourceAfterClose)
                                                            : observe(run.source, run.working.sourcePath,
                                                                      TransferSide::source, run.stop);
        const bool changed = source.kind != PathObservation::Kind::present ||
                             !agreesWithEarlierLook(*source.entry, run.sourceEntry);
        if (changed && run.sourceListed)
            throw ListingStale{};
        if (changed)
            return stopForAttention(context, run,
                                    run.working.sourcePath + " changed while it was copied, so " +
                                        run.partialPath + " was not moved into place",
                                    run.writtenCount);
    }

    // The writer's own look right after the close, where it took one, is the stat asked for here.
    const PathObservation partial = run.partialAfterFinish ? PathObservation::present(*run.partialAfterFinish)
                                                           : observe(run.destination, run.partialPath,
                                                                     TransferSide::destination, run.stop);
    switch (partial.kind) {
    case PathObservation::Kind::absent:
        // Nothing of the transferred data is left to resume from.
        return stopForAttention(
            context, run,
            run.partialPath + " disappeared before it could be moved into place, so nothing was replaced", 0);
    case PathObservation::Kind::unreadable:
        return stopForAttention(context, run,
                                run.partialPath +
                                    " could not be read back, so its size is not known and it was "
                                    "not moved into place",
                                std::nullopt);
    case PathObservation::Kind::present:
        break;
    }
    // Kept because finalizing works out the finished file's mode from these permissions.
    run.partialEntry = *partial.entry;
    // A destination that reports no size passes. With 4096 sent and 4000 held, the run stops and
    // no offset is given as verified.
    if (run.partialEntry.size && *run.partialEntry.size != run.writtenCount)
        return stopForAttention(context, run,
                                run.partialPath + " holds " + std::to_string(*run.partialEntry.size) +
                                    " bytes after " + std::to_string(run.writtenCount) +
                                    " were sent, so it was not moved into place",
                                std::nullopt);
    return std::nullopt;
}

} // namespace corvane
