#pragma once

#include "TransferCore/Execution/CopyRun.h"
#include "TransferCore/Execution/TransferOutcome.h"

#include <exception>
#include <optional>

namespace corvane {

class ExecutorContext;

// The fourth step of a copy or move run, once verification passed. The target must still be what the
// conflict was decided on; the finished file gets its mode (a replaced file's own mode, else never more
// readable than the source); the move into place is journalled as a finalizeUpload intent and made by a
// rename over a free name or a one-step replace; the target then takes the source's modification time where
// the destination can set it. A move that fails is judged by what its two paths hold afterwards.
// A copy ends here with completed or needsAttention; for a move, none means the file is in place and the
// source's removal follows. Nothing deletes the partial file but a successful move into place. Throws (for
// the executor to turn into an outcome) until the file is in place: a lost connection or a stop while the
// target is looked at, a failure to set the mode or to journal the move, a move seen not to have happened
// (its own error, side destination), and a stop during the move itself, which leaves its intent open for the
// next attempt. Blocks.
std::optional<TransferOutcome> finalizeCopy(const ExecutorContext &context, CopyRun &run);

// finalizeCopy in its parts, for a run of several files that journals their moves together and makes their
// folders durable once for all of them: prepareMove, then run.moveIntent saved (IntentJournal::beginAll),
// moveSavedIntoPlace, makeNameDurable (a failure: movedButUnfinished), recordMoved. Each throws as
// finalizeCopy does; none means the next part follows.

// The target looked at again, the item stored finalizing (committed with the intent), the finished mode set,
// and run.moveIntent made, not saved.
std::optional<TransferOutcome> prepareMove(const ExecutorContext &context, CopyRun &run);
// The move into place journalled by the saved run.moveIntent, then the target's modification time.
std::optional<TransferOutcome> moveSavedIntoPlace(const ExecutorContext &context, CopyRun &run);
// Makes the moved name durable where the destination offers it (DurableNames). Throws TransferError.
void makeNameDurable(const CopyRun &run);
// The end of a run whose file was moved into place but whose next step failed with `failure`.
TransferOutcome movedButUnfinished(const ExecutorContext &context, const CopyRun &run,
                                   const std::exception_ptr &failure);
// Once the name is durable: the item completed and the intent confirmed, both committed later; a copy
// ends completed, a move goes on (none).
std::optional<TransferOutcome> recordMoved(const ExecutorContext &context, CopyRun &run);

} // namespace corvane
