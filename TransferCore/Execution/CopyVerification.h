#pragma once

#include "TransferCore/Execution/CopyRun.h"
#include "TransferCore/Execution/TransferOutcome.h"

#include <optional>

namespace corvane {

class ExecutorContext;

// The third step of a copy or move run, once the partial file holds the data: the byte count against the
// size the source reported, the source against what the attempt saw of it at its start
// (agreesWithEarlierLook: a listed date within its precision), and the partial file's size against the byte
// count. Metadata only: nothing is read back and no digest is computed. None when all agree (the run goes on
// to finalize, `reached` set); otherwise needsAttention with a reason, the partial file left in place. Throws
// a TransferError naming its side when looking at the source or the partial file meets a lost connection or a
// stop. Blocks.
std::optional<TransferOutcome> verifyCopy(const ExecutorContext &context, CopyRun &run);

// Once all of the data is read from `reader`, before the writer finishes: a source taken from a listing that
// gave its date coarser than a second (a LIST line's minute or day) is looked at, so that the copy takes the
// source's own date and verification compares like with like. The look is the reader's own where it looks
// with its close (it is closed for it), else a stat. It must agree with the listing within the listed
// precision (agreesWithEarlierLook), else ListingStale is thrown; it then stands for the source's look after
// the read and gives the run its date and snapshot. Anything else: nothing. Blocks on the source.
void lookPastCoarseListedDate(CopyRun &run, ByteReader &reader);

} // namespace corvane
