#pragma once

// One archive on the local disk as a read-only folder tree, so that a pane browses, views and copies out of
// it with the code that serves folders and servers. Locations are "<archive path>!/<inner path>" (the root
// is "<archive path>!/"). The tree is built once from the backing's entries when the service is made and
// never changes, so listing and stat are lookups that never wait. Files, and folders the archive lists as
// entries, carry the date the backing gives them, so a copy out keeps its entry's time. Reading an entry
// extracts it into a private working folder "corvane-archive-<UUID>" (0700) in the temporary folder, owned by
// the reader it returns; extractions of one archive run one at a time. Everything that would write is refused
// with a sentence that tells the user to unpack, change and pack again.

#include "TransferCore/Archives/ArchiveBacking.h"
#include "TransferCore/FileService.h"
#include "TransferCore/TransferError.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

class ArchiveFileService final : public FileService {
public:
    // Asks `backing` for its entries and builds the tree; the backing's failure passes through.
    ArchiveFileService(std::string archivePath, std::unique_ptr<ArchiveBacking> backing);

    // A ZIP file as a service: its directory read and checked (unsafe or colliding names, suspicious
    // expansion) before anything is shown. Throws ZipArchive::Failure or the file system's error.
    static std::shared_ptr<ArchiveFileService> openZip(const std::string &archivePath);

    // What the service refuses, each with the sentence that tells the user so.
    enum class Refused { creatingFolders, deleting, renaming, writing };
    static TransferError refusal(Refused what);

    // The text before and after the first "!/", or none.
    static std::optional<std::pair<std::string, std::string>> splitLocation(std::string_view location);

    // The location of `innerPath` in this archive.
    std::string joinLocation(std::string_view innerPath) const;

    const std::string &archivePath() const { return archivePath_; }

    Capabilities capabilities() const override;
    std::string homeDirectory(std::stop_token stop) override;
    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override;
    RemoteEntry stat(const std::string &path, std::stop_token stop) override;
    void makeDirectory(const std::string &path, std::stop_token stop) override;
    void remove(const std::string &path, std::stop_token stop) override;
    void rename(const std::string &from, const std::string &to, std::stop_token stop) override;
    std::unique_ptr<ByteReader> openReader(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override;
    std::unique_ptr<ByteWriter> openWriter(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override;

    // Entries above this size are not read out one at a time.
    static constexpr std::int64_t largestReadableEntry = 536'870'912;

private:
    struct Node {
        RemoteEntry entry;
        bool isFile = false;
    };

    std::string keyOf(const std::string &path) const;
    void build(const std::vector<ArchiveBackingEntry> &entries);

    std::string archivePath_;
    std::unique_ptr<ArchiveBacking> backing_;
    std::mutex extracting_; // one extraction of this archive at a time
    std::map<std::string, std::vector<Node>> children_;
    std::map<std::string, Node> nodes_;
};

} // namespace corvane
