/*
 * Carries out path requests, listings and the opening of files as closures run by the bridge's
 * `perform`, each checking first that the connection is open. SFTP requests go through the
 * bridge's retrying or send-only calls, and an error is built from the session's last error before
 * another request can replace it. Opened handles are registered with the bridge, then given to a
 * reader or writer that shares the bridge. `replaceAtomically` is several operations in a row, so
 * others can run between its steps. Stop tokens are not looked at here.
 */
#include "SFTPAdapter/SFTPSession.h"

#include "SFTPAdapter/SFTPEntry.h"
#include "SFTPAdapter/SFTPReader.h"
#include "SFTPAdapter/SFTPShellCommand.h"
#include "SFTPAdapter/SFTPWriter.h"
#include "SFTPAdapter/SSHErrors.h"
#include "TransferCore/FolderListing.h"
#include "TransferCore/MarkedNames.h"
#include "TransferCore/Sessions/RemoteShell.h"
#include "TransferCore/UnicodeText.h"
#include "TransferCore/Uuid.h"

#include <array>
#include <limits>
#include <utility>

namespace corvane {
namespace {

// A folder entry's name has to fit with its terminator, so 4095 bytes at most; for a longer one
// libssh2 answers an error, which fails the whole listing.
constexpr std::size_t nameBufferBytes = 4096;
// What is asked for; the server may take bits away, as a umask of 027 makes 0750 of it.
constexpr long folderMode = 0755;
constexpr long newFileMode = 0644;
// The overwrite flag is left out, so a rename does not ask the server to replace an existing
// target. `replaceAtomically` therefore clears the target name first.
constexpr unsigned long renameFlags = LIBSSH2_SFTP_RENAME_ATOMIC | LIBSSH2_SFTP_RENAME_NATIVE;
constexpr std::size_t moveAsideDigits = 8;

unsigned int lengthOf(const std::string &path)
{
    return static_cast<unsigned int>(path.size());
}

// `mode` decides about links: LSTAT looks at the link itself, STAT at what it points to.
// `attributes` means something only after a 0, and then only the fields its `flags` name.
int statPath(SFTPBridge &bridge, const std::string &path, int mode, LIBSSH2_SFTP_ATTRIBUTES &attributes)
{
    return bridge.retrying(
        [&] { return libssh2_sftp_stat_ex(bridge.sftp(), path.data(), lengthOf(path), mode, &attributes); });
}

// Runs one path request and turns a nonzero answer into the SFTP error for `operation` and `path`.
template <typename Call>
void require(SFTPBridge &bridge, const char *operation, const std::string &path, Call &&call)
{
    // The call may run several times: libssh2 wants the same call repeated while it answers
    // EAGAIN, so it has to pass the same arguments each time.
    if (bridge.retrying(std::forward<Call>(call)) != 0)
        throw sftpError(bridge.sftp(), bridge.session(), operation, path);
}

// Only the fields named in `attributes.flags` are sent, so the server leaves the others as they
// are. Taken by value because libssh2 wants a pointer it could write through.
void setAttributes(SFTPBridge &bridge, const char *operation, const std::string &path,
                   LIBSSH2_SFTP_ATTRIBUTES attributes)
{
    require(bridge, operation, path, [&] {
        return libssh2_sftp_stat_ex(bridge.sftp(), path.data(), lengthOf(path), LIBSSH2_SFTP_SETSTAT,
                                    &attributes);
    });
}

// Null when the open failed; the caller has to build its error before it sends anything else. For
// a folder, `flags` and `mode` are passed as 0.
LIBSSH2_SFTP_HANDLE *openHandle(SFTPBridge &bridge, const std::string &path, unsigned long flags, long mode,
                                int type)
{
    return bridge.retryingHandle(
        [&] { return libssh2_sftp_open_ex(bridge.sftp(), path.data(), lengthOf(path), flags, mode, type); });
}

// A handle just opened for writing from byte 0, and the file as an lstat sent right behind the open saw it.
struct OpenedFile {
    LIBSSH2_SFTP_HANDLE *handle = nullptr;
    std::optional<LIBSSH2_SFTP_ATTRIBUTES> attributes; // none when the lstat failed
};

// Opens `path` with `flags` (creating or emptying it) and looks at it in the same round trip: the lstat goes
// out behind the open before either answer is read, and both answers are collected whatever they say (see
// SFTPBridge::sendOnly). The server takes the requests in the order they came, so the lstat sees the file the
// open made or emptied; one that answered the lstat first found no file, or the old file, whose mode the
// open keeps. Throws the open's failure ("open for writing failed for <path>").
OpenedFile openAndLook(SFTPBridge &bridge, const std::string &path, unsigned long flags)
{
    const auto open = [&] {
        return libssh2_sftp_open_ex(bridge.sftp(), path.data(), lengthOf(path), flags, newFileMode,
                                    LIBSSH2_SFTP_OPENFILE);
    };
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    const auto look = [&] {
        return libssh2_sftp_stat_ex(bridge.sftp(), path.data(), lengthOf(path), LIBSSH2_SFTP_LSTAT,
                                    &attributes);
    };
    OpenedFile opened;
    // Null means either that the answer is still to come or that the open failed; the session's
    // last error, EAGAIN or not, tells the two apart.
    opened.handle = bridge.sendOnlyHandle(open);
    // A request that failed to go out leaves nothing to answer, and the connection is no use for the lstat.
    const bool openSent =
        opened.handle != nullptr || libssh2_session_last_errno(bridge.session()) == LIBSSH2_ERROR_EAGAIN;
    std::optional<int> lookAnswer;
    if (openSent) {
        // Any answer but EAGAIN is final. It is kept, because calling `look` again after it would
        // send a second lstat.
        if (const int answer = bridge.sendOnly(look); answer != LIBSSH2_ERROR_EAGAIN)
            lookAnswer = answer;
        // Repeating the same call goes on with the open already sent and does not send another.
        if (opened.handle == nullptr)
            opened.handle = bridge.retryingHandle(open);
    }
    // Taken before the lstat's answer is read, which replaces the session's last error.
    std::optional<TransferError> failure;
    if (opened.handle == nullptr)
        failure = sftpError(bridge.sftp(), bridge.session(), "open for writing", path);
    // Done even when the open failed: a half-done lstat would stay in the SFTP session, and the
    // next stat call would pick up its answer.
    if (openSent && !lookAnswer)
        lookAnswer = bridge.retrying(look);
    if (failure)
        throw *failure;
    if (lookAnswer == 0)
        opened.attributes = attributes;
    return opened;
}

// Closes a listing's folder handle; every failure, a stall included, is dropped.
void closeFolder(SFTPBridge &bridge, LIBSSH2_SFTP_HANDLE *handle) noexcept
{
    // The function is noexcept, so anything other than a TransferError coming out of `retrying`
    // would end the program.
    try {
        bridge.retrying([&] { return libssh2_sftp_close_handle(handle); });
    } catch (const TransferError &) {
    }
}

// libssh2 answers 0 both at the end of a folder and for an entry whose name is empty, and records no SFTP
// status at the end (the status it keeps may be an earlier request's). Only an entry is written into the
// buffer, its name's terminator included, so a buffer still starting with this mark after a 0 is the end.
constexpr char endOfFolderMark = '/';

// Reads the whole folder in the caller's one operation. The handle is not registered with the
// bridge, so it is closed here: after a throw from `retrying`, after an error answer and at the
// end. A failure midway drops the entries read so far, so a partial listing is not mistaken for a
// full one.
FolderListing listFolder(SFTPBridge &bridge, const std::string &path)
{
    bridge.requireOpen();
    LIBSSH2_SFTP_HANDLE *handle = openHandle(bridge, path, 0, 0, LIBSSH2_SFTP_OPENDIR);
    if (handle == nullptr)
        throw sftpError(bridge.sftp(), bridge.session(), "list", path);
    FolderListing listing;
    std::array<char, nameBufferBytes> name{};
    for (;;) {
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        // Put back before each read, since the entry before has overwritten it.
        name[0] = endOfFolderMark;
        int answer = 0;
        try {
            answer = bridge.retrying([&] {
                return libssh2_sftp_readdir_ex(handle, name.data(), name.size(), nullptr, 0, &attributes);
            });
        } catch (const TransferError &) {
            closeFolder(bridge, handle);
            throw;
        }
        // At the end the answer is 0 and the mark is still there. For an entry with an empty name
        // the answer is 0 too, but its terminator has replaced the mark, so the loop goes on and
        // `admit` gets to judge the name.
        if (answer == 0 && name[0] == endOfFolderMark)
            break;
        if (answer < 0) {
            // Built before the folder is closed, because the close is a request of its own and can
            // replace the last error.
            TransferError error = sftpError(bridge.sftp(), bridge.session(), "list", path);
            closeFolder(bridge, handle);
            throw error;
        }
        // The length comes from the answer, not from the terminator, so a name with a zero byte
        // inside reaches `admit` whole.
        const std::string_view entryName(name.data(), static_cast<std::size_t>(answer));
        if (listing.admit(entryName))
            listing.entries.push_back(makeSFTPEntry(std::string(entryName), attributes));
    }
    closeFolder(bridge, handle);
    return listing;
}

} // namespace

std::shared_ptr<SFTPSession> SFTPSession::make(SSHConnection connection, LIBSSH2_SFTP *sftp,
                                               std::string queueLabel, SFTPBridgeSettings settings,
                                               ServerCommands commands)
{
    return std::make_shared<SFTPSession>(
        SFTPBridge::make(std::move(connection), sftp, std::move(queueLabel), settings), commands);
}

SFTPSession::SFTPSession(std::shared_ptr<SFTPBridge> bridge, ServerCommands commands)
    : bridge_(std::move(bridge)), commands_(commands)
{}

bool SFTPSession::connectionEnded() const
{
    return bridge_->ended();
}

Capabilities SFTPSession::capabilities() const
{
    // Answered without asking the server. Only the checksum entry varies, and `checksum` refuses
    // on the same condition, so the two have to change together.
    return Capabilities{{
        {Capability::list, Support::supported},
        {Capability::stat, Support::supported},
        {Capability::read, Support::supported},
        {Capability::write, Support::supported},
        {Capability::mkdir, Support::supported},
        {Capability::rename, Support::supported},
        {Capability::remove, Support::supported},
        {Capability::permissions, Support::supported},
        {Capability::timestamps, Support::supported},
        {Capability::resumeDownload, Support::supported},
        {Capability::resumeUpload, Support::supported},
        {Capability::safeReplace, Support::supported},
        {Capability::atomicReplace, Support::unknown},
        {Capability::serverChecksum,
         commands_ == ServerCommands::allowed ? Support::supported : Support::unsupported},
    }};
}

std::string SFTPSession::homeDirectory(std::stop_token)
{
    return bridge_->perform([](SFTPBridge &bridge) {
        bridge.requireOpen();
        std::array<char, nameBufferBytes> buffer{};
        const int answer = bridge.retrying([&] {
            // Resolving "." gives the folder the server starts the session in. One byte of the
            // zeroed buffer is held back, so the text stays terminated even when the answer fills
            // the rest.
            return libssh2_sftp_symlink_ex(bridge.sftp(), ".", 1, buffer.data(), buffer.size() - 1,
                                           LIBSSH2_SFTP_REALPATH);
        });
        // An empty path counts as a failure too, as it names no folder.
        if (answer < 1)
            throw sftpError(bridge.sftp(), bridge.session(), "resolve the home folder", ".");
        const std::string_view text(buffer.data(), static_cast<std::size_t>(answer));
        // Cuts at the first zero byte; without one, `find` gives npos and the whole text is kept.
        return decodeLossy(text.substr(0, text.find('\0')));
    });
}

ListingResult SFTPSession::listDirectoryLenient(const std::string &path, std::stop_token)
{
    // `lenient` runs on the result, after the operation has ended, so it does not hold up the
    // bridge.
    return bridge_->perform([&](SFTPBridge &bridge) { return listFolder(bridge, path); }).lenient();
}

std::vector<RemoteEntry> SFTPSession::listDirectory(const std::string &path, std::stop_token)
{
    return bridge_->perform([&](SFTPBridge &bridge) { return listFolder(bridge, path); }).strict(path);
}

RemoteEntry SFTPSession::stat(const std::string &path, std::stop_token)
{
    return bridge_->perform([&](SFTPBridge &bridge) {
        bridge.requireOpen();
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        // LSTAT, so a link is reported as a link; `linkTarget` tells what it leads to.
        if (statPath(bridge, path, LIBSSH2_SFTP_LSTAT, attributes) != 0)
            throw sftpError(bridge.sftp(), bridge.session(), "stat", path);
        return makeSFTPEntry(lastPathComponent(path), attributes);
    });
}

void SFTPSession::makeDirectory(const std::string &path, std::stop_token)
{
    bridge_->perform([&](SFTPBridge &bridge) {
        bridge.requireOpen();
        // Makes one level only: the parent has to exist, and a folder already there is an error.
        require(bridge, "create folder", path, [&] {
            return libssh2_sftp_mkdir_ex(bridge.sftp(), path.data(), lengthOf(path), folderMode);
        });
    });
}

void SFTPSession::remove(const std::string &path, std::stop_token)
{
    bridge_->perform([&](SFTPBridge &bridge) {
        bridge.requireOpen();
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        // LSTAT, so a link to a folder is unlinked as a link and the folder behind it stays. When
        // the look fails or brings no mode, the path is treated as a file; for a missing path the
        // unlink then fails and gives the error to report. A folder has to be empty for the rmdir
        // to succeed.
        const bool isFolder = statPath(bridge, path, LIBSSH2_SFTP_LSTAT, attributes) == 0 &&
                              (attributes.permissions & LIBSSH2_SFTP_S_IFMT) == LIBSSH2_SFTP_S_IFDIR;
        require(bridge, "delete", path, [&] {
            return isFolder ? libssh2_sftp_rmdir_ex(bridge.sftp(), path.data(), lengthOf(path))
                            : libssh2_sftp_unlink_ex(bridge.sftp(), path.data(), lengthOf(path));
        });
    });
}

void SFTPSession::rename(const std::string &from, const std::string &to, std::stop_token)
{
    bridge_->perform([&](SFTPBridge &bridge) {
        bridge.requireOpen();
        // The error names the source path, even when the target is the reason.
        require(bridge, "rename", from, [&] {
            return libssh2_sftp_rename_ex(bridge.sftp(), from.data(), lengthOf(from), to.data(), lengthOf(to),
                                          renameFlags);
        });
    });
}

void SFTPSession::setPermissions(std::uint16_t permissions, const std::string &path, std::stop_token)
{
    bridge_->perform([&](SFTPBridge &bridge) {
        bridge.requireOpen();
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        attributes.flags = LIBSSH2_SFTP_ATTR_PERMISSIONS;
        attributes.permissions = permissions;
        setAttributes(bridge, "set permissions", path, attributes);
    });
}

void SFTPSession::setModificationTime(Date date, const std::string &path, std::stop_token)
{
    bridge_->perform([&](SFTPBridge &bridge) {
        bridge.requireOpen();
        // SFTP version 3 has one flag for both times, so the modification time cannot be sent
        // alone. The present access time is read first and sent back unchanged; if the server did
        // not give it, both become `date`. STAT follows a link, as setting attributes does.
        LIBSSH2_SFTP_ATTRIBUTES current{};
        if (statPath(bridge, path, LIBSSH2_SFTP_STAT, current) != 0)
            throw sftpError(bridge.sftp(), bridge.session(), "read the times of", path);
        const unsigned long mtime = sftpSeconds(date);
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        attributes.flags = LIBSSH2_SFTP_ATTR_ACMODTIME;
        attributes.mtime = mtime;
        attributes.atime = (current.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) != 0 ? current.atime : mtime;
        setAttributes(bridge, "set the modification time of", path, attributes);
    });
}

std::optional<std::int64_t> SFTPSession::freeSpace(const std::string &path, std::stop_token)
{
    try {
        return bridge_->perform([&](SFTPBridge &bridge) -> std::optional<std::int64_t> {
            bridge.requireOpen();
            LIBSSH2_SFTP_STATVFS statistics{};
            // Servers without the statvfs extension fail here, which means "not known" and is no
            // error.
            if (bridge.retrying([&] {
                    return libssh2_sftp_statvfs(bridge.sftp(), path.data(), path.size(), &statistics);
                }) != 0)
                return std::nullopt;
            libssh2_uint64_t bytes = 0;
            // Blocks open to ordinary users times the block unit: 1000 blocks of 4096 bytes give
            // 4096000. A product that overflows 64 bits or does not fit the signed result gives
            // none, not a wrong number.
            if (__builtin_mul_overflow(statistics.f_bavail, statistics.f_frsize, &bytes) ||
                bytes > static_cast<libssh2_uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            return static_cast<std::int64_t>(bytes);
        });
    } catch (const TransferError &) {
        // A closed connection or a stall ends here as well, so the caller cannot tell it from a
        // server that does not answer the question.
        return std::nullopt;
    }
}

std::optional<RemoteEntry::Kind> SFTPSession::linkTarget(const std::string &path, std::stop_token)
{
    try {
        return bridge_->perform([&](SFTPBridge &bridge) -> std::optional<RemoteEntry::Kind> {
            bridge.requireOpen();
            LIBSSH2_SFTP_ATTRIBUTES attributes{};
            // STAT follows the link, so one that leads nowhere fails here and gives none.
            if (statPath(bridge, path, LIBSSH2_SFTP_STAT, attributes) != 0)
                return std::nullopt;
            // The name is left empty because only the kind is used. An answer without a mode gives
            // `other`, not none.
            return makeSFTPEntry({}, attributes).kind;
        });
    } catch (const TransferError &) {
        return std::nullopt;
    }
}

void SFTPSession::replaceAtomically(const std::string &finished, const std::string &replaced, std::stop_token)
{
    // An earlier call can leave its aside file behind, so a random part keeps the names apart.
    const std::string aside = markedPath(
        replaced, std::string(moveAsideMarker) + Uuid::random().toString().substr(0, moveAsideDigits),
        commonNameLimit);
    // Outside the try: when this fails, as with no file at `replaced`, nothing has changed and the
    // failure goes straight to the caller. From here until the next rename succeeds, no file has
    // the name `replaced`.
    rename(replaced, aside, {});
    try {
        rename(finished, replaced, {});
    } catch (const TransferError &) {
        try {
            rename(aside, replaced, {});
        } catch (const TransferError &) {
            // The first failure is the one to report; the old file then stays under the aside name.
        }
        // The inner handler is finished by now, so this passes on the failure of moving `finished`
        // in, not that of putting the old file back.
        throw;
    }
    try {
        remove(aside, {});
    } catch (const TransferError &) {
        // The replacement is done; the old file stays under the aside name.
    }
}

std::unique_ptr<ByteReader> SFTPSession::openReader(const std::string &path, std::int64_t offset,
                                                    std::stop_token)
{
    std::shared_ptr<SFTPFile> file = bridge_->perform([&](SFTPBridge &bridge) {
        bridge.requireOpen();
        LIBSSH2_SFTP_HANDLE *handle = openHandle(bridge, path, LIBSSH2_FXF_READ, 0, LIBSSH2_SFTP_OPENFILE);
        if (handle == nullptr)
            throw sftpError(bridge.sftp(), bridge.session(), "open for reading", path);
        // Sends nothing, it only sets where libssh2 reads next. An offset past the end is
        // therefore no error here; the first read then finds the end of the file.
        if (offset > 0)
            libssh2_sftp_seek64(handle, static_cast<libssh2_uint64_t>(offset));
        // Registered in the operation that opened it, so no other operation, a tear-down included,
        // can come between while the bridge does not know the handle.
        return bridge.registerFile(handle);
    });
    return std::make_unique<SFTPReader>(bridge_, std::move(file), path);
}

std::unique_ptr<ByteWriter> SFTPSession::openWriter(const std::string &path, std::int64_t offset,
                                                    std::stop_token)
{
    // Filled only when the file is started afresh; a resumed write hands the writer none.
    std::optional<LIBSSH2_SFTP_ATTRIBUTES> seen;
    std::shared_ptr<SFTPFile> file = bridge_->perform([&](SFTPBridge &bridge) {
        bridge.requireOpen();
        // From 0 the file is emptied by the open, so whatever it held is gone even if nothing is
        // written afterwards.
        if (offset <= 0) {
            OpenedFile opened =
                openAndLook(bridge, path, LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC);
            seen = opened.attributes;
            return bridge.registerFile(opened.handle);
        }
        // Resuming: the file has to hold at least the confirmed bytes, or writing at `offset`
        // would leave a hole. With 5000 confirmed, a file of 4096 bytes is refused, while one of
        // 6000 passes and is written from byte 5000 on. STAT, because the open follows links too.
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        if (statPath(bridge, path, LIBSSH2_SFTP_STAT, attributes) != 0)
            throw sftpError(bridge.sftp(), bridge.session(), "open for writing", path);
        const bool sizeKnown = (attributes.flags & LIBSSH2_SFTP_ATTR_SIZE) != 0;
        const auto confirmed = static_cast<libssh2_uint64_t>(offset);
        if (!sizeKnown || attributes.filesize < confirmed)
            throw TransferError(
                TransferErrorCategory::protocolFailure, std::nullopt,
                path + " holds " +
                    (sizeKnown ? std::to_string(attributes.filesize) : "an unknown number of") +
                    " bytes, fewer than the " + std::to_string(offset) +
                    " confirmed, so it cannot be resumed");
        // Without the TRUNC flag, which would throw away the bytes just checked.
        LIBSSH2_SFTP_HANDLE *handle = openHandle(bridge, path, LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT,
                                                 newFileMode, LIBSSH2_SFTP_OPENFILE);
        if (handle == nullptr)
            throw sftpError(bridge.sftp(), bridge.session(), "open for writing", path);
        libssh2_sftp_seek64(handle, confirmed);
        return bridge.registerFile(handle);
    });
    return std::make_unique<SFTPWriter>(bridge_, std::move(file), path, seen);
}

std::string SFTPSession::checksum(const std::string &path, std::optional<std::int64_t> limit, std::stop_token)
{
    // Checked before anything else, so no command is built or run on a server where that is not
    // allowed.
    if (commands_ != ServerCommands::allowed)
        throw TransferError::unsupported("commands may not be run on this server, so it cannot hash " + path);
    std::string command;
    try {
        // Built before the operation, so a path the shell text cannot carry is refused without
        // using the connection.
        command = RemoteShell::commandText(RemoteShell::command::Digest{path, limit});
    } catch (const RemoteShell::Refusal &) {
        throw TransferError::unsupported("this adapter cannot hash " + path);
    }
    const SCPCommandOutput output = bridge_->perform([&](SFTPBridge &bridge) {
        bridge.requireOpen();
        return runShellCommand(bridge, command);
    });
    // Output on standard error counts as a failure even with status 0, so a digest that came with
    // a complaint is not used.
    if (output.status != 0 || !output.standardError.empty())
        throw commandError(output, "hash", path);
    if (std::optional<std::string> digest = RemoteShell::parseDigest(outputText(output.standardOutput)))
        return std::move(*digest);
    throw TransferError(TransferErrorCategory::protocolFailure, std::nullopt,
                        "the server gave no digest of " + path);
}

std::unique_ptr<ByteWriter> SFTPSession::openWriterWithSize(const std::string &path, std::int64_t offset,
                                                            std::optional<std::int64_t>, std::stop_token stop)
{
    // An SFTP open takes no size, so the one given is left unused.
    return openWriter(path, offset, std::move(stop));
}

void SFTPSession::close() noexcept
{
    // The readers and writers opened here share this bridge, so it is closed for them as well.
    bridge_->close();
}

} // namespace corvane
