#include "TransferCore/Execution/CopyData.h"

#include "TransferCore/Execution/ChunkPump.h"
#include "TransferCore/Execution/CopyVerification.h"
#include "TransferCore/Execution/ExecutorContext.h"
#include "TransferCore/Execution/PathChecks.h"
#include "TransferCore/Execution/PrefixCheck.h"
#include "TransferCore/Execution/TargetFolders.h"
#include "TransferCore/FileService.h"
#include "TransferCore/PathText.h"
#include "TransferCore/Stores/StateStore.h"

namespace corvane {
namespace {

// The resume decision for an item that stored a snapshot and a verified offset in an earlier attempt.
ResumeDecision planResume(CopyRun &run)
{
    ResumeRequest request;
    request.verifiedOffset = run.working.verifiedOffset;
    request.direction = run.direction;
    request.capabilities = run.destination.capabilities();
    request.snapshotAtStart = *run.working.snapshot;
    request.snapshotNow = run.attemptSnapshot;
    request.ownPartialFound =
        observe(run.destination, run.partialPath, TransferSide::destination, run.stop).kind !=
        PathObservation::Kind::absent;
    if (request.ownPartialFound && request.canCheckPrefix())
        request.prefixState = checkPrefix(run.source, run.working.sourcePath, run.destination,
                                          run.partialPath, request.verifiedOffset, run.stop);
    return ResumePlanner::decide(request);
}

// A partial file just created takes the mode the destination gives new files, which may let others read
// what the source does not: their bits are narrowed to the source's before any data is written. The owner's
// bits stay while the file is written; the finished file's mode is settled before it is moved into place.
// The mode comes from the writer where it learnt it with the open, else from a stat.
void keepNewPartialFromOthers(const CopyRun &run, const ByteWriter &writer)
{
    if (!run.sourceEntry.permissions || !run.destination.capabilities().supports(Capability::permissions))
        return;
    withSide(TransferSide::destination, [&] {
        std::optional<std::uint16_t> created = writer.permissionsWhenOpened();
        if (!created)
            created = run.destination.stat(run.partialPath, run.stop).permissions;
        if (!created)
            return;
        const auto narrowed = static_cast<std::uint16_t>(*created & (*run.sourceEntry.permissions | 07700));
        if (narrowed != *created)
            run.destination.setPermissions(narrowed, run.partialPath, run.stop);
    });
}

// A new name's file can take the source's date from its writer before it is moved into place (a rename
// keeps it), which saves setting it on the target afterwards. A replaced file's date is set only once the
// file is in place, since recovery tells a placed file from the one it replaced by their dates.
void askForDateAtFinish(CopyRun &run, ByteWriter &writer)
{
    if (run.targetWasAbsent && run.sourceEntry.kind == RemoteEntry::Kind::file &&
        run.sourceEntry.modifiedAt && run.destination.capabilities().supports(Capability::timestamps))
        run.dateSetAtFinish = writer.setModificationTimeAtFinish(*run.sourceEntry.modifiedAt);
}

// Finishes the run's open writer (its sync) and closes it and the reader, however it ends.
void finishOpenData(CopyRun &run)
{
    try {
        withSide(TransferSide::destination, [&] { run.openWriter->finish(run.stop); });
        run.partialAfterFinish = run.openWriter->entryAfterFinish();
        run.targetAtFinish = run.openWriter->targetAtFinish();
    } catch (...) {
        run.openReader->close();
        run.openWriter->close();
        run.openReader.reset();
        run.openWriter.reset();
        throw;
    }
    run.openReader->close();
    run.openWriter->close();
    if (run.sourceLookedAtClose)
        run.sourceAfterClose = run.openReader->entryAfterClose();
    run.openReader.reset();
    run.openWriter.reset();
}

// The writer of the partial file. When a new one cannot be opened because folders above it are missing (the
// copy planned them and the destination refused, or they went away since), they are made and the open is
// tried once more; one that cannot be made says why.
std::unique_ptr<ByteWriter> openPartialWriter(CopyRun &run)
{
    const auto open = [&] {
        return withSide(TransferSide::destination, [&] {
            return run.destination.openWriterWithSize(run.partialPath, run.startOffset, run.sourceEntry.size,
                                                      run.stop);
        });
    };
    try {
        return open();
    } catch (const TransferError &error) {
        if (run.startOffset != 0 || error.category() == TransferErrorCategory::cancelled ||
            !makeMissingFolders(run.destination, PathText::folderOf(run.partialPath), run.stop))
            throw;
    }
    return open();
}

// Opens both sides at the start offset and pumps the data, then finishes it unless the run leaves it open;
// closes the reader, then the writer, when it fails.
void pumpData(const ExecutorContext &context, CopyRun &run)
{
    std::unique_ptr<ByteReader> reader = withSide(TransferSide::source, [&] {
        return run.source.openReader(run.working.sourcePath, run.startOffset, run.stop);
    });
    std::unique_ptr<ByteWriter> writer;
    try {
        writer = openPartialWriter(run);
    } catch (...) {
        reader->close();
        throw;
    }
    // Verification looks at a file's source once it is read; a reader that can look with its close saves it.
    run.sourceLookedAtClose = run.sourceEntry.kind == RemoteEntry::Kind::file && reader->lookAtClose();
    PumpPosition position{run.startOffset, 0};
    // A back-end that widens a private partial file when it is finished widens it no further than the
    // source is open.
    if (run.sourceEntry.permissions)
        writer->limitFinishedMode(static_cast<std::uint16_t>(*run.sourceEntry.permissions & 0777));
    try {
        if (run.startOffset == 0)
            keepNewPartialFromOthers(run, *writer);
        pumpChunks(context, run.working, *reader, *writer, run.sourceEntry.size, position, run.stop);
        if (run.reportsDataWritten)
            context.send(transferevent::DataWritten{run.working.id, run.working.jobID});
        lookPastCoarseListedDate(run, *reader);
        askForDateAtFinish(run, *writer);
        writer->lookAtTargetAtFinish(run.working.targetPath);
    } catch (...) {
        reader->close();
        writer->close();
        throw;
    }
    run.writtenCount = position.offset;
    run.openReader = std::move(reader);
    run.openWriter = std::move(writer);
    if (!run.leavesDataOpen)
        finishOpenData(run);
}

} // namespace

std::optional<TransferOutcome> writeCopyData(const ExecutorContext &context, CopyRun &run)
{
    run.partialPath = context.partialPathOn(run.working, run.destination, run.stop);
    run.targetWasAbsent = run.startObservation.kind == PathObservation::Kind::absent;
    run.startOffset = 0;
    if (run.working.snapshot && run.working.verifiedOffset >= 1) {
        const ResumeDecision decision = planResume(run);
        if (decision.kind == ResumeDecision::Kind::needsAttention) {
            context.recordState(run.working, TransferState::needsAttention);
            return TransferOutcome::needsAttention(decision.reason);
        }
        run.startOffset = decision.kind == ResumeDecision::Kind::resume ? decision.fromOffset : 0;
    }

    run.working.snapshot = run.attemptSnapshot;
    run.working.partialPath = run.partialPath;
    run.working.totalBytes = run.sourceEntry.size;
    run.working.listed.reset(); // a later attempt looks again
    // Read again only by a later attempt, and made durable with the first checkpoint or the intent of the
    // move into place, whichever comes first.
    context.store().saveItemsDeferred(std::span(&run.working, 1));

    context.announce(run.working, TransferState::transferring);
    pumpData(context, run);
    return std::nullopt;
}

std::optional<TransferOutcome> finishCopyData(const ExecutorContext & /*context*/, CopyRun &run)
{
    if (run.openWriter)
        finishOpenData(run);
    return std::nullopt;
}

} // namespace corvane
