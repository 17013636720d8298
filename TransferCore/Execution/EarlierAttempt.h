#pragma once

// Settling what an earlier attempt of an item left behind. An attempt may have been cut off (a crash, a
// quit, a lost connection) after it journalled the move of its partial file into place and before it
// recorded the result; before the item runs again, that intent is reconciled against what the destination
// holds now, so that a file already in place is neither copied again nor replaced twice.

#include "TransferCore/Execution/TransferOutcome.h"
#include "TransferCore/OperationIntent.h"
#include "TransferCore/TransferItem.h"
#include "TransferCore/TransferOperation.h"

#include <optional>
#include <span>
#include <stop_token>

namespace corvane {

class ExecutorContext;
class FileService;

// Finds the open (else the unresolved) finalizeUpload intent of this item's partial path and target path,
// observes both paths on `destination`, stores the verdict as the intent's state and settles the item: none
// when nothing was found or the move into place did not happen (the attempt runs normally); otherwise the
// item's final outcome for this attempt: completed(sizeChecked) for a copy found in place, needsAttention for
// a move found in place (its source was never removed) and for a verdict that cannot be reached.
// The intents are read from the store, or taken from `intents` where the caller read every open and
// unresolved one for several items at once.
// Throws when the intents cannot be read or the verdict cannot be stored, and a TransferError with side
// destination when observing meets a lost connection or a stop; no item state is written then. Blocks.
std::optional<TransferOutcome>
reconcileEarlierAttempt(const ExecutorContext &context, const TransferItem &item, TransferOperation operation,
                        FileService &destination, std::stop_token stop,
                        std::optional<std::span<const OperationIntent>> intents = std::nullopt);

} // namespace corvane
