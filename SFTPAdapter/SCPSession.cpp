/*
 * Serves file operations over one SSH connection: metadata requests become shell commands, while
 * transfers go to readers and writers that share the session. A request arrives on the caller's
 * thread, passes through perform to the serial queue and blocks until its body has run there.
 * Command output returns with an exit status, which is checked before the parsed result is used.
 * The library session, the socket and the registry of open channels need no lock, because queued
 * bodies run one at a time and the destructor stops the queue before touching them. After a
 * shutdown the session pointer is null, which is how later bodies learn that the connection is
 * gone.
 */
#include "SFTPAdapter/SCPSession.h"
#include "TransferCore/IgnoredFailure.h"

#include "SFTPAdapter/BackgroundTeardown.h"
#include "SFTPAdapter/ConnectionStateErrors.h"
#include "SFTPAdapter/RepeatingTimer.h"
#include "SFTPAdapter/SCPReader.h"
#include "SFTPAdapter/SCPWriter.h"
#include "SFTPAdapter/SFTPEntry.h"
#include "SFTPAdapter/SSHKeepAlive.h"
#include "TransferCore/Sessions/RemoteShellListingCheck.h"
#include "TransferCore/UnicodeText.h"

#include <unistd.h>

namespace corvane {

namespace command = RemoteShell::command;

namespace {

// Bounds how long a blocking library call may wait, so a silent server cannot hold the queue, and
// everything waiting behind it, forever.
constexpr long libraryTimeoutMilliseconds = 30'000;

// The first line of `text` (lines end at line feeds) that is not empty, or an empty text.
std::string_view firstNonEmptyLine(std::string_view text)
{
    // For "\n/srv\nx" the first feed is at 0, so the empty line is skipped and start becomes 1;
    // the next feed is at 5 and "/srv" is returned. The min turns a missing final feed into the
    // end of the text. The result points into the caller's text, which has to outlive it.
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start)
            return text.substr(start, end - start);
        start = end + 1;
    }
    return {};
}

// The last reference goes: shut down on a thread of its own, since the holder may be the GUI thread, or the
// session's own queue or timer (which the shutdown stops and waits for).
void deleteInBackground(SCPSession *session) noexcept
{
    runTeardownInBackground([session] { delete session; });
}

// run reports a failed command through its status rather than by throwing, so callers that need
// success pass the output through here before using it.
void requireSuccess(const SCPCommandOutput &output, std::string_view operation, std::string_view path)
{
    if (output.status != 0)
        throw commandError(output, operation, path);
}

} // namespace

std::shared_ptr<SCPSession> SCPSession::make(SSHConnection connection, std::string queueLabel,
                                             std::chrono::milliseconds keepAliveInterval)
{
    // The keep-alive needs weak_from_this, which is empty until a shared_ptr owns the object, so
    // it starts here and not in the constructor.
    std::shared_ptr<SCPSession> session(new SCPSession(std::move(connection), std::move(queueLabel)),
                                        deleteInBackground);
    session->startKeepAlive(keepAliveInterval);
    return session;
}

SCPSession::SCPSession(SSHConnection connection, std::string queueLabel)
    : queue_(std::make_unique<SerialQueue>(std::move(queueLabel)))
{
    // From here on this object has to free the session and close the socket; shutDown does both.
    const SSHConnection::Handles handles = connection.release();
    socket_ = handles.socket;
    session_ = handles.session;
    libssh2_session_set_blocking(session_, 1);
    libssh2_session_set_timeout(session_, libraryTimeoutMilliseconds);
}

SCPSession::~SCPSession()
{
    // The order matters: the timer's callback holds a plain pointer to the queue, so the timer
    // goes first. Once the queue has stopped as well, no body can be using the library, and
    // shutDown may run on this thread.
    keepAliveTimer_.reset();
    queue_.reset(); // runs what is still queued (keep-alive ticks that find the session gone) and stops
    shutDown();
}

void SCPSession::startKeepAlive(std::chrono::milliseconds interval)
{
    // The cast drops fractions: 1500 ms gives 1 s, and 400 ms gives 0, which libssh2 takes as
    // keep-alives switched off. The max raises that to 1.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(interval);
    libssh2_keepalive_config(session_, 0, static_cast<unsigned>(std::max<long long>(1, seconds.count())));
    SerialQueue *queue = queue_.get(); // outlives the timer: the destructor stops the timer first
    keepAliveTimer_ =
        std::make_unique<RepeatingTimer>("app.corvane.keepalive", interval, [queue, self = weak_from_this()] {
            // The tick holds a weak reference, so neither the timer nor a queued tick keeps an
            // abandoned session alive.
            queue->submit([self] {
                if (const std::shared_ptr<SCPSession> session = self.lock())
                    sendKeepAliveIfIdle(session->session_, session->socket_);
            });
        });
}

// ---- Queue side ----

LIBSSH2_SESSION *SCPSession::openSession() const
{
    if (session_ == nullptr)
        throw connectionClosedError();
    return session_;
}

void SCPSession::requireOpen(const SCPChannel &channel) const
{
    // Bodies queued earlier may run after a shutdown or a close, when the channel's pointer has
    // already been freed. Call this at the start of a body, before using the pointer.
    if (session_ == nullptr || channel.closed)
        throw connectionClosedError();
}

std::shared_ptr<SCPChannel> SCPSession::registerChannel(LIBSSH2_CHANNEL *pointer)
{
    auto channel = std::make_shared<SCPChannel>(pointer);
    // The registry shares ownership so that a shutdown can reach a channel still held by a reader
    // or writer and mark it closed for them.
    openChannels_.emplace(channel.get(), channel);
    return channel;
}

void SCPSession::closeChannel(SCPChannel &channel, ChannelEnd end) noexcept
{
    if (channel.closed)
        return;
    // Set before anything is freed, so a second close returns early and requireOpen rejects the
    // channel from now on.
    channel.closed = true;
    const auto keep = openChannels_.extract(&channel); // the registry may hold the last reference
    if (session_ == nullptr)
        return;
    if (end == ChannelEnd::closeAndFree)
        libssh2_channel_close(channel.pointer);
    libssh2_channel_free(channel.pointer);
}

void SCPSession::shutDown() noexcept
{
    keepAliveTimer_.reset();
    if (session_ != nullptr) {
        // Channels belong to the library session and are let go of first. The disconnect message
        // still needs the socket, which is therefore closed last.
        for (auto &[key, channel] : openChannels_) {
            if (channel->closed)
                continue;
            // Holders keep their SCPChannel after the map is cleared; this flag stops them from
            // using or freeing the pointer again.
            channel->closed = true;
            libssh2_channel_close(channel->pointer);
            libssh2_channel_free(channel->pointer);
        }
        openChannels_.clear();
        libssh2_session_disconnect_ex(session_, SSH_DISCONNECT_BY_APPLICATION, "closing", "");
        libssh2_session_free(session_);
        session_ = nullptr;
    }
    // libssh2 does not close a socket it was given. Resetting the number to -1 keeps a repeated
    // call from closing a descriptor the system has since handed out again.
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

// ---- Commands ----

SCPCommandOutput SCPSession::run(const RemoteShell::Command &command)
{
    // The text is built on the caller's thread, so a refused name never reaches the queue. The
    // body below may refer to it because perform returns only after the body has ended.
    std::string text;
    try {
        text = RemoteShell::commandText(command);
    } catch (const RemoteShell::Refusal &) {
        throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt,
                            "that name cannot be used in a command on a server");
    }
    return perform(
        [&text](SCPSession &self) { return executeCommand(self.openSession(), self.socket(), text); });
}

RemoteEntry SCPSession::describe(const std::string &path)
{
    const SCPCommandOutput output = run(command::Describe{path});
    requireSuccess(output, "look at", path);
    const std::string text = decodeLossy(outputText(output.standardOutput));
    auto entry = RemoteShell::parseEntry(firstNonEmptyLine(text));
    if (!entry)
        throw TransferError(TransferErrorCategory::protocolFailure, std::nullopt,
                            "the server's description of " + path + " could not be read");
    // The name comes from the caller's path, since lossy decoding may have altered the one in the
    // output. The time is dropped; stat fills it in for files.
    entry->name = lastPathComponent(path);
    entry->modifiedAt.reset();
    return *entry;
}

void SCPSession::close() noexcept
{
    try {
        // Going through the queue lets work queued earlier finish before the connection ends.
        perform([](SCPSession &self) { self.shutDown(); });
    } catch (...) {
        // The queue has stopped: the destructor shuts the connection down.
        logCurrentFailure("SCPSession", "closing the session failed");
    }
}

// ---- FileService ----

Capabilities SCPSession::capabilities() const
{
    Capabilities capabilities;
    for (const Capability supported :
         {Capability::list, Capability::stat, Capability::read, Capability::write, Capability::mkdir,
          Capability::rename, Capability::remove, Capability::atomicReplace})
        capabilities.values[supported] = Support::supported;
    // Both resumes are unsupported because the reader and the writer refuse any offset other than
    // 0.
    for (const Capability unsupported :
         {Capability::resumeDownload, Capability::resumeUpload, Capability::timestamps,
          Capability::permissions, Capability::serverChecksum})
        capabilities.values[unsupported] = Support::unsupported;
    return capabilities;
}

std::string SCPSession::homeDirectory(std::stop_token)
{
    const SCPCommandOutput output = run(command::WorkingDirectory{});
    const std::string text = decodeLossy(outputText(output.standardOutput));
    const std::string_view line = firstNonEmptyLine(text);
    // The line counts only if the command succeeded, the path is absolute and serverMessage would
    // leave it unchanged. Otherwise the root is the fallback; a failure to run the command at all
    // still throws.
    if (output.status == 0 && line.starts_with('/') && serverMessage(line) == line)
        return std::string(line);
    return "/";
}

FolderListing SCPSession::listLeniently(const std::string &path)
{
    const SCPCommandOutput plain = run(command::List{path});
    requireSuccess(plain, "list", path);
    // ls prints names as they are, so a line feed in a name could pass its tail off as an entry; the same
    // listing with non-printable bytes masked tells which lines belong together.
    const SCPCommandOutput masked = run(command::ListMasked{path});
    requireSuccess(masked, "list", path);
    // The two listings are separate commands, so the folder can change between them; no result
    // from the comparison is reported as such a change.
    const auto checked =
        RemoteShell::checkListing(outputText(plain.standardOutput), outputText(masked.standardOutput));
    if (!checked)
        throw TransferError(TransferErrorCategory::protocolFailure, std::nullopt,
                            "the folder " + path + " changed while it was being listed");

    std::int64_t linesNotText = 0;
    std::string readable;
    for (const std::string &line : checked->lines) {
        if (line.empty())
            continue;
        // Lines that are not valid UTF-8 are counted, not parsed. Of three lines with one invalid,
        // two reach the parser and 1 is added to whatever count the parser made itself.
        if (!isValidUtf8(line)) {
            ++linesNotText;
            continue;
        }
        readable += line;
        readable += '\n';
    }
    FolderListing listing = RemoteShell::parseListing(readable);
    listing.notText += linesNotText;
    listing.withLineBreaks = checked->namesWithLineBreaks;
    return listing;
}

ListingResult SCPSession::listDirectoryLenient(const std::string &path, std::stop_token)
{
    return listLeniently(path).lenient();
}

std::vector<RemoteEntry> SCPSession::listDirectory(const std::string &path, std::stop_token)
{
    return listLeniently(path).strict(path);
}

RemoteEntry SCPSession::stat(const std::string &path, std::stop_token)
{
    RemoteEntry entry = describe(path);
    if (entry.kind != RemoteEntry::Kind::file)
        return entry;
    // SCP announces a file's times before sending it: ask for the file and free the channel unread.
    entry.modifiedAt = perform([&path](SCPSession &self) -> std::optional<Date> {
        // The time is an extra: a closed connection or a refused channel leaves it empty and the
        // rest of the entry is still returned.
        if (self.session_ == nullptr)
            return std::nullopt;
        libssh2_struct_stat info{};
        // This channel is not registered, because it is opened and freed within one body and no
        // shutdown can come between.
        LIBSSH2_CHANNEL *channel = libssh2_scp_recv2(self.session_, path.c_str(), &info);
        if (channel == nullptr)
            return std::nullopt;
        libssh2_channel_free(channel);
        return toDate(std::chrono::system_clock::from_time_t(info.st_mtime));
    });
    return entry;
}

void SCPSession::makeDirectory(const std::string &path, std::stop_token)
{
    requireSuccess(run(command::MakeDirectory{path}), "make the folder", path);
}

void SCPSession::remove(const std::string &path, std::stop_token)
{
    // The kind decides the command, and a failed look stops the removal. A link is described as
    // itself, so a link to a folder is removed as a file and the folder stays.
    const RemoteEntry entry = describe(path);
    if (entry.kind == RemoteEntry::Kind::directory)
        requireSuccess(run(command::RemoveDirectory{path}), "delete", path);
    else
        requireSuccess(run(command::RemoveFile{path}), "delete", path);
}

void SCPSession::rename(const std::string &from, const std::string &to, std::stop_token)
{
    requireSuccess(run(command::Rename{from, to}), "rename", from);
}

void SCPSession::replaceAtomically(const std::string &finished, const std::string &replaced, std::stop_token)
{
    // A failure names the file being replaced, not the finished one that was to take its place.
    requireSuccess(run(command::Replace{finished, replaced}), "replace", replaced);
}

std::unique_ptr<ByteReader> SCPSession::openReader(const std::string &path, std::int64_t offset,
                                                   std::stop_token)
{
    // The reader receives shared ownership, so the connection lasts at least as long as the
    // transfer.
    return SCPReader::open(shared_from_this(), path, offset);
}

std::unique_ptr<ByteWriter> SCPSession::openWriter(const std::string &, std::int64_t, std::stop_token)
{
    // Always refuses, since no size can be passed here; uploads go through openWriterWithSize.
    throw TransferError::unsupported("SCP has to be told a file's size before it can be sent");
}

std::unique_ptr<ByteWriter> SCPSession::openWriterWithSize(const std::string &path, std::int64_t offset,
                                                           std::optional<std::int64_t> size, std::stop_token)
{
    return SCPWriter::open(shared_from_this(), path, offset, size);
}

} // namespace corvane
