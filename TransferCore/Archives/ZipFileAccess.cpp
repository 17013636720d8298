/*
 * Opens archives, moves bytes and decodes little-endian numbers for both the directory reader and
 * the extraction. Reads name their own offset and leave the descriptor's position alone, whereas
 * writes continue from it. System call failures are thrown, but the end of the file shows only as
 * a short count that callers must check.
 */
#include "TransferCore/Archives/ZipFileAccess.h"

#include "TransferCore/Archives/ZipArchive.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"

#include <fcntl.h>
#include <unistd.h>

namespace corvane::ZipFiles {

FileDescriptor openForReading(const std::string &path)
{
    FileDescriptor descriptor(retryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!descriptor.isOpen())
        throw ZipArchive::Failure::io("could not open " + path);
    return descriptor;
}

std::size_t readAt(int descriptor, std::int64_t offset, std::span<std::uint8_t> buffer,
                   const std::string &path)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = retryInterrupted([&] {
            return ::pread(descriptor, buffer.data() + done, buffer.size() - done,
                           static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        });
        if (got < 0)
            throw LocalErrorMapping::fromErrno(errno, FileAccess::reading, path);
        // The end of the file: the count returned is then smaller than the buffer, possibly 0.
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void writeAll(int descriptor, std::span<const std::uint8_t> bytes, const std::string &path)
{
    while (!bytes.empty()) {
        const ssize_t written =
            retryInterrupted([&] { return ::write(descriptor, bytes.data(), bytes.size()); });
        if (written < 0)
            throw LocalErrorMapping::fromErrno(errno, FileAccess::writing, path);
        // write may take only part of the bytes, so the rest goes round again. After a failure the
        // earlier bytes stay written; extractFile removes its part file in that case.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

std::uint16_t readUInt16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    // Comparing the offset first keeps the unsigned subtraction from wrapping. The 0 returned
    // looks like a stored 0, so length matters to the caller.
    if (offset > bytes.size() || bytes.size() - offset < 2)
        return 0;
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t readUInt32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return 0;
    // Widened before shifting, since a top byte of 0x80 or more would not fit a signed int. Bytes
    // 50 4B 05 06 give 0x06054B50.
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

} // namespace corvane::ZipFiles
