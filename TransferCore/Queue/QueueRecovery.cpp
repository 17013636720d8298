/*
 * Settles the state store after an interrupted run. The open intents are reconciled once, and
 * their verdicts are then the evidence by which items and finally jobs are moved on. Each step
 * loads jobs and items from the store again, so it sees what the step before has written; only the
 * list of verdicts is handed along in memory.
 */
#include "TransferCore/Queue/QueueRecovery.h"

#include "TransferCore/Execution/IntentObservation.h"
#include "TransferCore/Execution/IntentReconciler.h"
#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <optional>

namespace corvane {
namespace {

using Reconciled = RecoveryReport::Reconciled;

} // namespace

std::vector<OperationIntent> RecoveryReport::unresolvedIntents() const
{
    std::vector<OperationIntent> found;
    for (const Reconciled &pair : reconciled)
        if (pair.verdict.kind == Reconciliation::Kind::unresolved)
            found.push_back(pair.intent);
    return found;
}

bool QueueRecovery::LocalPaths::contains(std::string_view path) const
{
    const std::string composed = toNFC(path);
    if (paths.contains(composed))
        return true;
    // Each dot is tried as the end of a target, since a target may hold dots itself. With the
    // target "/d/a.txt", the path "/d/a.txt.part" is cut to "/d/a", which is no target, and then
    // to "/d/a.txt", which is one.
    for (std::size_t dot = composed.find('.'); dot != std::string::npos; dot = composed.find('.', dot + 1))
        if (targets.contains(composed.substr(0, dot)))
            return true;
    return false;
}

RecoveryReport QueueRecovery::recover(std::stop_token stop) const
{
    RecoveryReport report;
    // The order matters: both item steps need the verdicts, and settleJobs comes last so that a
    // job completed by either of them is not first paused or marked for attention.
    report.reconciled = reconcileOpenIntents(stop);
    completeConfirmedDownloads(report.reconciled, stop);
    settleRemovals(report.reconciled);
    report.jobs = settleJobs(report.reconciled);
    return report;
}

QueueRecovery::LocalPaths QueueRecovery::collectLocalPaths() const
{
    LocalPaths local;
    for (const TransferJob &job : store_->loadJobs()) {
        if (!job.destination.isThisMachine())
            continue; // an upload's source is this machine's, but its intents' paths are the server's
        for (const TransferItem &item : store_->loadItems(job.id)) {
            if (job.source.isThisMachine())
                local.paths.insert(toNFC(item.sourcePath));
            // The target goes into both sets: into paths for an exact match, into targets for
            // names that continue it after a dot. A source path matches only exactly.
            local.paths.insert(toNFC(item.targetPath));
            local.targets.insert(toNFC(item.targetPath));
        }
    }
    return local;
}

std::vector<Reconciled> QueueRecovery::reconcileOpenIntents(std::stop_token stop) const
{
    const LocalPaths local = collectLocalPaths();
    std::vector<Reconciled> reconciled;
    // A copy, because settle changes the intent's state before it is saved.
    for (OperationIntent intent : store_->openIntents()) {
        // An intent that names where its paths live is looked at on this machine only when they live here;
        // one stored before locations were recorded goes by the jobs' local paths.
        const auto isLocal = [&](std::string_view path) {
            return intent.location ? intent.location->isThisMachine() : local.contains(path);
        };
        const PathObservations observations = observeIntentPaths(intent, *fileService_, isLocal, stop);
        const Reconciliation verdict = IntentReconciler::settle(intent, observations);
        // Saved before the intent is moved into the list, which leaves it empty of its content.
        // When saving throws, the intents handled earlier keep their stored verdicts.
        store_->saveIntent(intent);
        reconciled.push_back({std::move(intent), verdict});
    }
    return reconciled;
}

void QueueRecovery::completeConfirmedDownloads(const std::vector<Reconciled> &reconciled,
                                               std::stop_token stop) const
{
    struct Candidate {
        // Points into the caller's reconciled list, which must stay unchanged while the candidates
        // are in use.
        const OperationIntent::FinalizeUpload *move;
        std::int64_t expectedSize;
    };
    std::vector<Candidate> candidates;
    for (const Reconciled &pair : reconciled) {
        const auto *move = std::get_if<OperationIntent::FinalizeUpload>(&pair.intent.mutation);
        // An intent without an expected size is passed over, since the target could not be checked
        // against anything later.
        if (pair.verdict.kind == Reconciliation::Kind::confirmed && move && pair.intent.expected &&
            pair.intent.expected->size)
            candidates.push_back({move, *pair.intent.expected->size});
    }
    if (candidates.empty())
        return;

    for (const TransferJob &job : store_->loadJobs()) {
        if (job.operation != TransferOperation::copy || !job.destination.isThisMachine())
            continue;
        bool updated = false;
        for (const TransferItem &item : store_->loadItems(job.id)) {
            if (item.state != TransferState::finalizing)
                continue;
            const std::string id = item.id.toString();
            const auto candidate =
                std::find_if(candidates.begin(), candidates.end(), [&](const Candidate &c) {
                    // The target alone does not settle it, as two items may name the same one; the
                    // partial file's name must also end with this item's id.
                    return canonicallyEqual(c.move->target, item.targetPath) && c.move->partial.ends_with(id);
                });
            if (candidate == candidates.end())
                continue;
            std::optional<RemoteEntry> target;
            try {
                target = fileService_->stat(item.targetPath, stop);
            } catch (...) {
                logCurrentFailure("TransferQueue",
                                  "a moved file's target could not be looked at, so it stays to do");
                continue; // a failed look changes nothing
            }
            // The confirmed move is not enough: the file must have the expected size now. If 1000
            // bytes were expected and 400 are found, or no size is known, the item stays in
            // finalizing.
            if (!target->size || *target->size != candidate->expectedSize)
                continue;
            store_->updateItemProgress(item.id, TransferState::completed, candidate->expectedSize,
                                       VerificationLevel::sizeChecked);
            updated = true;
        }
        if (updated)
            completeJobIfDone(job);
    }
}

void QueueRecovery::settleRemovals(const std::vector<Reconciled> &reconciled) const
{
    // Gives the verdict of the first delete intent for the path. No value means that no such
    // intent was open, which the choice below treats differently from an unresolved one.
    const auto verdictOnDelete = [&](const std::string &path) -> std::optional<Reconciliation::Kind> {
        for (const Reconciled &pair : reconciled) {
            const auto *remove = std::get_if<OperationIntent::Delete>(&pair.intent.mutation);
            if (remove && canonicallyEqual(remove->path, path))
                return pair.verdict.kind;
        }
        return std::nullopt;
    };

    for (const TransferJob &job : store_->loadJobs()) {
        bool updated = false;
        for (const TransferItem &item : store_->loadItems(job.id)) {
            const bool removingTarget = item.state == TransferState::removingTarget;
            if (!removingTarget && item.state != TransferState::removingSource)
                continue;
            // The path looked up is that of the file being removed, so the target for
            // removingTarget and the source for removingSource.
            const auto verdict = verdictOnDelete(removingTarget ? item.targetPath : item.sourcePath);
            // Attention is the outcome unless the verdict shows more. A confirmed removal
            // completes the item in either state. An unresolved one needs attention in either
            // state, and so does a source removal that was not performed or has no verdict; only a
            // target removal goes back to the queue.
            TransferState next = TransferState::needsAttention;
            if (verdict == Reconciliation::Kind::confirmed)
                next = TransferState::completed;
            else if (removingTarget && (!verdict || verdict == Reconciliation::Kind::notPerformed))
                next = TransferState::queued; // nothing was removed: the removal can simply run again
            store_->updateItemState(item.id, next);
            updated = true;
        }
        if (updated)
            completeJobIfDone(job);
    }
}

void QueueRecovery::completeJobIfDone(const TransferJob &job) const
{
    // Loaded again, because the caller's items still hold the states from before its updates. An
    // empty list would count as done, but both callers come here only after updating an item of
    // the job.
    const std::vector<TransferItem> items = store_->loadItems(job.id);
    if (std::all_of(items.begin(), items.end(),
                    [](const TransferItem &item) { return item.state == TransferState::completed; }))
        store_->updateJobState(job.id, TransferState::completed);
}

std::vector<TransferJob> QueueRecovery::settleJobs(const std::vector<Reconciled> &reconciled) const
{
    // One unresolved intent counts for every job, not just for the job it belongs to, as the
    // verdicts are not matched to jobs here.
    const bool anyUnresolved = std::any_of(reconciled.begin(), reconciled.end(), [](const Reconciled &pair) {
        return pair.verdict.kind == Reconciliation::Kind::unresolved;
    });
    std::vector<TransferJob> jobs = store_->loadJobs();
    for (TransferJob &job : jobs) {
        // A job the user had paused stays paused unless something needs a look. A job that waited for a retry
        // needs one: its retry time went with the process (the table's move from it to paused is the queue's,
        // for the files of a job held on a full disk).
        const bool pausedFirst = !anyUnresolved && (job.state == TransferState::paused ||
                                                    (job.state != TransferState::retryScheduled &&
                                                     allowsTransition(job.state, TransferState::paused)));
        // Both states are tried in order of preference. For a paused job with an unresolved
        // intent, needsAttention comes first; if the table forbids that move, the second candidate
        // is the state it already has, and nothing is written.
        const TransferState candidates[2] = {
            pausedFirst ? TransferState::paused : TransferState::needsAttention,
            pausedFirst ? TransferState::needsAttention : TransferState::paused};
        // The loop ends at the first state the job has or may take. A job that may take neither
        // keeps its state, and is still returned.
        for (TransferState candidate : candidates) {
            if (job.state == candidate)
                break;
            if (allowsTransition(job.state, candidate)) {
                job.state = candidate;
                store_->updateJobState(job.id, candidate);
                break;
            }
        }
    }
    return jobs;
}

} // namespace corvane
