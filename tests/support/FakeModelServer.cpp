/*
 * Answers HTTP requests on a loopback port from threads of its own. The acceptor thread waits on
 * the listener and a wake pipe and gives each connection a thread, which reads one request,
 * records it, asks the current handler for a reply, holds that back if told to, and closes. lock_
 * guards the handler, the recorded requests and the stop flag, so a test can change answers or
 * read requests while clients are served. Shutdown sets the flag, then wakes delayed replies and
 * the acceptor before joining any thread.
 */
#include "tests/support/FakeModelServer.h"
#include "tests/support/LoopbackSocket.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace corvane::test {

namespace {

// The request on `connection`, or none when it ends before a whole one came.
std::optional<FakeModelServer::Request> readRequest(int connection)
{
    std::string received;
    char buffer[4096];
    std::size_t headerEnd = std::string::npos;
    while ((headerEnd = received.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0)
            return std::nullopt;
        received.append(buffer, static_cast<std::size_t>(count));
    }
    FakeModelServer::Request request;
    const std::size_t space = received.find(' ');
    const std::size_t secondSpace = received.find(' ', space + 1);
    request.method = received.substr(0, space);
    request.path = received.substr(space + 1, secondSpace - space - 1);
    std::size_t length = 0;
    const std::string headers = received.substr(0, headerEnd);
    // The search starts at the first line break, which skips the request line. For
    // "Content-Length: 12" the 15 lowercased characters match the name, and stoul skips the space
    // and stops after 12.
    for (std::size_t line = headers.find("\r\n"); line != std::string::npos;
         line = headers.find("\r\n", line + 2)) {
        constexpr std::string_view name = "content-length:";
        std::string field = headers.substr(line + 2, name.size());
        for (char &c : field)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (field == name)
            length = std::stoul(headers.substr(line + 2 + name.size()));
    }
    // Body bytes may have arrived along with the headers: with a length of 10 and 4 bytes already
    // here, the loop waits for 6 more. Without a length header it reads nothing further.
    request.body = received.substr(headerEnd + 4);
    while (request.body.size() < length) {
        const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0)
            return std::nullopt;
        request.body.append(buffer, static_cast<std::size_t>(count));
    }
    return request;
}

void sendAll(int connection, const std::string &text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL turns a client that has gone into an error return; a SIGPIPE would end the
        // whole test process.
        const ssize_t count = ::send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return;
        sent += static_cast<std::size_t>(count);
    }
}

} // namespace

FakeModelServer::Reply FakeModelServer::Reply::json(const nlohmann::json &json, int status)
{
    return {status, json.dump()};
}

FakeModelServer::Reply FakeModelServer::Reply::chat(const std::string &content)
{
    return json({{"model", "fake"},
                 {"message", {{"role", "assistant"}, {"content", content}}},
                 {"done", true},
                 {"done_reason", "stop"}});
}

FakeModelServer::Handler FakeModelServer::standardHandler(std::vector<std::string> models, Reply chat,
                                                          std::string version)
{
    return [models = std::move(models), chat = std::move(chat), version](const Request &request) -> Reply {
        // Paths are compared whole, so one with a query string gets the 404.
        if (request.method == "GET" && request.path == "/api/tags") {
            nlohmann::json listed = nlohmann::json::array();
            for (const std::string &name : models)
                listed.push_back({{"name", name}, {"model", name}, {"size", 1234}});
            return Reply::json({{"models", listed}});
        }
        if (request.method == "GET" && request.path == "/api/version")
            return Reply::json({{"version", version}});
        if (request.method == "POST" && request.path == "/api/chat")
            return chat;
        return Reply::json({{"error", "not found"}}, 404);
    };
}

FakeModelServer::FakeModelServer(std::vector<std::string> models, const nlohmann::json &answer)
    : FakeModelServer(standardHandler(models, Reply::chat(answer.dump())))
{
    // The handler got a copy above, so the list can be moved here; setChatReply builds later
    // handlers from it.
    models_ = std::move(models);
}

FakeModelServer::FakeModelServer(Handler handler) : handler_(std::move(handler))
{
    listener_ = listenOnLoopback(port_);
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe");
    // Started last, since the loop polls both the listener and the pipe.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

FakeModelServer::~FakeModelServer()
{
    {
        const std::lock_guard guard(lock_);
        stopped_ = true;
    }
    stopping_.notify_all();
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakePipe_[1], &wake, 1);
    // Only the acceptor adds to connections_, so once it has ended the list can be walked without
    // the lock.
    acceptor_.join();
    for (std::thread &connection : connections_)
        connection.join();
    ::close(listener_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::string FakeModelServer::address() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeModelServer::setChatReply(Reply reply)
{
    // Replaces the whole handler: a server built from a custom one has an empty models_ and then
    // lists no models.
    setHandler(standardHandler(models_, std::move(reply)));
}

void FakeModelServer::setHandler(Handler handler)
{
    const std::lock_guard guard(lock_);
    handler_ = std::move(handler);
}

std::vector<FakeModelServer::Request> FakeModelServer::requests() const
{
    const std::lock_guard guard(lock_);
    return requests_;
}

std::vector<nlohmann::json> FakeModelServer::chats() const
{
    std::vector<nlohmann::json> bodies;
    // requests() hands out a copy, so parsing runs without the lock; a chat body that is not JSON
    // throws here.
    for (const Request &request : requests())
        if (request.path == "/api/chat")
            bodies.push_back(nlohmann::json::parse(request.body));
    return bodies;
}

void FakeModelServer::acceptLoop()
{
    for (;;) {
        pollfd waiting[2] = {{listener_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        // The wake byte is checked before accepting, so a stop wins over a connection that is
        // waiting too.
        if (::poll(waiting, 2, -1) < 0 || (waiting[1].revents & POLLIN) != 0)
            return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        const std::lock_guard guard(lock_);
        connections_.emplace_back([this, connection] { serve(connection); });
    }
}

void FakeModelServer::serve(int connection)
{
    if (const std::optional<Request> request = readRequest(connection)) {
        Handler handler;
        {
            const std::lock_guard guard(lock_);
            // Recorded before the handler runs, so a client that has its answer can count on
            // finding its request in requests().
            requests_.push_back(*request);
            handler = handler_;
        }
        // Called on a copy and outside the lock, so a slow handler holds up no other connection
        // and may itself call setHandler or requests.
        const Reply reply = handler(*request);
        if (holdBack(reply.delay) && !reply.hangUp)
            sendAll(connection, "HTTP/1.1 " + std::to_string(reply.status) +
                                    " Answer\r\nContent-Type: application/json\r\nContent-Length: " +
                                    std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" +
                                    reply.body);
    }
    ::close(connection);
}

bool FakeModelServer::holdBack(std::chrono::milliseconds delay)
{
    std::unique_lock guard(lock_);
    // wait_for returns the predicate's value: true means stopping, hence the negation. A zero
    // delay returns at once.
    return !stopping_.wait_for(guard, delay, [this] { return stopped_; });
}

std::uint16_t refusedLoopbackPort()
{
    std::uint16_t port = 0;
    ::close(listenOnLoopback(port));
    return port;
}

} // namespace corvane::test
