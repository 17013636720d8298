#pragma once

#include "TransferCore/Execution/CopyRun.h"
#include "TransferCore/Execution/TransferOutcome.h"

#include <optional>

namespace corvane {

class ExecutorContext;

// The first step of a copy or move run: records that the item is being prepared, lets an earlier attempt of
// the item settle, reads the source and decides, by the conflict policy, what to do about whatever stands at
// the target (with keep-both's free name, which becomes the run's target and is stored with the item).
// None when the run goes on; otherwise the run's outcome: the earlier attempt's, conflict, skipped, or
// needsAttention with a reason. Nothing is written or deleted at either side here. Throws what the executor
// turns into an outcome: the source's stat failing (side source), a lost connection or a stop while the
// target is observed (side destination), the target folder's listing failing (side destination), a failure
// to read the intents or store the item. Blocks.
std::optional<TransferOutcome> prepareCopy(const ExecutorContext &context, CopyRun &run);

} // namespace corvane
