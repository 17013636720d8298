#pragma once

#include "TransferCore/Execution/CopyRun.h"
#include "TransferCore/Execution/TransferOutcome.h"

#include <optional>

namespace corvane {

class ExecutorContext;

// The third step of a copy or move run, once the partial file holds the data: the byte count against the
// size the source reported, the source against its snapshot from the start of the attempt, and the partial
// file's size against the byte count. Metadata only: nothing is read back and no digest is computed.
// None when all agree (the run goes on to finalize, `reached` set); otherwise needsAttention with a reason,
// the partial file left in place. Throws a TransferError naming its side when looking at the source or the
// partial file meets a lost connection or a stop. Blocks.
std::optional<TransferOutcome> verifyCopy(const ExecutorContext &context, CopyRun &run);

} // namespace corvane
