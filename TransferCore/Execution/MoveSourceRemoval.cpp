/*
 * Deletes the source of a move whose copy has arrived, with a journal entry around the delete. The
 * steps run in a fixed order: record the removingSource state, begin the intent, look at the
 * source again, delete it, confirm the intent, then record completion and send the finished event.
 * A failure caught on the way closes the intent where one was begun and ends in needsAttention,
 * with a text that depends on whether the delete had already returned.
 */
#include "TransferCore/Execution/MoveSourceRemoval.h"

#include "TransferCore/Execution/ExecutorContext.h"
#include "TransferCore/Execution/FailureText.h"
#include "TransferCore/Execution/IntentJournal.h"
#include "TransferCore/Execution/PathChecks.h"
#include "TransferCore/FileService.h"
#include "TransferCore/IgnoredFailure.h"

namespace corvane {
namespace {

using IntentState = OperationIntent::State;

// Whether the source is still the file that was copied; false also when it cannot be read again.
enum class SourceRecheck { unchanged, changed, unreadable };

SourceRecheck recheckSource(const CopyRun &run)
{
    // Anything but a plain file counts as unchanged without a second look, so the comparison of
    // size and date protects files only.
    if (run.sourceEntry.kind != RemoteEntry::Kind::file)
        return SourceRecheck::unchanged;
    try {
        return entryMatchesSnapshot(run.source.stat(run.working.sourcePath, run.stop), run.attemptSnapshot)
                   ? SourceRecheck::unchanged
                   : SourceRecheck::changed;
    } catch (...) {
        logCurrentFailure("TransferExecutor", "a moved file's source could not be looked at again");
        return SourceRecheck::unreadable;
    }
}

class SourceRemoval {
public:
    SourceRemoval(const ExecutorContext &context, CopyRun &run) : context_(context), run_(run) {}

    TransferOutcome run()
    {
        record(TransferState::removingSource);
        IntentJournal journal(context_.store());
        OperationIntent intent;
        try {
            // Begun before the source is touched, so that an interruption during the delete leaves
            // an intent to reconcile. If it cannot be stored, the source stays.
            intent = journal.begin(context_.locations().source,
                                   OperationIntent::Delete{run_.working.sourcePath}, run_.attemptSnapshot);
        } catch (...) {
            return followingFailed(std::current_exception());
        }
        const SourceRecheck recheck = recheckSource(run_);
        if (recheck != SourceRecheck::unchanged) {
            try {
                // Nothing was deleted, whether the source changed or could not be read, so the
                // intent is closed instead of staying open.
                journal.update(intent, IntentState::notPerformed);
            } catch (...) {
                return followingFailed(std::current_exception());
            }
            return bothRemain(
                recheck == SourceRecheck::changed
                    ? " changed while it was copied and was not removed; both copies still exist"
                    : " could not be read again to confirm it is unchanged, so it was not removed; "
                      "both copies still exist");
        }

        // Tells the two calls in the try apart: still false when remove threw, true when the
        // source is gone and only storing the confirmation failed.
        bool deleted = false;
        try {
            run_.source.remove(run_.working.sourcePath, run_.stop);
            deleted = true;
            journal.update(intent, IntentState::confirmed);
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            try {
                // A remove that threw may still have taken effect, for instance when the
                // connection dropped before the answer, so the intent is not marked notPerformed.
                journal.update(intent, IntentState::unresolved);
            } catch (...) {
                return followingFailed(std::current_exception());
            }
            if (deleted)
                return followingFailed(failure);
            return bothRemain(" could not be removed; both copies still exist");
        }
        record(TransferState::completed);
        context_.send(transferevent::Finished{run_.working.id, run_.reached});
        return TransferOutcome::completed(run_.reached);
    }

private:
    void record(TransferState state)
    {
        context_.recordState(run_.working, state, run_.writtenCount, run_.reached);
    }

    TransferOutcome needsAttention(std::string reason)
    {
        record(TransferState::needsAttention);
        return TransferOutcome::needsAttention(std::move(reason));
    }

    TransferOutcome followingFailed(const std::exception_ptr &failure)
    {
        return needsAttention(run_.working.targetPath +
                              " was moved into place, but what followed failed: " + failureText(failure));
    }

    // The ending is appended directly to the source path, so it must begin with a space.
    TransferOutcome bothRemain(const char *ending)
    {
        return needsAttention(run_.working.targetPath + " arrived, but " + run_.working.sourcePath + ending);
    }

    const ExecutorContext &context_;
    CopyRun &run_;
};

} // namespace

TransferOutcome removeMovedSource(const ExecutorContext &context, CopyRun &run)
{
    return SourceRemoval(context, run).run();
}

} // namespace corvane
