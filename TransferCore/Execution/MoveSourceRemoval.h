#pragma once

#include "TransferCore/Execution/CopyRun.h"
#include "TransferCore/Execution/TransferOutcome.h"

namespace corvane {

class ExecutorContext;

// The last step of a move, once the copy is in place and confirmed: the source is deleted under its own
// intent, and only when it still matches its snapshot from the start of the attempt (a file source is
// stat'ed once more). This is the one place a move's source is deleted. Nothing is thrown from here on: every
// failure ends in needsAttention with a reason that says both copies still exist, or that the move itself
// succeeded and what failed after it. Blocks.
TransferOutcome removeMovedSource(const ExecutorContext &context, CopyRun &run);

} // namespace corvane
