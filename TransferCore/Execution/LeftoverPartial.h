#pragma once

#include "TransferCore/TransferItem.h"

#include <stop_token>

namespace corvane {

class ExecutorContext;
class FileServiceProvider;

// Deletes the item's partial file at the destination when nothing refers to it any more: not when an open or
// unresolved intent names it (a later reconciliation needs it), not when the intents cannot be read, the
// destination cannot be reached or the partial path cannot be seen to hold a file (a folder there is never
// deleted). Every stop is silent; a failing delete is ignored. The queue calls it when an item is given up
// or restarted. Blocks; never throws.
void removeLeftoverPartial(const ExecutorContext &context, FileServiceProvider &destinationProvider,
                           const TransferItem &item, std::stop_token stop) noexcept;

} // namespace corvane
