#pragma once

// The file service of servers reached over SCP, used only when the server's profile allows running commands
// there. It owns one signed-in SSH connection: metadata operations run the shell commands of RemoteShell over
// exec channels, and file contents travel over SCP channels (SCPReader, SCPWriter). The libssh2 session
// stays in blocking mode, bounded by the library's 30-second time-out, and every library call of the
// connection runs on the session's own serial queue, one operation at a time, the keep-alive ticks among
// them. A stop requested by a caller does not end queued or running work.
//
// Ownership: the session owns the connection; its readers and writers share the session. When the last
// holder lets go, the connection is shut down on a background thread, so that a holder on the GUI thread is
// never held up by the network.

#include "SFTPAdapter/ClosableFileService.h"
#include "SFTPAdapter/SCPChannel.h"
#include "SFTPAdapter/SCPCommand.h"
#include "SFTPAdapter/SSHConnection.h"
#include "TransferCore/SerialQueue.h"
#include "TransferCore/Sessions/RemoteShell.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>

#include <libssh2.h>

namespace corvane {

class RepeatingTimer;

// How a channel is let go of.
enum class ChannelEnd {
    closeAndFree, // a download abandoned or done: tell the server, then free
    freeOnly,     // an upload: freeing ends it
};

class SCPSession final : public ClosableFileService, public std::enable_shared_from_this<SCPSession> {
public:
    // Takes over a signed-in connection (session in blocking mode): sets the library time-out to 30 s and
    // keep-alives every 15 s, and starts the queue labelled `queueLabel` ("app.corvane.scp." + host + "." +
    // UUID). Does not block.
    static std::shared_ptr<SCPSession>
    make(SSHConnection connection, std::string queueLabel,
         std::chrono::milliseconds keepAliveInterval = std::chrono::seconds(15));

    // Shuts the connection down (see make's deleter: on a background thread).
    ~SCPSession() override;

    SCPSession(const SCPSession &) = delete;
    SCPSession &operator=(const SCPSession &) = delete;

    const std::string &label() const { return queue_->label(); }

    // Runs `body(*this)` on the queue and gives back what it returns or throws. Blocks the calling thread
    // until then; call it from any thread but the queue's own. The only way to the library.
    template <typename Body> std::invoke_result_t<Body &, SCPSession &> perform(Body &&body)
    {
        return queue_->submit([this, &body] { return body(*this); }).get();
    }

    // Queues `body(*this)` on the queue and returns at once; the future gives what it returns or throws. The
    // body must own what it uses. For work that runs ahead of its caller (a download's next reads, an
    // upload's last writes).
    template <typename Body> std::future<std::invoke_result_t<Body &, SCPSession &>> performLater(Body body)
    {
        return queue_->submit([this, body = std::move(body)]() mutable { return body(*this); });
    }

    // Runs one command and returns its output, whatever its status. Blocks. Throws TransferError:
    // localFilesystem "that name cannot be used in a command on a server" for a path that cannot be quoted
    // (nothing is sent), "the connection is closed", or what executeCommand throws.
    SCPCommandOutput run(const RemoteShell::Command &command);

    // The entry of `path` itself (a link as a link), named after the path's last component, without a
    // modification time. Blocks. Throws TransferError.
    RemoteEntry describe(const std::string &path);

    // ClosableFileService.
    void close() noexcept override;

    // FileService.
    Capabilities capabilities() const override;
    std::string homeDirectory(std::stop_token stop) override;
    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override;
    ListingResult listDirectoryLenient(const std::string &path, std::stop_token stop) override;
    RemoteEntry stat(const std::string &path, std::stop_token stop) override;
    void makeDirectory(const std::string &path, std::stop_token stop) override;
    void remove(const std::string &path, std::stop_token stop) override;
    void rename(const std::string &from, const std::string &to, std::stop_token stop) override;
    void replaceAtomically(const std::string &finished, const std::string &replaced,
                           std::stop_token stop) override;
    std::unique_ptr<ByteReader> openReader(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override;
    std::unique_ptr<ByteWriter> openWriter(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override;
    std::unique_ptr<ByteWriter> openWriterWithSize(const std::string &path, std::int64_t offset,
                                                   std::optional<std::int64_t> size,
                                                   std::stop_token stop) override;

    // ---- Everything below runs inside a body, on the queue. ----

    // The library session; throws connectionClosedError() once the connection is shut down.
    LIBSSH2_SESSION *openSession() const;

    // The connection's socket; -1 once shut down.
    int socket() const { return socket_; }

    // Throws connectionClosedError() when the connection is shut down or `channel` is closed.
    void requireOpen(const SCPChannel &channel) const;

    // Registers a transfer channel just opened; it stays registered until closeChannel or the shutdown.
    std::shared_ptr<SCPChannel> registerChannel(LIBSSH2_CHANNEL *pointer);

    // Lets go of a channel once; later calls do nothing. Results are ignored.
    void closeChannel(SCPChannel &channel, ChannelEnd end) noexcept;

    // Ends the connection; idempotent.
    void shutDown() noexcept;

private:
    SCPSession(SSHConnection connection, std::string queueLabel);

    void startKeepAlive(std::chrono::milliseconds interval);
    FolderListing listLeniently(const std::string &path);

    std::unique_ptr<SerialQueue> queue_;
    int socket_ = -1;
    LIBSSH2_SESSION *session_ = nullptr;
    std::unordered_map<const SCPChannel *, std::shared_ptr<SCPChannel>> openChannels_;
    std::unique_ptr<RepeatingTimer> keepAliveTimer_;
};

} // namespace corvane
