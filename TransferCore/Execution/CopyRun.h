#pragma once

// The state of one copy or move run of the transfer executor, handed from step to step: preparation and the
// conflict decision (CopyPreparation), the resume plan and the data (CopyData), verification and the move
// into place (CopyFinalizing), and for a move the removal of the source (MoveSourceRemoval). Each step reads
// the run as the steps before it left it.

#include "TransferCore/ByteReader.h"
#include "TransferCore/ByteWriter.h"
#include "TransferCore/ConflictPolicy.h"
#include "TransferCore/Execution/ListingTrust.h"
#include "TransferCore/Execution/PathObservation.h"
#include "TransferCore/OperationIntent.h"
#include "TransferCore/RemoteEntry.h"
#include "TransferCore/SourceSnapshot.h"
#include "TransferCore/TransferDirection.h"
#include "TransferCore/TransferItem.h"
#include "TransferCore/TransferOperation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

namespace corvane {

class FileService;

struct CopyRun {
    // Given by the executor.
    ConflictPolicy policy = ConflictPolicy::ask;
    TransferOperation operation = TransferOperation::copy;
    TransferDirection direction = TransferDirection::upload;
    FileService &source;
    FileService &destination;
    std::stop_token stop;
    bool targetExpected = false;                // a file must be at the target (ExpectedTargets)
    ListingUse listing = ListingUse::lookAgain; // whether the attempt may take what the item's listing showed
    // Whether the data step says when the bytes are written (transferevent::DataWritten): a run of several
    // files says it once for all of them instead.
    bool reportsDataWritten = true;
    // Whether the data step leaves the reader and the writer open, the writer unfinished (not synced), for
    // finishCopyData: a run of several files finishes theirs side by side.
    bool leavesDataOpen = false;
    // Every open and unresolved intent, read once for a run of several files; none: the attempt reads its
    // own earlier intent.
    std::optional<std::span<const OperationIntent>> earlierIntents{};

    // The run's own copy of the item. Keep-both gives it the free name as target; the data step sets its
    // snapshot, partial path and total size. Its state stays the one the item had when the run began: every
    // event of the run names it as the state moved from.
    TransferItem working{};
    RemoteEntry sourceEntry{};          // the source's stat at the start of the attempt, or as listed
    SourceSnapshot attemptSnapshot{};   // its size and modification time
    PathObservation startObservation{}; // the target as the conflict was decided on it (or the free name)
    bool sourceListed = false;          // sourceEntry came from the listing, not from a stat
    bool targetListed = false;          // startObservation came from the listing, not from a look

    bool targetWasAbsent = false;
    std::string partialPath{};
    std::int64_t startOffset = 0;  // where the data began: 0, or the offset a resume continued from
    std::int64_t writtenCount = 0; // the bytes the partial file holds after the data step
    bool dateSetAtFinish = false;  // the writer gave the partial file the source's date as it finished
    std::optional<RemoteEntry> partialAfterFinish{}; // the partial file as the writer saw it after finishing
    // The target as the writer's finish found it, where the writer looked (the look before the move then
    // takes this one).
    std::optional<LookedAt> targetAtFinish{};
    std::optional<RemoteEntry> sourceAfterClose{}; // the source as the reader saw it after its close
    RemoteEntry partialEntry{};                    // the partial file as verification saw it
    VerificationLevel reached = VerificationLevel::unverified;
    std::optional<OperationIntent> moveIntent{}; // the move into place, made before it and saved before it

    // Left open by the data step (leavesDataOpen) until finishCopyData.
    std::unique_ptr<ByteReader> openReader{};
    std::unique_ptr<ByteWriter> openWriter{};
    bool sourceLookedAtClose = false; // the open reader looks at its source as it closes
};

} // namespace corvane
