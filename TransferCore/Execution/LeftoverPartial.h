#pragma once

#include "TransferCore/ServiceNotReady.h"
#include "TransferCore/TransferItem.h"

#include <optional>
#include <stop_token>

namespace corvane {

class ExecutorContext;
class FileServiceProvider;

// Deletes the item's partial file at the destination when nothing refers to it any more: not when an open or
// unresolved intent names it (a later reconciliation needs it), not when the intents cannot be read, the
// destination cannot be reached or the partial path cannot be seen to hold a file (a folder there is never
// deleted). Every stop is silent; a failing delete is ignored. The queue calls it when an item is given up
// or restarted. Blocks; never throws. A destination whose connect is under way (it may wait for a person) is
// not waited for: its ServiceNotReady is returned, and the caller calls again once that wait ends.
[[nodiscard]] std::optional<ServiceNotReady> removeLeftoverPartial(const ExecutorContext &context,
                                                                   FileServiceProvider &destinationProvider,
                                                                   const TransferItem &item,
                                                                   std::stop_token stop) noexcept;

} // namespace corvane
