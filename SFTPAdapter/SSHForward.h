#pragma once

// The jump-host tunnel. A server behind a jump host is reached through a direct-tcpip channel of the jump
// host's SSH connection: open() asks the jump host for a TCP connection to the target and bridges that
// channel to a local stream socket pair. The caller gets one end and runs the target's SSH session over it
// as over a dialled socket; a thread of the bridge's own pumps bytes both ways until either side ends, then
// takes down the channel and the whole jump connection. Chains of jump hosts repeat this hop by hop, each
// hop's jump connection running over the previous hop's socket.
//
// A tunnel belongs to the one target it was opened for: the socket goes to whoever opened it (the connector
// keeps it for that target's next probe), and the bridge serves nothing else.

#include "SFTPAdapter/BackgroundTeardown.h"
#include "SFTPAdapter/PendingBytes.h"
#include "SFTPAdapter/SSHConnection.h"
#include "SFTPAdapter/UniqueSocket.h"

#include <cstdint>
#include <span>
#include <string>

#include <libssh2.h>

namespace corvane::SSHForward {

// How much the pump holds toward the target before it stops reading the channel.
inline constexpr std::size_t towardLocalLimit = 262'144;

// Opens a direct-tcpip channel from the signed-in `jump` connection (session in blocking mode) to `host`
// and `port` and starts the pump thread, named "app.corvane.tunnel." + `host`. From success on, the jump
// connection belongs to the bridge; on failure it is closed as it goes. Returns the caller's end of the
// local socket pair, whose reads end and writes fail (without a signal) once the bridge has ended; closing
// it ends the bridge. Blocks for the channel's opening. Throws TransferError: the mapped library error for
// "open a connection to <host>:<port> through the jump host (does it allow TCP forwarding?)", or
// localFilesystem "could not create a local connection for the tunnel".
UniqueSocket open(SSHConnection jump, const std::string &host, std::int64_t port);

// One tunnel: the jump host's session, its socket, the forwarding channel and the bridge's end of the local
// pair. Kept alive by its pump thread; only that thread touches any of them once it runs.
class Bridge {
public:
    Bridge(LIBSSH2_SESSION *session, int jumpSocket, LIBSSH2_CHANNEL *channel, int local)
        : session_(session), jumpSocket_(jumpSocket), channel_(channel), local_(local)
    {}
    Bridge(const Bridge &) = delete;
    Bridge &operator=(const Bridge &) = delete;

    // The body of the pump thread: moves bytes until the tunnel ends (or the process exits, as `lease`
    // says), then releases everything the bridge owns. Returns when all is released.
    void pump(const ConnectionThreadLease &lease);

private:
    // What one direction's turn of the pump did.
    enum class Turn { moved, idle, broken };

    // Reads the channel into what goes toward the target and sends that on the local end.
    Turn turnTowardLocal(std::span<std::uint8_t> scratch);
    // Reads the local end into what goes toward the jump host and writes that on the channel.
    Turn turnTowardRemote(std::span<std::uint8_t> scratch);
    // Sleeps until the jump host's socket or the local end can move bytes, or the idle interval has passed.
    void waitForWork() const;
    bool channelReadable() const { return towardLocal_.size() < towardLocalLimit && !remoteEnded_; }

    LIBSSH2_SESSION *session_;
    int jumpSocket_;
    LIBSSH2_CHANNEL *channel_;
    int local_;
    // The pump thread's own state.
    PendingBytes towardLocal_;
    PendingBytes towardRemote_;
    bool remoteEnded_ = false;
    bool localEnded_ = false;
};

} // namespace corvane::SSHForward
