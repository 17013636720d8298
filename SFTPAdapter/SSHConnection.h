#pragma once

// One open SSH transport: a connected socket (TCP, or the local end of a jump-host tunnel) and the libssh2
// session that runs over it. Whoever holds an SSHConnection owns both and either hands them on with
// release() (to a file service, a shell or a tunnel bridge, which then owns them for good) or lets the
// object go, which ends the connection in the background: a disconnect with reason 11 (by application) and
// the description "done", then the session is freed and the socket closed. Never used by two threads at
// once; it is handed from one owner to the next.

#include "SFTPAdapter/UniqueSocket.h"

#include <libssh2.h>

namespace corvane {

class SSHConnection {
public:
    SSHConnection() = default;
    SSHConnection(UniqueSocket socket, LIBSSH2_SESSION *session) noexcept;
    ~SSHConnection() { close(); }

    SSHConnection(SSHConnection &&other) noexcept;
    SSHConnection &operator=(SSHConnection &&other) noexcept;
    SSHConnection(const SSHConnection &) = delete;
    SSHConnection &operator=(const SSHConnection &) = delete;

    int socket() const noexcept { return socket_.get(); }
    LIBSSH2_SESSION *session() const noexcept { return session_; }
    bool isOpen() const noexcept { return session_ != nullptr; }

    // What release() hands on.
    struct Handles {
        int socket;
        LIBSSH2_SESSION *session;
    };

    // Gives the socket and the session up without closing them; the caller owns them from here.
    Handles release() noexcept;

    // Ends the connection as described above and returns at once; the disconnect, free and close happen on
    // a worker thread. Does nothing when nothing is held.
    void close() noexcept;

private:
    UniqueSocket socket_;
    LIBSSH2_SESSION *session_ = nullptr;
};

// Ends a connection given as raw handles, as SSHConnection::close does. Returns at once.
void closeConnection(int socket, LIBSSH2_SESSION *session) noexcept;

} // namespace corvane
