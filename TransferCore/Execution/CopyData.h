#pragma once

#include "TransferCore/Execution/CopyRun.h"
#include "TransferCore/Execution/TransferOutcome.h"

#include <optional>

namespace corvane {

class ExecutorContext;

// The second step of a copy or move run: plans whether the data resumes in the item's own partial file
// (from the stored verified offset, after a prefix check where the destination can hash) or starts again,
// stores the item's record for this attempt (snapshot, partial path, total size), and writes the data into
// the partial file through the chunk pump, which syncs and stores a verified offset every checkpoint. It
// opens the partial file only for writing and never removes it: after any failure the file keeps what was
// written, for a later attempt.
// None when the data is written (the run goes on with verification); needsAttention when the resume plan
// asks the user. Throws what the executor turns into an outcome (sides as the chunk pump gives them, side
// source for opening the reader, side destination for opening the writer and finishing it). Blocks.
// A run that leaves its data open (CopyRun::leavesDataOpen) ends this step with the reader and the writer
// open and the writer not finished.
std::optional<TransferOutcome> writeCopyData(const ExecutorContext &context, CopyRun &run);

// Finishes what writeCopyData left open: the writer's finish (its sync), then the reader's and writer's
// close, however it ends. Nothing when nothing is open. Throws as writeCopyData's finish does. Blocks.
std::optional<TransferOutcome> finishCopyData(const ExecutorContext &context, CopyRun &run);

} // namespace corvane
