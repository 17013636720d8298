#pragma once

// What the connector's tests turn signed-in connections into. The real SFTP and SCP file services, shells
// and tunnels are tested on their own; these stand-ins hold the connection they are given and show what
// arrived.

#include "SFTPAdapter/SSHServiceFactory.h"
#include "TransferCore/TransferError.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::test {

// Holds a signed-in connection as a file service would.
class HeldConnectionService : public FileService {
public:
    HeldConnectionService(SSHConnection connection, LIBSSH2_SFTP *sftp)
        : connection_(std::move(connection)), sftp_(sftp)
    {}
    ~HeldConnectionService() override
    {
        if (sftp_ != nullptr) {
            libssh2_session_set_blocking(connection_.session(), 1);
            libssh2_sftp_shutdown(sftp_);
        }
    }

    const SSHConnection &connection() const { return connection_; }
    bool isSignedIn() const { return libssh2_userauth_authenticated(connection_.session()) != 0; }

    // The SFTP server's idea of the account's home folder (blocking, over the handed-over SFTP handle).
    std::string homeDirectory(std::stop_token) override
    {
        libssh2_session_set_blocking(connection_.session(), 1);
        std::array<char, 1024> path{};
        const int length =
            libssh2_sftp_realpath(sftp_, ".", path.data(), static_cast<unsigned int>(path.size()));
        if (length < 0)
            throw TransferError::unsupported("no home folder");
        return std::string(path.data(), static_cast<std::size_t>(length));
    }

    Capabilities capabilities() const override { return {}; }
    std::vector<RemoteEntry> listDirectory(const std::string &, std::stop_token) override { refuse(); }
    RemoteEntry stat(const std::string &, std::stop_token) override { refuse(); }
    void makeDirectory(const std::string &, std::stop_token) override { refuse(); }
    void remove(const std::string &, std::stop_token) override { refuse(); }
    void rename(const std::string &, const std::string &, std::stop_token) override { refuse(); }

private:
    [[noreturn]] static void refuse() { throw TransferError::unsupported("not in this test"); }

    SSHConnection connection_;
    LIBSSH2_SFTP *sftp_;
};

class HeldShell : public InteractiveShell {
public:
    HeldShell(SSHConnection connection, int columns, int rows)
        : connection(std::move(connection)), columns(columns), rows(rows)
    {}
    std::optional<std::vector<std::uint8_t>> nextOutput(std::stop_token) override { return std::nullopt; }
    void send(std::vector<std::uint8_t>) override {}
    void resize(int, int) override {}
    void close() override {}

    SSHConnection connection;
    int columns;
    int rows;
};

class TestServiceFactory : public SSHServiceFactory {
public:
    struct Tunnel {
        std::string host;
        std::int64_t port;
    };

    std::shared_ptr<FileService> makeSFTPSession(SFTPSessionStart start) override
    {
        record(start.queueLabel);
        return std::make_shared<HeldConnectionService>(std::move(start.connection), start.sftp);
    }

    std::shared_ptr<FileService> makeSCPSession(SSHConnection connection, std::string queueLabel) override
    {
        record(queueLabel);
        return std::make_shared<HeldConnectionService>(std::move(connection), nullptr);
    }

    std::shared_ptr<InteractiveShell> openShell(SSHConnection connection, int columns, int rows) override
    {
        return std::make_shared<HeldShell>(std::move(connection), columns, rows);
    }

    // Hands out the socket the test put in `nextTunnelSocket` as the tunnel's local end and keeps the jump
    // connection, as the tunnel bridge would.
    UniqueSocket openTunnel(SSHConnection jump, const std::string &host, std::int64_t port) override
    {
        std::lock_guard guard(lock_);
        tunnels.push_back({host, port});
        jumps.push_back(std::move(jump));
        return std::move(nextTunnelSocket);
    }

    std::vector<std::string> labels() const
    {
        std::lock_guard guard(lock_);
        return labels_;
    }

    UniqueSocket nextTunnelSocket;
    std::vector<Tunnel> tunnels;
    std::vector<SSHConnection> jumps;

private:
    void record(const std::string &label)
    {
        std::lock_guard guard(lock_);
        labels_.push_back(label);
    }

    mutable std::mutex lock_;
    std::vector<std::string> labels_;
};

} // namespace corvane::test
