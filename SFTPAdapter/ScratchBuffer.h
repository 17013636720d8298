#pragma once

// A reusable buffer of bytes left uninitialised for a library to read into. What a read got is then copied
// out at its own length: no buffer is cleared for bytes that never come (a read asked for a mebibyte often
// gets one packet's worth).

#include "TransferCore/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace corvane {

class ScratchBuffer {
public:
    // Room for at least `size` bytes; what was in it is not kept when it grows.
    std::uint8_t *atLeast(std::size_t size)
    {
        if (size > size_) {
            data_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
            size_ = size;
        }
        return data_.get();
    }

    // The first `length` bytes, copied.
    Bytes copy(std::size_t length) const { return Bytes(data_.get(), data_.get() + length); }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
};

} // namespace corvane
