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
#include "TransferCore/IgnoredFailure.h"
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

// One run of several files of a copy, a member for each of its steps: what is known of each file so far (its
// outcome once it has one, its run while it goes on) and the two services they share.
class SeveralFilesRun {
public:
    using SeveralItem = TransferExecutor::SeveralItem;

    SeveralFilesRun(const TransferExecutor &executor, std::span<const SeveralItem> items,
                    TransferDirection direction, std::stop_token stop, std::shared_ptr<FileService> source,
                    std::shared_ptr<FileService> destination)
        : executor_(executor), context_(executor.context_), items_(items), direction_(direction),
          stop_(std::move(stop)), source_(std::move(source)), destination_(std::move(destination)),
          ended_(items.size()), runs_(items.size())
    {}

    std::vector<TransferOutcome> run()
    {
        readEarlierIntents();
        writeData();
        context_.send(transferevent::DataWritten{items_.front().item.id, items_.front().item.jobID});
        finishWriters();
        verify();
        journalMoves();
        moveIntoPlace();
        makeFoldersDurable();
        endEach(Waits::onThisMachine,
                [&](std::size_t index) { return recordMoved(context_, *runs_[index]); });
        std::vector<TransferOutcome> outcomes;
        for (std::optional<TransferOutcome> &outcome : ended_)
            outcomes.push_back(std::move(*outcome));
        return outcomes;
    }

private:
    using Step = std::function<std::optional<TransferOutcome>(std::size_t)>;

    // `step` taken for every file without an outcome yet, its end (or failure) that file's outcome.
    void endEach(Waits waits, const Step &step)
    {
        const std::size_t serverThreads = direction_ == TransferDirection::upload ? uploadStepThreads : 1;
        const std::size_t threads = waits == Waits::onTheServer ? serverThreads : 1;
        runSideBySide(items_.size(), threads, [&](std::size_t index) {
            if (!ended_[index])
                ended_[index] = executor_.endOf(items_[index].item, TransferOperation::copy, source_,
                                                destination_, stop_, [&] { return step(index); });
        });
    }

    // A file whose listing was found stale once its data was written runs again alone, looking at both sides
    // instead of at the listing that no longer holds.
    std::optional<TransferOutcome> aloneLookingAgain(std::size_t index) const
    {
        SeveralItem again = items_[index];
        again.item.listed.reset();
        return executor_.executeAlone(again.item, again.policy, TransferOperation::copy, direction_, stop_,
                                      TransferExecutor::DataWrittenReport::unsaid);
    }

    // The intents an earlier attempt of any of them may have left, read once for all.
    void readEarlierIntents()
    {
        try {
            earlierIntents_ = context_.store().openAndUnresolvedIntents();
        } catch (...) {
            // Each file then reads its own, and meets the same obstacle as its outcome.
            logCurrentFailure("TransferExecutor",
                              "the earlier intents of several files could not be read at once");
        }
    }

    // Each file's data written, its writer left open.
    void writeData()
    {
        endEach(Waits::onTheServer, [&](std::size_t index) {
            const SeveralItem &several = items_[index];
            const auto upToData = [&](ListingUse listing) {
                return [&, listing]() -> std::optional<TransferOutcome> {
                    if (stop_.stop_requested())
                        throw TransferError::cancelled();
                    CopyRun &run = runs_[index].emplace(executor_.runOf(
                        several.item, several.policy, TransferOperation::copy, direction_, *source_,
                        *destination_, stop_, listing, TransferExecutor::DataWrittenReport::unsaid));
                    run.leavesDataOpen = true;
                    if (earlierIntents_)
                        run.earlierIntents = *earlierIntents_;
                    for (auto step : {prepareCopy, writeCopyData})
                        if (std::optional<TransferOutcome> end = step(context_, run))
                            return end;
                    return std::nullopt;
                };
            };
            const ListingUse listing = listingUseFor(several.item, executor_.expectsTarget(several.item));
            return executor_.againIfStale(several.item, listing, stop_, upToData(listing),
                                          upToData(ListingUse::lookAgain));
        });
    }

    // Their writers finished.
    void finishWriters()
    {
        std::vector<std::size_t> open;
        for (std::size_t index = 0; index < items_.size(); ++index)
            if (!ended_[index])
                open.push_back(index);
        std::vector<std::exception_ptr> failures(items_.size());
        corvane::finishWriters(context_, runs_, open, *destination_,
                               direction_ == TransferDirection::upload ? uploadStepThreads : finishingThreads,
                               failures, stop_);
        endEach(Waits::onThisMachine, [&](std::size_t index) -> std::optional<TransferOutcome> {
            if (failures[index])
                std::rethrow_exception(failures[index]);
            return std::nullopt;
        });
    }

    // Each verified and its move prepared; a listing found stale now has its file run again alone.
    void verify()
    {
        endEach(Waits::onTheServer, [&](std::size_t index) {
            CopyRun &run = *runs_[index];
            return executor_.againIfStale(
                items_[index].item, run.listing, stop_,
                [&]() -> std::optional<TransferOutcome> {
                    for (auto step : {verifyCopy, prepareMove})
                        if (std::optional<TransferOutcome> end = step(context_, run))
                            return end;
                    return std::nullopt;
                },
                [&] { return aloneLookingAgain(index); });
        });
    }

    // Their moves journalled together; a file whose move cannot be journalled is not moved.
    void journalMoves()
    {
        std::vector<OperationIntent> intents;
        for (std::size_t index = 0; index < items_.size(); ++index)
            if (!ended_[index])
                intents.push_back(*runs_[index]->moveIntent);
        if (intents.empty())
            return;
        std::exception_ptr failure;
        try {
            if (stop_.stop_requested())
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
    void moveIntoPlace()
    {
        endEach(Waits::onTheServer, [&](std::size_t index) {
            CopyRun &run = *runs_[index];
            return executor_.againIfStale(
                items_[index].item, run.listing, stop_, [&] { return moveSavedIntoPlace(context_, run); },
                [&] { return aloneLookingAgain(index); });
        });
    }

    // Each folder made durable once, after all of its moves.
    void makeFoldersDurable()
    {
        std::map<std::string, std::vector<std::size_t>> byFolder;
        for (std::size_t index = 0; index < items_.size(); ++index)
            if (!ended_[index])
                byFolder[PathText::folderOf(runs_[index]->working.targetPath)].push_back(index);
        for (const auto &[folder, moved] : byFolder) {
            try {
                makeNameDurable(*runs_[moved.front()]);
            } catch (...) {
                const std::exception_ptr failure = std::current_exception();
                for (const std::size_t index : moved)
                    ended_[index] = movedButUnfinished(context_, *runs_[index], failure);
            }
        }
    }

    const TransferExecutor &executor_;
    const ExecutorContext &context_;
    std::span<const SeveralItem> items_;
    TransferDirection direction_;
    std::stop_token stop_;
    std::shared_ptr<FileService> source_;
    std::shared_ptr<FileService> destination_;
    std::vector<std::optional<TransferOutcome>> ended_;
    std::vector<std::optional<CopyRun>> runs_;
    std::optional<std::vector<OperationIntent>> earlierIntents_;
};

std::vector<TransferOutcome> TransferExecutor::executeSeveral(std::span<const SeveralItem> items,
                                                              TransferOperation operation,
                                                              TransferDirection direction,
                                                              std::stop_token stop) const
{
    if (items.empty())
        return {};
    std::shared_ptr<FileService> source;
    std::shared_ptr<FileService> destination;
    bool servicesMade = false;
    try {
        destination = destinationProvider_->service(stop);
        source = sourceProvider_->service(stop);
        servicesMade = true;
    } catch (const ServiceNotReady &) {
        // A wait, not a failure: each file, run alone, is handed the same wait as its own outcome.
    } catch (...) {
        // Each file, run alone, meets the same obstacle as its own outcome.
        logCurrentFailure("TransferExecutor", "the sides of several files could not be had at once");
    }
    if (servicesMade && operation == TransferOperation::copy)
        return SeveralFilesRun(*this, items, direction, stop, std::move(source), std::move(destination))
            .run();

    std::vector<TransferOutcome> outcomes;
    for (const SeveralItem &several : items)
        outcomes.push_back(executeAlone(several.item, several.policy, operation, direction, stop,
                                        DataWrittenReport::unsaid));
    context_.send(transferevent::DataWritten{items.front().item.id, items.front().item.jobID});
    return outcomes;
}

} // namespace corvane
