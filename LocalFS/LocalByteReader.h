#pragma once

#include "TransferCore/ByteReader.h"
#include "TransferCore/LocalFiles/FileDescriptor.h"

#include <cstdint>
#include <string>

namespace corvane {

// Reads a local regular file through one descriptor. Opening refuses anything that is not a regular file
// before it could block (the file is opened non-blocking, checked, then switched back to blocking), so a pipe
// or a device never stalls a transfer. Failures are TransferErrors without protocol code or side, whose
// messages name the path exactly as given. One thread at a time.
class LocalByteReader final : public ByteReader {
public:
    // Blocks. Opens `path` and positions it at `offset` (0 or less: the start; past the end is allowed and
    // reads as the end). Throws TransferError: "could not open <path> for reading: <system text>" (notFound
    // for a missing file, localFilesystem for a loop of links, permissionDenied otherwise),
    // "<path> is not a regular file, so it is not transferred", "could not prepare <path> for reading",
    // "could not seek in <path>" (localFilesystem).
    LocalByteReader(const std::string &path, std::int64_t offset);

    // Blocks. One read(2) of at most `maxLength` bytes: empty at the end of the file, and empty once closed.
    // It asks for no more than the file held past the position when it was opened, less what was read since,
    // but for at least smallestRead bytes (so that a file that has grown is still read on): a small file is
    // read without a buffer of `maxLength`, which would be zero-filled and mapped afresh for every read.
    // A failing read throws TransferError (localFilesystem, the system's text); a stop requested before the
    // read throws the cancelled error.
    Bytes read(std::size_t maxLength, std::stop_token stop) override;

    void close() noexcept override { descriptor_.reset(); }

    bool isOpen() const { return descriptor_.isOpen(); }

    static constexpr std::size_t smallestRead = 64 * 1024;

private:
    FileDescriptor descriptor_;
    std::int64_t expectedLeft_ = 0; // see read
};

} // namespace corvane
