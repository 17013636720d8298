#pragma once

// The one contract through which panes, the queue, synchronisation and the file tools reach files, whatever
// holds them (the local disk, an SFTP, SCP, FTP or FTPS server, the inside of an archive). Callers ask
// capabilities() what a back-end can do and never branch on which back-end it is.
//
// Every operation but capabilities() may block on disk or network I/O: call it off the GUI thread. A service
// is shared (std::shared_ptr) and any number of its operations may run at once from different threads; each
// back-end serialises what its transport needs. Failures are TransferErrors; an operation that honours its
// stop token ends early with category cancelled. Which operations honour it is the back-end's.
//
// An operation a back-end lacks keeps the default here: it fails with category unsupportedOperation, no
// protocol code, no side and a sentence naming what cannot be done, having done and touched nothing.

#include "TransferCore/ByteReader.h"
#include "TransferCore/ByteWriter.h"
#include "TransferCore/Capabilities.h"
#include "TransferCore/ListingResult.h"
#include "TransferCore/RemoteEntry.h"
#include "TransferCore/StoredDate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane {

class FileService {
public:
    virtual ~FileService() = default;

    // 1. What the back-end supports. Never fails; does not block.
    virtual Capabilities capabilities() const = 0;

    // Whether the connection the service works through has ended for good (a stopped request, a stall or a
    // close tore it down): every later operation fails at once, so a holder gets a new connection instead.
    // Never fails; does not block. Default: false (no connection of its own, or one that is made anew).
    virtual bool connectionEnded() const { return false; }

    // 2. The path of the starting folder. Default: "/".
    virtual std::string homeDirectory(std::stop_token stop);

    // 3. The entries of a folder in the back-end's order. Fails, also when any entry could not be read, so
    // that an incomplete listing is never returned.
    virtual std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) = 0;

    // 4. The readable entries of a folder and the count of the unreadable ones. Fails when the folder cannot
    // be listed. Default: listDirectory with unreadable 0 (its failures pass through).
    virtual ListingResult listDirectoryLenient(const std::string &path, std::stop_token stop);

    // 5. The entry at the path itself (a symbolic link as a symlink, not its target).
    virtual RemoteEntry stat(const std::string &path, std::stop_token stop) = 0;

    // 6.
    virtual void makeDirectory(const std::string &path, std::stop_token stop) = 0;

    // 7. Deletes the entry at the path; how a non-empty folder is treated is the back-end's.
    virtual void remove(const std::string &path, std::stop_token stop) = 0;

    // 8.
    virtual void rename(const std::string &from, const std::string &to, std::stop_token stop) = 0;

    // 9. Default fails: "this adapter cannot change permissions".
    virtual void setPermissions(std::uint16_t permissions, const std::string &path, std::stop_token stop);

    // 10. Default fails: "this location cannot have modification times set".
    virtual void setModificationTime(Date date, const std::string &path, std::stop_token stop);

    // 11. Free bytes where the back-end knows them. Never fails: no answer instead. Default: no answer.
    virtual std::optional<std::int64_t> freeSpace(const std::string &path, std::stop_token stop);

    // 12. Default fails: "this adapter has no bin to move <path> to".
    virtual void moveToTrash(const std::string &path, std::stop_token stop);

    // 13. The digest of the file's content as text, of its first `limit` bytes when given.
    // Default fails: "this adapter cannot hash <path>".
    virtual std::string checksum(const std::string &path, std::optional<std::int64_t> limit,
                                 std::stop_token stop);

    // 14. Puts the finished file in the place of the existing one so that `replaced` never holds a
    // half-written file; afterwards `finished` no longer exists. Default fails: "this adapter cannot replace
    // <replaced> atomically".
    virtual void replaceAtomically(const std::string &finished, const std::string &replaced,
                                   std::stop_token stop);

    // 15. A reader starting at byte `offset`. Default fails: "this adapter cannot read <path>".
    virtual std::unique_ptr<ByteReader> openReader(const std::string &path, std::int64_t offset,
                                                   std::stop_token stop);

    // 16. A writer: a new file at offset 0, or one continuing after the first `offset` bytes already in
    // place. Default fails: "this adapter cannot write <path>".
    virtual std::unique_ptr<ByteWriter> openWriter(const std::string &path, std::int64_t offset,
                                                   std::stop_token stop);

    // 17. A writer for back-ends that must announce the final size before the bytes. Default: openWriter with
    // the same path and offset; the size is not used.
    virtual std::unique_ptr<ByteWriter> openWriterWithSize(const std::string &path, std::int64_t offset,
                                                           std::optional<std::int64_t> size,
                                                           std::stop_token stop);

    // 18. The longest name, in bytes, that an entry of `folder` may have, at most MarkedNames's
    // commonNameLimit. Never fails: that limit where nothing better is known. Default: that limit (what
    // servers allow).
    virtual std::size_t longestName(const std::string &folder, std::stop_token stop);

    // 19. The kind of what the symbolic link at `path` leads to, every link followed; none when it leads
    // nowhere (a dangling link, a loop) or the back-end cannot tell. Never fails. Default: none.
    virtual std::optional<RemoteEntry::Kind> linkTarget(const std::string &path, std::stop_token stop);
};

// Whether two handles name the same service object (the provider bookkeeping's notion of the same service).
bool isSameInstance(const std::shared_ptr<FileService> &lhs, const std::shared_ptr<FileService> &rhs);

} // namespace corvane
