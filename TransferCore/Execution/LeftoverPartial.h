#pragma once

#include "TransferCore/ServiceNotReady.h"
#include "TransferCore/TransferItem.h"

#include <optional>
#include <stop_token>
#include <string>

namespace corvane {

class ExecutorContext;
class FileServiceProvider;

// What became of the removal of an item's partial file.
struct PartialRemoval {
    // The destination's connect is under way: nothing was done, call again once its wait ends.
    std::optional<ServiceNotReady> notReady;
    // The partial file was there and its delete failed: its path, where it stays.
    std::optional<std::string> left;
    // Nothing was deleted because the partial path could not be looked at (the intents unreadable, the
    // destination unreachable, the connection lost or the look stopped): a file may still be there.
    bool unseen = false;
};

// Deletes the item's partial file at the destination when nothing refers to it any more: not when an open or
// unresolved intent names it (a later reconciliation needs it), not when the intents cannot be read, the
// destination cannot be reached or the partial path cannot be seen to hold a file (a folder there is never
// deleted). Every stop is silent, but one that could not look says so (`unseen`); a failing delete is
// logged and its path returned. The queue calls it when
// an item is given up or restarted. Blocks; never throws. A destination whose connect is under way (it may
// wait for a person) is not waited for: its ServiceNotReady is returned, and the caller calls again once
// that wait ends.
[[nodiscard]] PartialRemoval removeLeftoverPartial(const ExecutorContext &context,
                                                   FileServiceProvider &destinationProvider,
                                                   const TransferItem &item, std::stop_token stop) noexcept;

// What an item's row adds when its partial file could not be removed: "the partial file <path> could not be
// removed and was left there". Pure.
std::string partialLeftText(const std::string &partial);

} // namespace corvane
