#pragma once

// Deleting one listed entry at the destination. Between the listing and the run anything may have happened
// there, so the entry is deleted only while it is still the entry that was listed (its size and modification
// time against the item's snapshot), only on a service that says it can delete, never when it is a folder
// (a folder's contents would go with it), and only under an operation intent that lets an interrupted or
// doubtful deletion be judged later.

#include "TransferCore/Execution/TransferOutcome.h"
#include "TransferCore/TransferItem.h"

#include <stop_token>

namespace corvane {

class ExecutorContext;
class FileService;

// Deletes the item's targetPath on `destination`; completed(unverified) also when it is already gone,
// needsAttention when it cannot be read, changed since the listing, is a folder, or the service cannot
// delete, or when the outcome of a failed deletion cannot be told. Throws (for the executor to turn into an
// outcome): a lost connection or a stop while the target is first observed (side destination), a failure to
// journal the deletion, and the deletion's own error when the entry is seen to be still there. Blocks.
TransferOutcome removeAtDestination(const ExecutorContext &context, const TransferItem &item,
                                    FileService &destination, std::stop_token stop);

} // namespace corvane
