#pragma once

// The small file operations the ZIP reader and writer share: positional reads and whole writes over POSIX
// descriptors, and little-endian fields. Failures of the file system become its TransferError.

#include "TransferCore/LocalFiles/FileDescriptor.h"

#include <cstdint>
#include <span>
#include <string>

namespace corvane::ZipFiles {

// The archive opened for reading. Throws ZipArchive::Failure::io("could not open <path>").
FileDescriptor openForReading(const std::string &path);

// Reads into `buffer` from `offset` until it is full or the file ends; the number of bytes read. Throws the
// file system's error for `path`.
std::size_t readAt(int descriptor, std::int64_t offset, std::span<std::uint8_t> buffer,
                   const std::string &path);

// Writes all of `bytes`. Throws the file system's error for `path`.
void writeAll(int descriptor, std::span<const std::uint8_t> bytes, const std::string &path);

// The little-endian field at `offset`; 0 when it runs past the end of `bytes`.
std::uint16_t readUInt16(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint32_t readUInt32(std::span<const std::uint8_t> bytes, std::size_t offset);

// Streaming chunks of entry data are at most this long, in and out.
inline constexpr std::size_t chunkSize = 262'144;

} // namespace corvane::ZipFiles
