/*
 * Names partial files and reports item states for the executor's paths. A report goes to the store
 * first and then to the event sink; a store failure is logged and swallowed, so the event is sent
 * even when the write failed. The item passed in is never modified, so its state and level stay as
 * the caller supplied them.
 */
#include "TransferCore/Execution/ExecutorContext.h"

#include "TransferCore/FileService.h"
#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/PathText.h"
#include "TransferCore/Stores/StateStore.h"

namespace corvane {

ExecutorContext::ExecutorContext(SideLocations locations, std::shared_ptr<StateStore> store,
                                 std::shared_ptr<EventSink> events, ExecutorConfiguration configuration)
    : locations_(std::move(locations)), store_(std::move(store)), events_(std::move(events)),
      configuration_(std::move(configuration))
{}

// The identifier in the mark keeps two items bound for the same target from sharing a partial
// file.
std::string ExecutorContext::partialPath(const TransferItem &item, std::size_t nameLimit) const
{
    return markedPath(item.targetPath, "." + configuration_.partialSuffix + "-" + item.id.toString(),
                      nameLimit);
}

std::string ExecutorContext::partialPathOn(const TransferItem &item, FileService &destination,
                                           std::stop_token stop) const
{
    // The partial file sits beside its target, so the limit of the target's folder applies. A
    // different limit on a later attempt could shorten the name differently, and the earlier
    // partial file would not be found.
    return partialPath(item, destination.longestName(PathText::folderOf(item.targetPath), std::move(stop)));
}

void ExecutorContext::recordState(const TransferItem &item, TransferState state,
                                  std::optional<std::int64_t> verifiedOffset,
                                  std::optional<VerificationLevel> level) const
{
    storeState(item, state, verifiedOffset, level, Durability::now);
    announce(item, state);
}

void ExecutorContext::recordStateDeferred(const TransferItem &item, TransferState state,
                                          std::optional<std::int64_t> verifiedOffset,
                                          std::optional<VerificationLevel> level) const
{
    storeState(item, state, verifiedOffset, level, Durability::deferred);
    announce(item, state);
}

void ExecutorContext::storeState(const TransferItem &item, TransferState state,
                                 std::optional<std::int64_t> verifiedOffset,
                                 std::optional<VerificationLevel> level, Durability durability) const
{
    const bool now = durability == Durability::now;
    try {
        // Tests whether an offset was given, not its value: the 0 a completed deletion passes is
        // stored as progress. A level given without an offset is ignored.
        if (verifiedOffset) {
            const VerificationLevel stored = level.value_or(item.verificationLevel);
            if (now)
                store_->updateItemProgress(item.id, state, *verifiedOffset, stored);
            else
                store_->updateItemProgressDeferred(item.id, state, *verifiedOffset, stored);
        } else if (now) {
            store_->updateItemState(item.id, state);
        } else {
            store_->updateItemStateDeferred(item.id, state);
        }
    } catch (...) {
        // Best effort: the store keeps the previous state until the item's next write.
        logCurrentFailure("TransferExecutor", "an item's state could not be stored");
    }
}

void ExecutorContext::announce(const TransferItem &item, TransferState state) const
{
    // The old state comes from the unchanged item, so successive reports in one run share it: a
    // deletion's preparing, removingTarget and completed events all name the same starting state.
    send(transferevent::StateChanged{item.id, item.state, state});
}

void ExecutorContext::send(const TransferEvent &event) const
{
    if (events_)
        events_->receive(event);
}

} // namespace corvane
