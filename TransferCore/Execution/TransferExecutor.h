#pragma once

// The transfer executor carries out one queue item at a time: it copies or moves one file from a source file
// service to a destination file service, or deletes one listed entry at the destination. The transfer queue
// owns one executor per route and calls execute once for every admitted item, on a thread of its own; the
// answer is always an outcome, never a thrown error.
//
// A copy never writes to its target name: the data goes into a partial file beside it
// ("<target>.corvane-part-<ITEM ID>"), in chunks with a durable checkpoint (sync and stored verified offset)
// every few megabytes where the writer can sync, and reaches the target only by one rename or one-step
// replace, journalled as an operation intent, after the sizes and the source have been checked again. Every
// other mutation (a deletion at the destination, a move's removal of its source) is journalled the same way,
// so that one cut off by a crash can be judged later. The executor keeps no state between runs: copies are
// interchangeable and any number of runs may be in progress at once, on different items.

#include "TransferCore/ConflictPolicy.h"
#include "TransferCore/Execution/ExecutorConfiguration.h"
#include "TransferCore/Execution/ExecutorContext.h"
#include "TransferCore/Execution/ExpectedTargets.h"
#include "TransferCore/Execution/LeftoverPartial.h"
#include "TransferCore/Execution/ListingTrust.h"
#include "TransferCore/Execution/TransferOutcome.h"
#include "TransferCore/FileServiceProvider.h"
#include "TransferCore/TransferDirection.h"
#include "TransferCore/TransferItem.h"
#include "TransferCore/TransferOperation.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane {

class StateStore;
struct CopyRun;

class TransferExecutor {
public:
    using Outcome = TransferOutcome;
    using Configuration = ExecutorConfiguration;

    // `locations` says where each side's paths live (this machine, or the server of the route's side); every
    // intent records it, so that recovery never judges a server's path by the local disk. `events` may be
    // null (the application's executors have none): then no event is sent anywhere.
    TransferExecutor(std::shared_ptr<FileServiceProvider> sourceProvider,
                     std::shared_ptr<FileServiceProvider> destinationProvider, SideLocations locations,
                     std::shared_ptr<StateStore> store, std::shared_ptr<EventSink> events = nullptr,
                     Configuration configuration = {});

    // The same over two fixed services, each wrapped in a StaticFileServiceProvider.
    static TransferExecutor overServices(std::shared_ptr<FileService> source,
                                         std::shared_ptr<FileService> destination, SideLocations locations,
                                         std::shared_ptr<StateStore> store,
                                         std::shared_ptr<EventSink> events = nullptr,
                                         Configuration configuration = {});

    // The item's partial file: its targetPath, ".", the partial suffix, "-", its id in upper-case canonical
    // text, the target's name cut where the whole name would pass `nameLimit` bytes (ExecutorContext). Pure.
    std::string partialPath(const TransferItem &item, std::size_t nameLimit = commonNameLimit) const
    {
        return context_.partialPath(item, nameLimit);
    }

    // The items whose copy expects a file at its target: one that finds none stops for the user before
    // anything is written. None by default.
    void expectTargetsFrom(std::shared_ptr<const ExpectedTargets> expected);

    // Runs `item` once under `policy` (the queue has applied any override) for the job's `operation` and
    // `direction`, and returns how it ended; never throws. A removal asks only the destination provider for a
    // service. Every failure becomes an outcome: a stop (or a cancelled error) is `cancelled`, with the item
    // stored cancelling and then cancelled; a lost connection first tells the provider of its side (both
    // when it names none) that the service it handed out stopped working; any failure is `failed` with its
    // category and message (localFilesystem and the error's description for one that is no TransferError),
    // with the item stored failed. Blocks for the whole run: call it on a worker thread; `stop` ends it
    // quickly (between chunks) and leaves the partial file to resume from.
    Outcome execute(const TransferItem &item, ConflictPolicy policy, TransferOperation operation,
                    TransferDirection direction, std::stop_token stop) const;

    // One file of a run of several (executeSeveral) and the conflict policy it runs under.
    struct SeveralItem {
        TransferItem item;
        ConflictPolicy policy = ConflictPolicy::ask;
    };

    // Runs several small files of one job as execute runs each, in one pass that shares the costs a file
    // pays alone: every file's data is written, synced and verified in turn, then the moves into place of
    // all that got that far are journalled in one store write, made, and their folders made durable once
    // each; only then is each file recorded completed. Returns one outcome per item, in order, each what
    // execute would have given for it: a file that fails, meets a conflict or finds its listing stale ends
    // (or runs alone again) without holding up the others, and a stop ends every file not yet moved as
    // cancelled. Says once, for `items.front()`, when the data of all of them is written
    // (transferevent::DataWritten); a file never says it for itself. Anything but a copy runs each item
    // alone, one after the other. Blocks for the whole run, like execute; never throws.
    std::vector<Outcome> executeSeveral(std::span<const SeveralItem> items, TransferOperation operation,
                                        TransferDirection direction, std::stop_token stop) const;

    // Deletes the item's partial file at the destination when nothing refers to it any more (no open or
    // unresolved intent names it) and it can be seen to be there. The queue calls it when an item is given
    // up or restarted from nothing. Blocks; never throws; every obstacle leaves the file where it is, and a
    // delete that failed names it. A destination whose connect is under way is not waited for: its
    // ServiceNotReady comes back, and the caller calls again once that wait has ended.
    [[nodiscard]] PartialRemoval removeLeftoverPartial(const TransferItem &item,
                                                       std::stop_token stop) const noexcept;

private:
    friend class SeveralFilesRun; // executeSeveral's steps

    // Whether a run says when its data is written (transferevent::DataWritten).
    enum class DataWrittenReport { said, unsaid };
    using Attempt = std::function<std::optional<Outcome>()>;

    Outcome executeAlone(const TransferItem &item, ConflictPolicy policy, TransferOperation operation,
                         TransferDirection direction, std::stop_token stop, DataWrittenReport report) const;
    Outcome transfer(const TransferItem &item, ConflictPolicy policy, TransferOperation operation,
                     TransferDirection direction, FileService &source, FileService &destination,
                     std::stop_token stop, DataWrittenReport report) const;
    // `body`'s outcome, or the outcome its failure makes (see execute), the item stored as that outcome
    // says. `source` and `destination` are the services the body obtained, when it got that far. A lost
    // connection once `stop` was asked for counts as the stop: another run's stop may have ended the
    // connection this one shares. A copy's failure at a server's side is judged for a full disk
    // (SpaceJudgement.h).
    std::optional<Outcome> endOf(const TransferItem &item, TransferOperation operation,
                                 const std::shared_ptr<FileService> &source,
                                 const std::shared_ptr<FileService> &destination, std::stop_token stop,
                                 const Attempt &body) const;
    // The error to report of `error`, which ended a run of `item` under `operation`: judged for a full
    // disk where it came from a server's side of a copy or move (SpaceJudgement.h), else as it is.
    TransferError judged(const TransferError &error, const TransferItem &item, TransferOperation operation,
                         const std::shared_ptr<FileService> &destination, std::stop_token stop) const;
    // `first`, which used the item's listing as `listing` says; when that listing turned out stale, the
    // item's leftover partial file removed and `again`, which looks at both sides.
    std::optional<Outcome> againIfStale(const TransferItem &item, ListingUse listing, std::stop_token stop,
                                        const Attempt &first, const Attempt &again) const;
    // The run of one attempt of `item`, as execute's steps begin it.
    CopyRun runOf(const TransferItem &item, ConflictPolicy policy, TransferOperation operation,
                  TransferDirection direction, FileService &source, FileService &destination,
                  std::stop_token stop, ListingUse listing, DataWrittenReport report) const;
    bool expectsTarget(const TransferItem &item) const;

    std::shared_ptr<FileServiceProvider> sourceProvider_;
    std::shared_ptr<FileServiceProvider> destinationProvider_;
    ExecutorContext context_;
    std::shared_ptr<const ExpectedTargets> expected_;
};

} // namespace corvane
