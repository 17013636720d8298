#include "SFTPAdapter/SSHConnection.h"

#include "SFTPAdapter/DetachedThread.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace corvane {
namespace {

constexpr int disconnectByApplication = SSH_DISCONNECT_BY_APPLICATION;

// Closes still running on their worker threads. The process waits for them as it exits, so that libssh2 and
// its crypto library are never torn down under one. First used after libssh2 has started, this object is
// destroyed before the crypto library's own clean-up runs.
class PendingCloses {
public:
    static PendingCloses &instance()
    {
        static PendingCloses pending;
        return pending;
    }

    void begin()
    {
        std::lock_guard guard(lock_);
        ++running_;
    }

    void end()
    {
        std::lock_guard guard(lock_);
        --running_;
        finished_.notify_all();
    }

    ~PendingCloses()
    {
        std::unique_lock guard(lock_);
        finished_.wait(guard, [this] { return running_ == 0; });
    }

private:
    std::mutex lock_;
    std::condition_variable finished_;
    int running_ = 0;
};

void disconnectFreeAndClose(int socket, LIBSSH2_SESSION *session)
{
    if (session != nullptr) {
        libssh2_session_disconnect_ex(session, disconnectByApplication, "done", "");
        libssh2_session_free(session);
    }
    if (socket >= 0)
        ::close(socket);
}

} // namespace

SSHConnection::SSHConnection(UniqueSocket socket, LIBSSH2_SESSION *session) noexcept
    : socket_(std::move(socket)), session_(session)
{}

SSHConnection::SSHConnection(SSHConnection &&other) noexcept
    : socket_(std::move(other.socket_)), session_(std::exchange(other.session_, nullptr))
{}

SSHConnection &SSHConnection::operator=(SSHConnection &&other) noexcept
{
    if (this != &other) {
        close();
        socket_ = std::move(other.socket_);
        session_ = std::exchange(other.session_, nullptr);
    }
    return *this;
}

SSHConnection::Handles SSHConnection::release() noexcept
{
    return {socket_.release(), std::exchange(session_, nullptr)};
}

void SSHConnection::close() noexcept
{
    if (session_ == nullptr && !socket_.isOpen())
        return;
    const Handles handles = release();
    closeConnection(handles.socket, handles.session);
}

void closeConnection(int socket, LIBSSH2_SESSION *session) noexcept
{
    PendingCloses &pending = PendingCloses::instance();
    pending.begin();
    try {
        startDetachedThread({}, 0, [socket, session, &pending] {
            disconnectFreeAndClose(socket, session);
            pending.end();
        });
    } catch (...) {
        // No thread to spare: end the connection here rather than leak it.
        disconnectFreeAndClose(socket, session);
        pending.end();
    }
}

} // namespace corvane
