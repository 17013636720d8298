/*
 * Supplies the defaults a back-end inherits for operations it does not override. They either give
 * a plain answer, forward to a related operation, or throw an unsupported error before anything is
 * touched. The forwarding ones call virtual methods, so overriding listDirectory() or openWriter()
 * also changes what its companion does.
 */
#include "TransferCore/FileService.h"

#include "TransferCore/MarkedNames.h"
#include "TransferCore/TransferError.h"

#include <utility>

namespace corvane {

std::string FileService::homeDirectory(std::stop_token)
{
    return "/";
}

ListingResult FileService::listDirectoryLenient(const std::string &path, std::stop_token stop)
{
    // The strict listing fails on any unreadable entry, so a list that comes back has none to
    // count and 0 is exact.
    return ListingResult{listDirectory(path, std::move(stop)), 0};
}

void FileService::setPermissions(std::uint16_t, const std::string &, std::stop_token)
{
    throw TransferError::unsupported("this adapter cannot change permissions");
}

void FileService::setModificationTime(Date, const std::string &, std::stop_token)
{
    throw TransferError::unsupported("this location cannot have modification times set");
}

std::optional<std::int64_t> FileService::freeSpace(const std::string &, std::stop_token)
{
    // No value means unknown; 0 would say that no space is left.
    return std::nullopt;
}

void FileService::moveToTrash(const std::string &path, std::stop_token)
{
    throw TransferError::unsupported("this adapter has no bin to move " + path + " to");
}

std::size_t FileService::longestName(const std::string &, std::stop_token)
{
    return commonNameLimit;
}

std::optional<RemoteEntry::Kind> FileService::linkTarget(const std::string &, std::stop_token)
{
    return std::nullopt;
}

std::string FileService::checksum(const std::string &path, std::optional<std::int64_t>, std::stop_token)
{
    throw TransferError::unsupported("this adapter cannot hash " + path);
}

void FileService::replaceAtomically(const std::string &, const std::string &replaced, std::stop_token)
{
    throw TransferError::unsupported("this adapter cannot replace " + replaced + " atomically");
}

std::unique_ptr<ByteReader> FileService::openReader(const std::string &path, std::int64_t, std::stop_token)
{
    throw TransferError::unsupported("this adapter cannot read " + path);
}

std::unique_ptr<ByteWriter> FileService::openWriter(const std::string &path, std::int64_t, std::stop_token)
{
    throw TransferError::unsupported("this adapter cannot write " + path);
}

std::unique_ptr<ByteWriter> FileService::openWriterWithSize(const std::string &path, std::int64_t offset,
                                                            std::optional<std::int64_t>, std::stop_token stop)
{
    // A back-end that overrides only openWriter() works here too; one that overrides neither fails
    // with the "cannot write" error.
    return openWriter(path, offset, std::move(stop));
}

bool isSameInstance(const std::shared_ptr<FileService> &lhs, const std::shared_ptr<FileService> &rhs)
{
    // Compares addresses, not servers: two service objects for the same server differ, and two
    // null handles are equal.
    return lhs.get() == rhs.get();
}

} // namespace corvane
