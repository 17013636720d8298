#pragma once

#include "TransferCore/RemoteEntry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

namespace corvane {

using Bytes = std::vector<std::uint8_t>;

// Streams a file's contents from the position it was opened at. Used by one thread at a time, one call after
// the other; owned by the caller that opened it.
class ByteReader {
public:
    virtual ~ByteReader() = default;

    // Blocks. The next bytes of the file, at most `maxLength`; empty at the end of the file. Throws
    // TransferError (category cancelled when `stop` ends it early).
    virtual Bytes read(std::size_t maxLength, std::stop_token stop) = 0;

    // Releases the handle or channel. Never fails; may be called after a failure and more than once.
    virtual void close() noexcept = 0;

    // Asks, before close, that the close also look at the file (a stat that does not follow a link, as
    // FileService::stat does) where the back-end can send the look with the close itself. True when it
    // will; false, changing nothing, when the caller stats the file itself. Does not block; never fails.
    virtual bool lookAtClose() { return false; }

    // After a close asked to look: what the look found; none when the lookup failed or nothing was looked
    // at. Does not block.
    virtual std::optional<RemoteEntry> entryAfterClose() const { return std::nullopt; }
};

} // namespace corvane
