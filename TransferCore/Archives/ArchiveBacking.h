#pragma once

#include "TransferCore/StoredDate.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane {

// One entry as a backing lists it.
struct ArchiveBackingEntry {
    std::string name;                 // the path inside the archive, "/"-separated; a folder may end in "/"
    std::optional<std::int64_t> size; // unpacked bytes, when the backing knows them
    std::optional<Date> modifiedAt =
        std::nullopt; // the entry's own modification time, when the archive carries one
    friend bool operator==(const ArchiveBackingEntry &, const ArchiveBackingEntry &) = default;
};

// Where an archive file service gets an archive's entries and their bytes: the ZIP reader, or the system
// archiver. Both operations block; the service calls extract for one archive at a time.
class ArchiveBacking {
public:
    virtual ~ArchiveBacking() = default;

    // Every entry, in any order.
    virtual std::vector<ArchiveBackingEntry> entries() = 0;

    // Writes the file entry `key` (its name without a trailing "/") as a regular file at "<folder>/<key>" in
    // the existing local `folder`, making the folders above it; it may write other entries too. A stop
    // throws TransferError::cancelled(); other failures throw an exception whose what() is fit to show.
    virtual void extract(const std::string &key, const std::string &folder, std::stop_token stop) = 0;
};

// The ZIP reader as a backing.
class ZipBacking final : public ArchiveBacking {
public:
    explicit ZipBacking(std::string archivePath) : archivePath_(std::move(archivePath)) {}

    // Each directory entry with its declared unpacked size and its date, in directory order.
    std::vector<ArchiveBackingEntry> entries() override;

    // Writes only the requested entry (the later of two with the same name), after checking the whole
    // directory against `folder` and with the CRC check.
    void extract(const std::string &key, const std::string &folder, std::stop_token stop) override;

private:
    std::string archivePath_;
};

} // namespace corvane
