#pragma once

#include <cstddef>
#include <cstdint>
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
};

} // namespace corvane
