#pragma once

// The file service of a server reached over SFTP: what the SSH connector hands back after sign-in and
// what panes, transfers and tools use for every folder and file on that server.
//
// Every operation but capabilities() is one operation of the session's bridge (the replace sequence one per
// step): it runs on its caller's thread on one of the connection's SFTP channels, beside the operations of
// other callers on the others, first completes the pending written bytes of its channel's files, waits out
// the server for at most the stall limit without progress, and is never cut short by its caller's stop (only
// the reader's read and the writer's write and sync are). Nothing is cached. After the connection is closed
// every operation fails at once with network "the connection is closed".
//
// Failures of the server are TransferErrors "sftp:<status>" with "<operation> failed for <path>" (see
// SSHErrors.h); names that are not UTF-8 or not one path component (empty, or holding "/" or NUL) are
// counted as unreadable by the lenient listing and make the strict one fail (TransferCore/FolderListing.h).

#include "SFTPAdapter/ClosableFileService.h"
#include "SFTPAdapter/SFTPBridge.h"

#include <memory>
#include <string>
#include <string_view>

namespace corvane {

// Whether the session may run commands on the server: its profile's "allow commands". Without it nothing but
// SFTP requests reaches the server (no exec channel is ever opened).
enum class ServerCommands {
    notAllowed,
    allowed,
};

class SFTPSession final : public ClosableFileService {
public:
    // What replaceAtomically puts between the replaced file's name and 8 random hexadecimal digits while it
    // moves that file aside; a file left under such a name is the old content of the file it is named after.
    static constexpr std::string_view moveAsideMarker = ".corvane-old-";

    // Takes over a signed-in connection with its SFTP subsystem started (see SFTPBridge::make). Does not
    // block.
    static std::shared_ptr<SFTPSession> make(SSHConnection connection, LIBSSH2_SFTP *sftp,
                                             std::string queueLabel, SFTPBridgeSettings settings = {},
                                             ServerCommands commands = ServerCommands::notAllowed);

    explicit SFTPSession(std::shared_ptr<SFTPBridge> bridge,
                         ServerCommands commands = ServerCommands::notAllowed);

    // The connection's label.
    const std::string &label() const { return bridge_->label(); }

    Capabilities capabilities() const override;
    bool connectionEnded() const override;
    // The server's real path of ".".
    std::string homeDirectory(std::stop_token stop) override;
    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override;
    ListingResult listDirectoryLenient(const std::string &path, std::stop_token stop) override;
    RemoteEntry stat(const std::string &path, std::stop_token stop) override;
    // One folder with mode 0755; parents are not made.
    void makeDirectory(const std::string &path, std::stop_token stop) override;
    // A file, a link (never its target) or an empty folder.
    void remove(const std::string &path, std::stop_token stop) override;
    // Within the server, without asking to overwrite. Version 3 of the protocol, which libssh2 speaks, says
    // nothing of a new name that exists: OpenSSH's server refuses it, but a server may replace the file
    // there (one that announces posix-rename@openssh.com may serve every rename so), and libssh2 does not
    // pass on what the server announced. Callers look for the new name first.
    void rename(const std::string &from, const std::string &to, std::stop_token stop) override;
    void setPermissions(std::uint16_t permissions, const std::string &path, std::stop_token stop) override;
    // Keeps the access time where the server reports one.
    void setModificationTime(Date date, const std::string &path, std::stop_token stop) override;
    // From the statvfs@openssh.com extension; none where the server lacks it or anything fails.
    std::optional<std::int64_t> freeSpace(const std::string &path, std::stop_token stop) override;
    // From a stat, which the server answers for what the link leads to (a loop or a dangling link fails).
    std::optional<RemoteEntry::Kind> linkTarget(const std::string &path, std::stop_token stop) override;
    // Moves `replaced` aside to "<replaced>.corvane-old-<8 hex digits>" (its name cut to fit 255 bytes where
    // needed, MarkedNames.h), renames `finished` into its place
    // (moving the old file back if that fails), then deletes the old file (a failure there leaves it under
    // the aside name). `replaced` must exist.
    void replaceAtomically(const std::string &finished, const std::string &replaced,
                           std::stop_token stop) override;
    // The server's own SHA-256 of the file or of its first `limit` bytes, from a shell command on the same
    // connection (RemoteShell's digest command), only where commands are allowed (serverChecksum is
    // supported only then); otherwise it fails as unsupported and nothing is sent. A server without a shell,
    // or without the commands, fails with the command's error; the SFTP channel goes on working.
    std::string checksum(const std::string &path, std::optional<std::int64_t> limit,
                         std::stop_token stop) override;
    std::unique_ptr<ByteReader> openReader(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override;
    // Offset 0 creates or empties the file, and an lstat sent with the open tells the writer's
    // permissionsWhenOpened in the same round trip; a positive offset continues the file there, and is
    // refused when the file on the server holds fewer bytes. Bytes beyond the offset (written after the last
    // confirmation) stay until they are written over, so the file never shrinks.
    std::unique_ptr<ByteWriter> openWriter(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override;
    // As openWriter; the size is not used.
    std::unique_ptr<ByteWriter> openWriterWithSize(const std::string &path, std::int64_t offset,
                                                   std::optional<std::int64_t> size,
                                                   std::stop_token stop) override;

    void close() noexcept override;

private:
    std::shared_ptr<SFTPBridge> bridge_;
    ServerCommands commands_;
};

} // namespace corvane
