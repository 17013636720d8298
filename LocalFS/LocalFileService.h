#pragma once

#include "TransferCore/DurableNames.h"
#include "TransferCore/FileService.h"

namespace corvane {

// The FileService of this machine's own disks. Paths are absolute POSIX paths handed to the kernel as they
// are. It holds no state and no handles between calls, so every instance is equivalent and any number of
// threads may call it at once; two operations on the same path are not coordinated here. Every operation
// blocks on the file system: call it off the GUI thread.
//
// Failures of the file system become TransferErrors through LocalErrorMapping: protocol code
// "NSCocoaErrorDomain.<code>", message "<system text> (<path>)", no side; the reader's, writer's and Trash's
// own failures keep their texts. Nothing that exists is ever replaced where the operation may not overwrite:
// makeDirectory and new files are exclusive, rename refuses an existing target.
class LocalFileService final : public FileService, public DurableNames {
public:
    // list, stat, read, write, mkdir, rename, delete, permissions, timestamps, resumeDownload, resumeUpload,
    // atomicReplace and serverChecksum are supported; nothing else is claimed.
    Capabilities capabilities() const override;

    // The current user's home folder ($HOME, else the password database). Never fails.
    std::string homeDirectory(std::stop_token stop) override;

    // The folder's entries in the file system's order, hidden ones included; an entry that vanishes during
    // the listing is left out. Fails naming the folder; a name that is not valid UTF-8 fails it with
    // unsupportedOperation ("<n> entries in <folder> have names that are not valid UTF-8, so the listing
    // would be incomplete").
    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override;

    // The same listing, with names that are not valid UTF-8 counted in `unreadable` instead.
    ListingResult listDirectoryLenient(const std::string &path, std::stop_token stop) override;

    // The item itself (a link described, not followed; trailing slashes are ignored).
    RemoteEntry stat(const std::string &path, std::stop_token stop) override;

    // One folder with the default mode (0777 minus the umask); an existing item or a missing parent fails.
    void makeDirectory(const std::string &path, std::stop_token stop) override;

    // A file, a link, or a folder with everything in it.
    void remove(const std::string &path, std::stop_token stop) override;

    // Moves the item; an item at `to` makes it fail. Across file systems the item is copied (mode and times
    // kept, links copied as links) and the original removed, as the platform's move does. Fails naming
    // `from`.
    void rename(const std::string &from, const std::string &to, std::stop_token stop) override;

    // Sets the mode's permission, set-id and sticky bits (a link's target is changed).
    void setPermissions(std::uint16_t permissions, const std::string &path, std::stop_token stop) override;

    // Sets the content modification time (a link's target is changed); the access time is left alone.
    void setModificationTime(Date date, const std::string &path, std::stop_token stop) override;

    // To the Trash of the item's volume (LocalTrash); "this volume has no Trash (<path>)" where none can be
    // used.
    void moveToTrash(const std::string &path, std::stop_token stop) override;

    // Lower-case hexadecimal SHA-256 of the file or of its first `limit` bytes (LocalChecksum).
    std::string checksum(const std::string &path, std::optional<std::int64_t> limit,
                         std::stop_token stop) override;

    // The folder's file system's limit (pathconf _PC_NAME_MAX), at most commonNameLimit; that limit when
    // the folder cannot be asked.
    std::size_t longestName(const std::string &folder, std::stop_token stop) override;

    // From stat(2), which follows every link (ELOOP for a loop).
    std::optional<RemoteEntry::Kind> linkTarget(const std::string &path, std::stop_token stop) override;

    // Renames `finished` over `replaced` in one step, so the path never holds a half-written file. As the
    // platform's replace-item does, the result keeps the replaced file's permission bits, comment and tags.
    // Fails naming `replaced`.
    void replaceAtomically(const std::string &finished, const std::string &replaced,
                           std::stop_token stop) override;

    std::unique_ptr<ByteReader> openReader(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override;
    std::unique_ptr<ByteWriter> openWriter(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override;
    // Exactly openWriter: the announced size is not used.
    std::unique_ptr<ByteWriter> openWriterWithSize(const std::string &path, std::int64_t offset,
                                                   std::optional<std::int64_t> size,
                                                   std::stop_token stop) override;

    // An fsync of the folder that holds `path`, shared with the other callers for the same folder at the same
    // time (FolderSyncGroups::shared). Fails with the folder's name.
    void makeNameDurable(const std::string &path, std::stop_token stop) override;

    // Where the folder that holds `path` lies on a file system that FileSystemSync covers whole.
    bool syncsWrittenTogether(const std::string &path, std::stop_token stop) override;
    // A syncfs of each file system that holds a folder of `paths`, shared with the other callers for the same
    // folder at the same time. Fails with the folder's name.
    void makeWrittenDurable(std::span<const std::string> paths, std::stop_token stop) override;
};

} // namespace corvane
