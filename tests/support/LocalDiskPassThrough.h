#pragma once

// The local disk behind a file service that a test can override operation by operation (to hold a read, to
// stop before a rename): every operation is passed to a LocalFileService unless a subclass says otherwise.
// Header only, since the support library does not link the local file service.

#include "LocalFS/LocalFileService.h"

namespace corvane::test {

class LocalDiskPassThrough : public FileService {
public:
    Capabilities capabilities() const override { return disk_.capabilities(); }
    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override
    {
        return disk_.listDirectory(path, stop);
    }
    ListingResult listDirectoryLenient(const std::string &path, std::stop_token stop) override
    {
        return disk_.listDirectoryLenient(path, stop);
    }
    RemoteEntry stat(const std::string &path, std::stop_token stop) override
    {
        return disk_.stat(path, stop);
    }
    void makeDirectory(const std::string &path, std::stop_token stop) override
    {
        disk_.makeDirectory(path, stop);
    }
    void remove(const std::string &path, std::stop_token stop) override { disk_.remove(path, stop); }
    void setPermissions(std::uint16_t permissions, const std::string &path, std::stop_token stop) override
    {
        disk_.setPermissions(permissions, path, stop);
    }
    void setModificationTime(Date date, const std::string &path, std::stop_token stop) override
    {
        disk_.setModificationTime(date, path, stop);
    }
    std::string checksum(const std::string &path, std::optional<std::int64_t> limit,
                         std::stop_token stop) override
    {
        return disk_.checksum(path, limit, stop);
    }
    void rename(const std::string &from, const std::string &to, std::stop_token stop) override
    {
        disk_.rename(from, to, stop);
    }
    std::unique_ptr<ByteReader> openReader(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override
    {
        return disk_.openReader(path, offset, stop);
    }
    std::unique_ptr<ByteWriter> openWriterWithSize(const std::string &path, std::int64_t offset,
                                                   std::optional<std::int64_t> size,
                                                   std::stop_token stop) override
    {
        return disk_.openWriterWithSize(path, offset, size, stop);
    }

protected:
    LocalFileService disk_;
};

} // namespace corvane::test
