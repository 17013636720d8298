#pragma once

// What every path of the transfer executor shares: where its two sides live, the state store, the optional
// event sink and the configuration, with the two ways a path reports an item's state. Copies share the store
// and the sink. Every call blocks on the store or the sink: call it from the task that runs the item.

#include "TransferCore/Execution/ExecutorConfiguration.h"
#include "TransferCore/Location.h"
#include "TransferCore/MarkedNames.h"
#include "TransferCore/TransferEvent.h"
#include "TransferCore/TransferItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace corvane {

class FileService;
class StateStore;

class ExecutorContext {
public:
    // `events` may be null: then no event is sent anywhere.
    ExecutorContext(SideLocations locations, std::shared_ptr<StateStore> store,
                    std::shared_ptr<EventSink> events, ExecutorConfiguration configuration);

    // Recorded with every intent, so that its paths are only ever looked at on their own side.
    const SideLocations &locations() const { return locations_; }
    StateStore &store() const { return *store_; }
    const ExecutorConfiguration &configuration() const { return configuration_; }

    // "<targetPath>.<partialSuffix>-<ID>", the item's identifier in upper-case canonical text; where that
    // name is longer than `nameLimit` bytes, the target's name in it is cut at its end so that it fits, the
    // identifier kept whole (MarkedNames.h). It depends only on the target path, the identifier and the
    // limit, so every attempt of an item finds its earlier partial file.
    std::string partialPath(const TransferItem &item, std::size_t nameLimit = commonNameLimit) const;
    // The same for the limit of the target's folder on `destination`. Blocks on the destination.
    std::string partialPathOn(const TransferItem &item, FileService &destination, std::stop_token stop) const;

    // Stores `state` for the item (with `verifiedOffset` and `level`, or the item's own level, when an offset
    // is given; the state alone otherwise), ignoring a failure of the store, then announces it. Never throws
    // a store failure: an item's state writes are best effort.
    void recordState(const TransferItem &item, TransferState state,
                     std::optional<std::int64_t> verifiedOffset = std::nullopt,
                     std::optional<VerificationLevel> level = std::nullopt) const;

    // The same for a state that recovery can do without (the store may commit it with its next write).
    void recordStateDeferred(const TransferItem &item, TransferState state,
                             std::optional<std::int64_t> verifiedOffset = std::nullopt,
                             std::optional<VerificationLevel> level = std::nullopt) const;

    // Only the event: stateChanged from the item's state (the state it had when the run began) to `state`.
    void announce(const TransferItem &item, TransferState state) const;

    // Hands `event` to the sink, when there is one, and returns once the sink has taken it.
    void send(const TransferEvent &event) const;

private:
    enum class Durability { now, deferred };
    void storeState(const TransferItem &item, TransferState state, std::optional<std::int64_t> verifiedOffset,
                    std::optional<VerificationLevel> level, Durability durability) const;

    SideLocations locations_;
    std::shared_ptr<StateStore> store_;
    std::shared_ptr<EventSink> events_;
    ExecutorConfiguration configuration_;
};

} // namespace corvane
