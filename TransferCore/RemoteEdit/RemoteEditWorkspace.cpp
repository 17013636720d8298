/*
 * Keeps a private folder with a working copy and a record for each file under remote editing.
 * start checks the server file, downloads it under a temporary name, renames it, takes its digest
 * and saves the record last, so a folder without a record is not a session. loadSessions finds the
 * records again, and markSynced rewrites one after the copy and the server have come into step.
 * All state lives on disk, and folderOf ties each session to its folder through the id.
 */
#include "TransferCore/RemoteEdit/RemoteEditWorkspace.h"

#include "TransferCore/FileTools/FileDigest.h"
#include "TransferCore/JsonFields.h"
#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/PathText.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

constexpr const char *recordName = "session.json";
constexpr const char *fetchSuffix = ".corvane-fetch";
constexpr mode_t privateFolderMode = 0700;

// Reads errno on entry, so call it straight after the failing call, before anything that may
// change errno.
[[noreturn]] void throwErrno(FileAccess access, const std::string &path)
{
    throw LocalErrorMapping::fromErrno(errno, access, path);
}

// Creates `path` and its missing parents, each new one with mode 0700. An existing folder is fine.
void makePrivateFolders(const std::string &path)
{
    // Keeps an absolute path absolute: "/a/b" creates "/a" and then "/a/b".
    std::string partial = path.starts_with('/') ? "/" : "";
    for (const auto component : PathText::components(path)) {
        partial = partial.empty() ? std::string(component) : PathText::join(partial, component);
        // A folder that already exists keeps its mode; only new ones get 0700.
        if (::mkdir(partial.c_str(), privateFolderMode) != 0 && errno != EEXIST)
            throwErrno(FileAccess::writing, partial);
    }
}

// A new folder of exactly mode 0700 whatever the umask; an existing item at `path` fails.
void makePrivateFolder(const std::string &path)
{
    // mkdir's mode is reduced by the umask, hence the chmod. Because mkdir refuses an existing
    // item, a session cannot take over another's folder.
    if (::mkdir(path.c_str(), privateFolderMode) != 0 || ::chmod(path.c_str(), privateFolderMode) != 0)
        throwErrno(FileAccess::writing, path);
}

void removeFolder(const std::string &path) noexcept
{
    // Taking an error code keeps a failed removal from replacing the exception that start is about
    // to rethrow.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored); // removes a link itself, never what it points to
}

void writeAll(int descriptor, std::string_view bytes, const std::string &path)
{
    // write may take fewer bytes than offered: if 4 of 10 are written, the loop goes on with the
    // other 6. An interrupted call is repeated with nothing consumed.
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(FileAccess::writing, path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Writes `bytes` beside `path` under a fresh name, makes them durable, moves them over `path` and makes the
// move durable, so that `path` always holds either its old content or all of the new.
void replaceFileAtomically(const std::string &path, std::string_view bytes)
{
    const std::string folder = PathText::folderOf(path);
    // Made in the same folder because rename cannot cross file systems. mkstemp overwrites the six
    // X's in this string, so it then holds the real name.
    std::string temporary = PathText::join(folder, ".session.json.XXXXXX");
    FileDescriptor file(::mkstemp(temporary.data()));
    if (!file.isOpen())
        throwErrno(FileAccess::writing, path);
    try {
        writeAll(file.get(), bytes, temporary);
        // Must precede the rename: otherwise a crash could leave the final name on content that
        // never reached the disk.
        if (::fsync(file.get()) != 0)
            throwErrno(FileAccess::writing, temporary);
        file.reset();
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            throwErrno(FileAccess::writing, path);
    } catch (...) {
        ::unlink(temporary.c_str());
        // The exception already carries the mapped error, so the errno of the unlink does not
        // matter.
        throw;
    }
    FileDescriptor folderHandle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure here comes after the move, so the caller gets an error although `path` already
    // holds the new content.
    if (!folderHandle.isOpen() || ::fsync(folderHandle.get()) != 0)
        throwErrno(FileAccess::writing, folder);
}

std::optional<std::string> readSmallFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // An empty file gives an empty string, not nullopt; loadSessions then passes over it because
    // it does not parse as JSON.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return text;
}

} // namespace

RemoteEditWorkspace::StartError RemoteEditWorkspace::StartError::tooLarge(std::int64_t bytes,
                                                                          std::int64_t limit)
{
    StartError error;
    error.kind = Kind::tooLarge;
    error.bytes = bytes;
    error.limit = limit;
    return error;
}

RemoteEditWorkspace::StartError RemoteEditWorkspace::StartError::incomplete(std::int64_t expected,
                                                                            std::int64_t got)
{
    StartError error;
    error.kind = Kind::incomplete;
    error.expected = expected;
    error.got = got;
    return error;
}

RemoteEditWorkspace::StartError RemoteEditWorkspace::StartError::of(Kind kind)
{
    StartError error;
    error.kind = kind;
    return error;
}

std::string RemoteEditWorkspace::folderOf(const Uuid &id) const
{
    return PathText::join(root, id.toString());
}

RemoteEditSession RemoteEditWorkspace::start(const Uuid &profileID, const std::string &remotePath,
                                             FileService &service, FileService &local,
                                             std::stop_token stop) const
{
    // One of the two replace capabilities is enough. Asked first, because without either an edited
    // copy could not be sent back.
    const Capabilities capabilities = service.capabilities();
    if (!capabilities.supports(Capability::atomicReplace) && !capabilities.supports(Capability::safeReplace))
        throw StartError::of(StartError::Kind::cannotReplace);

    const RemoteEntry entry = service.stat(remotePath, stop);
    if (entry.kind != RemoteEntry::Kind::file)
        throw StartError::of(StartError::Kind::notAFile);
    if (!entry.size)
        throw StartError::of(StartError::Kind::sizeUnknown);
    const std::int64_t announced = *entry.size;
    // Refuses by the announced size before any download; a file exactly at the limit passes.
    if (maximumBytes < announced)
        throw StartError::tooLarge(announced, maximumBytes);
    const std::string name(PathText::lastComponent(remotePath));
    // A result from checkName means the name is refused. The name becomes part of a local path, so
    // this must come before workingPath is built.
    if (PathSafety::checkName(name))
        throw StartError::of(StartError::Kind::unsafeName);

    const Uuid id = Uuid::random();
    const std::string folder = folderOf(id);
    // The root may exist from earlier sessions, but the session's own folder must be new.
    makePrivateFolders(root);
    makePrivateFolder(folder);
    const std::string workingPath = PathText::join(folder, name);
    // The download has its own name, so the working path exists only once the content is complete.
    const std::string fetchPath = workingPath + fetchSuffix;

    std::int64_t received = 0;
    try {
        // Opened outside the inner try, since a failed opening leaves no reader to close; the
        // outer catch still removes the folder.
        std::unique_ptr<ByteReader> reader = service.openReader(remotePath, 0, stop);
        std::unique_ptr<ByteWriter> writer;
        try {
            writer = local.openWriter(fetchPath, 0, stop);
            for (;;) {
                const Bytes chunk = reader->read(chunkSize, stop);
                // An empty chunk marks the end of the file.
                if (chunk.empty())
                    break;
                writer->write(chunk, stop);
                received += static_cast<std::int64_t>(chunk.size());
                // Counted again while reading, because the server may send more than it announced;
                // without this, a growing file could fill the disk.
                if (maximumBytes < received)
                    throw StartError::tooLarge(received, maximumBytes);
            }
            writer->finish(stop);
        } catch (...) {
            // The writer is still null when openWriter itself threw.
            if (writer)
                writer->close();
            reader->close();
            throw;
        }
        writer->close();
        reader->close();
        // With 1000 bytes announced, both 999 and 1001 are refused, since the baseline below
        // records the announced size.
        if (received != announced)
            throw StartError::incomplete(announced, received);
        local.rename(fetchPath, workingPath, stop);
    } catch (...) {
        removeFolder(folder);
        throw;
    }

    RemoteEditSession session;
    session.id = id;
    session.profileID = profileID;
    session.remotePath = remotePath;
    session.workingPath = workingPath;
    // Size and time are those from before the download, so a server change made meanwhile differs
    // from the baseline where the server's values show it.
    session.remoteBaseline = SourceSnapshot{announced, entry.modifiedAt, std::nullopt};
    session.syncedDigest = digest(workingPath, local, stop);
    // Cut to whole seconds because the record stores no fraction; the returned session then has
    // the same openedAt as one loaded later.
    session.openedAt = dateFromWholeSecondsSince1970(
        std::chrono::floor<std::chrono::seconds>(currentDate()).time_since_epoch().count());
    save(session);
    return session;
}

std::string RemoteEditWorkspace::digest(const std::string &path, FileService &local, std::stop_token stop)
{
    return FileDigest{chunkSize}.digest(path, DigestAlgorithm::sha256, local, stop);
}

void RemoteEditWorkspace::save(const RemoteEditSession &session) const
{
    // The conversion goes through the session's to_json.
    const Json record = session;
    replaceFileAtomically(PathText::join(folderOf(session.id), recordName), record.dump());
}

std::vector<RemoteEditSession> RemoteEditWorkspace::loadSessions() const
{
    std::vector<RemoteEditSession> sessions;
    std::error_code error;
    // With the error code, a root that does not exist yet gives an empty list instead of an
    // exception.
    std::filesystem::directory_iterator names(root, error);
    if (error)
        return sessions;
    for (const auto &item : names) {
        const std::string listedName = item.path().filename().string();
        // Folders whose names are not ids belong to no session and are skipped.
        const std::optional<Uuid> folderID = Uuid::parse(listedName);
        if (!folderID)
            continue;
        const std::string folder = folderOf(*folderID);
        const std::optional<std::string> text = readSmallFile(PathText::join(folder, recordName));
        if (!text)
            continue;
        RemoteEditSession session;
        try {
            session = Json::parse(*text).get<RemoteEditSession>();
        } catch (const std::exception &) {
            continue; // not JSON, or not a record: left as it is
        }
        // A record names its own folder and a working copy directly inside it, or it is not trusted.
        const std::string_view name = PathText::lastComponent(session.remotePath);
        if (session.id.toString() != listedName || PathSafety::checkName(name) ||
            session.workingPath != PathText::join(folder, name))
            continue;
        sessions.push_back(std::move(session));
    }
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const auto &lhs, const auto &rhs) { return lhs.openedAt < rhs.openedAt; });
    return sessions;
}

bool RemoteEditWorkspace::hasLocalChanges(const RemoteEditSession &session, FileService &local,
                                          std::stop_token stop)
{
    try {
        return digest(session.workingPath, local, stop) != session.syncedDigest;
    } catch (const std::exception &) {
        return true; // an unreadable copy may still hold edits: never let it pass for unchanged
    }
}

RemoteEditSession RemoteEditWorkspace::markSynced(const RemoteEditSession &session, const std::string &digest,
                                                  const SourceSnapshot &baseline) const
{
    // Changes a copy and saves it before returning, so when save throws, the caller still holds
    // the old session.
    RemoteEditSession synced = session;
    synced.syncedDigest = digest;
    synced.remoteBaseline = baseline;
    save(synced);
    return synced;
}

void RemoteEditWorkspace::discard(const Uuid &id) const
{
    removeFolder(folderOf(id));
}

} // namespace corvane
