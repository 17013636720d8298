#pragma once

// A small FTP server for tests, on 127.0.0.1 and a port the system picks. It answers every command with a
// plain default (sign-in accepted, folders changed, passive data connections opened) and lets a test script
// any command to give the replies no real server gives on demand: 421 in the middle of a listing, 552 and
// 553, a data connection cut short, a listing of any size. It records every command line it receives
// (the password masked), in order, across all its connections.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

// One socket, closed when the object goes.
class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    Socket(Socket &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket &operator=(Socket &&other) noexcept
    {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~Socket() { reset(); }
    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// A listening socket on 127.0.0.1 and a free port.
inline Socket listenOnLoopback(int &port)
{
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket.fd(), reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(socket.fd(), 8) != 0 ||
        ::getsockname(socket.fd(), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        ADD_FAILURE() << "the scripted FTP peer could not listen";
    port = ntohs(address.sin_port);
    return socket;
}

// Waits up to ten seconds for a connection; an empty socket when none came or the listener was shut down.
inline Socket acceptWithin(const Socket &listener, int milliseconds = 10000)
{
    pollfd poller{listener.fd(), POLLIN, 0};
    if (::poll(&poller, 1, milliseconds) != 1 || (poller.revents & POLLIN) == 0)
        return Socket();
    return Socket(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
}

inline bool sendAll(const Socket &socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// One control connection as a script sees it.
class FtpControl {
public:
    explicit FtpControl(Socket socket) : socket_(std::move(socket)) {}

    void reply(const std::string &line) { sendAll(socket_, line + "\r\n"); }

    // Opens a passive data listener and answers EPSV or PASV with its port.
    void openPassive(bool extended)
    {
        int port = 0;
        dataListener_ = listenOnLoopback(port);
        if (extended)
            reply("229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)");
        else
            reply("227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
                  std::to_string(port % 256) + ")");
    }

    // The client's data connection on the last passive listener.
    Socket acceptData()
    {
        Socket data = acceptWithin(dataListener_);
        dataListener_.reset();
        return data;
    }

    // Sends `bytes` over a new data connection and closes it cleanly.
    void sendData(std::string_view bytes)
    {
        Socket data = acceptData();
        sendAll(data, bytes);
    }

    // Sends `bytes` and then resets the data connection, as a crashed server or a broken network would.
    void sendDataThenCut(std::string_view bytes)
    {
        Socket data = acceptData();
        sendAll(data, bytes);
        const linger abort{1, 0};
        ::setsockopt(data.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }

    // Everything the client sends over a new data connection until it closes it.
    std::string receiveData()
    {
        Socket data = acceptData();
        std::string bytes;
        char buffer[65536];
        for (ssize_t got; (got = ::recv(data.fd(), buffer, sizeof buffer, 0)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(got));
        return bytes;
    }

    // Ends the control connection (and any data listener) from the server's side.
    void hangUp()
    {
        dataListener_.reset();
        ::shutdown(socket_.fd(), SHUT_RDWR);
        closed_ = true;
    }

    bool closed() const { return closed_; }
    const Socket &socket() const { return socket_; }

private:
    Socket socket_;
    Socket dataListener_;
    bool closed_ = false;
};

class ScriptedFtpPeer {
public:
    // A handler gets the control connection and the command's argument (the text after the first space).
    using Handler = std::function<void(FtpControl &, const std::string &)>;

    ScriptedFtpPeer()
    {
        listener_ = listenOnLoopback(port_);
        const auto answer = [](std::string line) {
            return [line](FtpControl &c, const std::string &) { c.reply(line); };
        };
        handlers_ = {
            {"USER", answer("331 Password please")},
            {"PASS", answer("230 Signed in")},
            {"PWD", answer("257 \"/\" is the current folder")},
            {"CWD", answer("250 Folder changed")},
            {"TYPE", answer("200 Type set")},
            {"EPSV", [](FtpControl &c, const std::string &) { c.openPassive(true); }},
            {"PASV", [](FtpControl &c, const std::string &) { c.openPassive(false); }},
            {"REST", answer("350 Restarting")},
            {"MKD", answer("257 Created")},
            {"DELE", answer("250 Deleted")},
            {"RMD", answer("250 Removed")},
            {"RNFR", answer("350 Ready for the new name")},
            {"RNTO", answer("250 Renamed")},
            {"QUIT",
             [](FtpControl &c, const std::string &) {
                 c.reply("221 Bye");
                 c.hangUp();
             }},
        };
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~ScriptedFtpPeer()
    {
        stopping_ = true;
        ::shutdown(listener_.fd(), SHUT_RDWR);
        acceptor_.join();
        {
            std::lock_guard lock(mutex_);
            for (int fd : openControls_)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (auto &thread : sessions_)
            thread.join();
    }

    ScriptedFtpPeer(const ScriptedFtpPeer &) = delete;
    ScriptedFtpPeer &operator=(const ScriptedFtpPeer &) = delete;

    int port() const { return port_; }

    // Replaces the answer to `command` (upper case). Call before the client connects.
    void on(const std::string &command, Handler handler) { handlers_[command] = std::move(handler); }

    // Every command line received so far, in order; the argument of PASS is replaced by "****".
    std::vector<std::string> commands() const
    {
        std::lock_guard lock(mutex_);
        return commands_;
    }

    // The received lines whose command word is one of `words`, in order.
    std::vector<std::string> commandsOf(std::initializer_list<std::string_view> words) const
    {
        std::vector<std::string> picked;
        for (const auto &line : commands()) {
            const std::string_view word = std::string_view(line).substr(0, line.find(' '));
            for (auto w : words)
                if (word == w)
                    picked.push_back(line);
        }
        return picked;
    }

    int connections() const { return connections_; }

private:
    void acceptLoop()
    {
        while (!stopping_) {
            Socket control = acceptWithin(listener_, 200);
            if (!control)
                continue;
            ++connections_;
            std::lock_guard lock(mutex_);
            openControls_.push_back(control.fd());
            sessions_.emplace_back(
                [this, socket = std::move(control)]() mutable { serve(std::move(socket)); });
        }
    }

    void serve(Socket socket)
    {
        FtpControl control(std::move(socket));
        // Leaves the list of open connections before the socket closes, so that the destructor never shuts
        // down a descriptor number that the system has handed out again.
        struct Unregister {
            ScriptedFtpPeer &peer;
            int fd;
            ~Unregister()
            {
                std::lock_guard lock(peer.mutex_);
                std::erase(peer.openControls_, fd);
            }
        } unregister{*this, control.socket().fd()};
        control.reply("220 Scripted peer ready");
        std::string pending;
        char buffer[4096];
        while (!control.closed()) {
            const std::size_t end = pending.find("\r\n");
            if (end == std::string::npos) {
                const ssize_t got = ::recv(control.socket().fd(), buffer, sizeof buffer, 0);
                if (got <= 0)
                    return;
                pending.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            const std::size_t space = line.find(' ');
            std::string word = line.substr(0, space);
            for (char &c : word)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
            {
                std::lock_guard lock(mutex_);
                commands_.push_back(word == "PASS" ? "PASS ****" : line);
            }
            const auto handler = handlers_.find(word);
            if (handler == handlers_.end())
                control.reply("500 Unknown command");
            else
                handler->second(control, argument);
        }
    }

    Socket listener_;
    int port_ = 0;
    std::map<std::string, Handler> handlers_;
    std::thread acceptor_;
    std::vector<std::thread> sessions_;
    std::vector<int> openControls_;
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
};

} // namespace corvane::test
