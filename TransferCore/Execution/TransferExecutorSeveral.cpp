// Several small files in one run: the steps of execute, taken for all of the files at each point where a
// file alone would wait for the disk or the store: their writers finished once all of their data is written
// and their data made durable together (one sync of the file system where it covers them, else their syncs
// side by side), their moves into place journalled in one store write, each folder made durable once after
// all of its moves. Each file keeps its own outcome and its own records.
//
// What a crash leaves is what it leaves for one file: every file's data is synced before any intent is
// stored, every intent is stored before any file is moved, and no file is recorded completed before its
// folder was made durable after its move.
//
// An upload's files take the steps that wait on the server two at a time: their requests (the open, the
// ending, the rename) are under way on the connection together, where one after another each would wait
// for its own answers.

#include "TransferCore/Execution/TransferExecutor.h"

#include "TransferCore/DurableNames.h"
#include "TransferCore/Execution/CopyData.h"
#include "TransferCore/Execution/CopyFinalizing.h"
#include "TransferCore/Execution/CopyPreparation.h"
#include "TransferCore/Execution/CopyRun.h"
#include "TransferCore/Execution/CopyVerification.h"
#include "TransferCore/Execution/IntentJournal.h"
#include "TransferCore/Execution/PathChecks.h"
#include "TransferCore/Execution/SideBySide.h"
#include "TransferCore/PathText.h"
#include "TransferCore/Stores/StateStore.h"
#include "TransferCore/TransferError.h"

#include <algorithm>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace corvane {
namespace {

// How many threads at most finish (sync) a run's files on this machine at once.
constexpr std::size_t finishingThreads = 4;
// How many of an upload's files at most take a step on the server at once, their finish included. Few: the
// queue starts a job's next run as soon as a run's data is written, so a job's runs overlap by the dozen on
// the connection's channels already, and more threads of each only wait for a channel and for the
// connection's turn. 10,000 files of 4 KiB took 6.2 s with two, 7.3 s with eight; 2,000 took 1.30 s with
// two, 1.39 s with one.
constexpr std::size_t uploadStepThreads = 2;

// What a step of the run waits for: a step on the server takes an upload's files side by side.
enum class Waits { onTheServer, onThisMachine };

// Finishes the writers of the runs at `open`, a failure kept as that file's. Where the destination's file
// system makes everything written to it durable with one sync, a file is finished without a flush of its own
// and made durable with the others by that one sync once all are finished. Every other file is flushed by its
// writer, the writers side by side, by this thread and a few helpers: syncs of files written together share
// the disk's flushes.
void finishWriters(const ExecutorContext &context, std::vector<std::optional<CopyRun>> &runs,
                   std::span<const std::size_t> open, FileService &destination, std::size_t threads,
                   std::vector<std::exception_ptr> &failures, std::stop_token stop)
{
    auto *names = dynamic_cast<DurableNames *>(&destination);
    std::map<std::string, bool> foldersCovered; // asked once a folder
    const auto covered = [&](const std::string &partial) {
        const auto [folder, isNew] = foldersCovered.try_emplace(PathText::folderOf(partial));
        if (isNew)
            folder->second = names->syncsWrittenTogether(partial, stop);
        return folder->second;
    };
    std::vector<std::size_t> together;
    std::vector<std::string> togetherPaths; // their partial files
    for (const std::size_t index : open) {
        CopyRun &run = *runs[index];
        if (names && covered(run.partialPath) && run.openWriter->leaveFlushToCaller()) {
            together.push_back(index);
            togetherPaths.push_back(run.partialPath);
        }
    }
    const std::size_t flushedEach = open.size() - together.size();

    runSideBySide(open.size(), std::min(flushedEach, threads), [&](std::size_t at) {
        try {
            finishCopyData(context, *runs[open[at]]);
        } catch (...) {
            failures[open[at]] = std::current_exception(); // that file's outcome
        }
    });

    if (together.empty())
        return;
    try {
        withSide(TransferSide::destination, [&] { names->makeWrittenDurable(togetherPaths, stop); });
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        for (const std::size_t index : together)
            if (!failures[index])
                failures[index] = failure;
    }
}

} // namespace

std::vector<TransferOutcome> TransferExecutor::executeSeveral(std::span<const SeveralItem> items,
                                                              TransferOperation operation,
                                                              TransferDirection direction,
                                                              std::stop_token stop) const
{
    std::vector<TransferOutcome> outcomes;
    if (items.empty())
        return outcomes;
    const auto alone = [&](const SeveralItem &several) {
        return executeAlone(several.item, several.policy, operation, direction, stop,
                            DataWrittenReport::unsaid);
    };
    // A file whose listing was found stale once its data was written runs again alone, looking at both sides
    // instead of at the listing that no longer holds.
    const auto aloneLookingAgain = [&](std::size_t index) {
        SeveralItem again = items[index];
        again.item.listed.reset();
        return alone(again);
    };
    const auto sayDataWritten = [&] {
        context_.send(transferevent::DataWritten{items.front().item.id, items.front().item.jobID});
    };

    std::shared_ptr<FileService> source;
    std::shared_ptr<FileService> destination;
    bool servicesMade = false;
    try {
        destination = destinationProvider_->service(stop);
        source = sourceProvider_->service(stop);
        servicesMade = true;
    } catch (...) {
        // Not passed on from here: each file, run alone, meets the same obstacle as its own outcome.
    }
    if (!servicesMade || operation != TransferOperation::copy) {
        for (const SeveralItem &several : items)
            outcomes.push_back(alone(several));
        sayDataWritten();
        return outcomes;
    }

    // What is known of each file so far: its outcome once it has one; its run while it goes on.
    std::vector<std::optional<TransferOutcome>> ended(items.size());
    std::vector<std::optional<CopyRun>> runs(items.size());
    const std::size_t serverStepThreads = direction == TransferDirection::upload ? uploadStepThreads : 1;
    const auto endEach = [&](Waits waits,
                             const std::function<std::optional<TransferOutcome>(std::size_t)> &step) {
        const std::size_t threads = waits == Waits::onTheServer ? serverStepThreads : 1;
        runSideBySide(items.size(), threads, [&](std::size_t index) {
            if (!ended[index])
                ended[index] =
                    endOf(items[index].item, source, destination, stop, [&] { return step(index); });
        });
    };

    // The intents an earlier attempt of any of them may have left, read once for all.
    std::optional<std::vector<OperationIntent>> earlierIntents;
    try {
        earlierIntents = context_.store().openAndUnresolvedIntents();
    } catch (...) {
        // Not passed on from here: each file then reads its own, and meets the same obstacle as its outcome.
    }

    // Each file's data written, its writer left open.
    endEach(Waits::onTheServer, [&](std::size_t index) {
        const SeveralItem &several = items[index];
        const auto upToData = [&](ListingUse listing) {
            return [&, listing]() -> std::optional<TransferOutcome> {
                if (stop.stop_requested())
                    throw TransferError::cancelled();
                CopyRun &run =
                    runs[index].emplace(runOf(several.item, several.policy, operation, direction, *source,
                                              *destination, stop, listing, DataWrittenReport::unsaid));
                run.leavesDataOpen = true;
                if (earlierIntents)
                    run.earlierIntents = *earlierIntents;
                for (auto step : {prepareCopy, writeCopyData})
                    if (std::optional<TransferOutcome> end = step(context_, run))
                        return end;
                return std::nullopt;
            };
        };
        const ListingUse listing = listingUseFor(several.item, expectsTarget(several.item));
        return againIfStale(several.item, listing, stop, upToData(listing), upToData(ListingUse::lookAgain));
    });
    sayDataWritten();

    // Their writers finished.
    std::vector<std::size_t> open;
    for (std::size_t index = 0; index < items.size(); ++index)
        if (!ended[index])
            open.push_back(index);
    std::vector<std::exception_ptr> finishFailures(items.size());
    finishWriters(context_, runs, open, *destination,
                  direction == TransferDirection::upload ? uploadStepThreads : finishingThreads,
                  finishFailures, stop);
    endEach(Waits::onThisMachine, [&](std::size_t index) -> std::optional<TransferOutcome> {
        if (finishFailures[index])
            std::rethrow_exception(finishFailures[index]);
        return std::nullopt;
    });

    // Each verified and its move prepared; a listing found stale now has its file run again alone.
    endEach(Waits::onTheServer, [&](std::size_t index) {
        CopyRun &run = *runs[index];
        return againIfStale(
            items[index].item, run.listing, stop,
            [&]() -> std::optional<TransferOutcome> {
                for (auto step : {verifyCopy, prepareMove})
                    if (std::optional<TransferOutcome> end = step(context_, run))
                        return end;
                return std::nullopt;
            },
            [&]() -> std::optional<TransferOutcome> { return aloneLookingAgain(index); });
    });

    // Their moves journalled together; a file whose move cannot be journalled is not moved.
    std::vector<OperationIntent> intents;
    for (std::size_t index = 0; index < items.size(); ++index)
        if (!ended[index])
            intents.push_back(*runs[index]->moveIntent);
    if (!intents.empty()) {
        std::exception_ptr failure;
        try {
            if (stop.stop_requested())
                throw TransferError::cancelled();
            IntentJournal(context_.store()).beginAll(intents);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            endEach(Waits::onThisMachine,
                    [&](std::size_t) -> std::optional<TransferOutcome> { std::rethrow_exception(failure); });
    }

    // Moved into place, each; a listing found stale now has its file run again alone.
    endEach(Waits::onTheServer, [&](std::size_t index) {
        CopyRun &run = *runs[index];
        return againIfStale(
            items[index].item, run.listing, stop, [&] { return moveSavedIntoPlace(context_, run); },
            [&]() -> std::optional<TransferOutcome> { return aloneLookingAgain(index); });
    });

    // Each folder made durable once, after all of its moves.
    std::map<std::string, std::vector<std::size_t>> byFolder;
    for (std::size_t index = 0; index < items.size(); ++index)
        if (!ended[index])
            byFolder[PathText::folderOf(runs[index]->working.targetPath)].push_back(index);
    for (const auto &[folder, moved] : byFolder) {
        try {
            makeNameDurable(*runs[moved.front()]);
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            for (const std::size_t index : moved)
                ended[index] = movedButUnfinished(context_, *runs[index], failure);
        }
    }

    endEach(Waits::onThisMachine, [&](std::size_t index) { return recordMoved(context_, *runs[index]); });
    for (std::optional<TransferOutcome> &outcome : ended)
        outcomes.push_back(std::move(*outcome));
    return outcomes;
}

} // namespace corvane
