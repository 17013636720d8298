#include "TransferCore/Execution/CopyPreparation.h"

#include "TransferCore/Execution/ConflictResolver.h"
#include "TransferCore/Execution/EarlierAttempt.h"
#include "TransferCore/Execution/ExecutorContext.h"
#include "TransferCore/Execution/PathChecks.h"
#include "TransferCore/Execution/SymbolicLinks.h"
#include "TransferCore/FileService.h"
#include "TransferCore/PathText.h"
#include "TransferCore/Stores/StateStore.h"

namespace corvane {
namespace {

TransferOutcome stopForAttention(const ExecutorContext &context, const CopyRun &run, std::string reason)
{
    context.recordState(run.working, TransferState::needsAttention);
    return TransferOutcome::needsAttention(std::move(reason));
}

// The names in the target's folder, listed only when keep-both may have to find a free one.
std::vector<std::string> namesBesideTarget(CopyRun &run)
{
    std::vector<std::string> names;
    if (run.policy != ConflictPolicy::keepBoth || run.startObservation.kind == PathObservation::Kind::absent)
        return names;
    const std::vector<RemoteEntry> entries = withSide(TransferSide::destination, [&] {
        return run.destination.listDirectory(PathText::folderOf(run.working.targetPath), run.stop);
    });
    names.reserve(entries.size());
    for (const RemoteEntry &entry : entries)
        names.push_back(entry.name);
    return names;
}

std::optional<TransferOutcome> keepBoth(const ExecutorContext &context, CopyRun &run, const std::string &name)
{
    const std::string freePath = PathText::join(PathText::folderOf(run.working.targetPath), name);
    run.working = run.working.retargeted(freePath);
    run.startObservation = observe(run.destination, freePath, TransferSide::destination, run.stop);
    if (run.startObservation.kind != PathObservation::Kind::absent)
        return stopForAttention(context, run,
                                "no free name was found next to " + freePath + ", so nothing was replaced");
    context.store().saveItems(std::span(&run.working, 1));
    return std::nullopt;
}

// The source as the listing showed it, or as a stat shows it now.
void readSource(CopyRun &run)
{
    run.sourceListed = run.listing == ListingUse::trusted;
    if (run.sourceListed)
        run.sourceEntry =
            run.working.listed->sourceEntry(std::string(PathText::lastComponent(run.working.sourcePath)));
    else
        run.sourceEntry =
            withSide(TransferSide::source, [&] { return run.source.stat(run.working.sourcePath, run.stop); });
    run.attemptSnapshot = snapshotOf(run.sourceEntry);
}

// The target as the listing showed it (no such name), or as a look shows it now.
void lookAtTarget(CopyRun &run)
{
    run.targetListed =
        run.listing == ListingUse::trusted && run.working.listed->target == ListedAttributes::Target::absent;
    run.startObservation = run.targetListed ? PathObservation::absent()
                                            : observe(run.destination, run.working.targetPath,
                                                      TransferSide::destination, run.stop);
}

} // namespace

std::optional<TransferOutcome> prepareCopy(const ExecutorContext &context, CopyRun &run)
{
    // Nothing of the item has changed yet: recovery needs no record of this step.
    context.recordStateDeferred(run.working, TransferState::preparing);
    if (auto settled = reconcileEarlierAttempt(context, run.working, run.operation, run.destination, run.stop,
                                               run.earlierIntents))
        return settled;

    readSource(run);
    // Never followed: nothing is opened or written for a link, and there is nothing to retry.
    if (run.sourceEntry.kind == RemoteEntry::Kind::symlink) {
        context.recordState(run.working, TransferState::cancelled);
        return TransferOutcome::skipped(linkNotCopiedText(run.working.sourcePath));
    }
    lookAtTarget(run);

    // A guarded replace whose file is gone: writing it would bring back what someone removed.
    if (run.targetExpected && run.startObservation.kind == PathObservation::Kind::absent)
        return stopForAttention(context, run,
                                run.working.targetPath +
                                    " is no longer there, so nothing was written in its place");

    const std::string originalTarget = run.working.targetPath;
    const SourceKind kind =
        run.sourceEntry.kind == RemoteEntry::Kind::directory ? SourceKind::directory : SourceKind::file;
    const ConflictOutcome decision = ConflictResolver::resolve(
        kind, run.startObservation, originalTarget, run.policy, namesBesideTarget(run), run.attemptSnapshot);
    switch (decision.kind) {
    case ConflictOutcome::Kind::proceed:
        if (kind == SourceKind::directory) // never read, written or later deleted as if it were one file
            return stopForAttention(context, run,
                                    run.working.sourcePath + " is a folder, so it is not copied as a file");
        return std::nullopt;
    case ConflictOutcome::Kind::renameTo:
        return keepBoth(context, run, decision.text);
    case ConflictOutcome::Kind::ask: {
        const auto &question = std::get<interaction::ResolveConflict>(*decision.request);
        context.send(transferevent::InteractionRequired{run.working.id, *decision.request});
        context.recordState(run.working, TransferState::needsAttention);
        return TransferOutcome::conflict(originalTarget, question.comparison);
    }
    case ConflictOutcome::Kind::refuse:
        return stopForAttention(context, run, decision.text);
    case ConflictOutcome::Kind::skip:
        break;
    }
    context.recordState(run.working, TransferState::cancelled);
    return TransferOutcome::skipped();
}

} // namespace corvane
