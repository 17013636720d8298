#pragma once

// A model server of the test's own, on 127.0.0.1 with a port the system picks, speaking the small HTTP API
// of local model servers: GET /api/tags lists its models, GET /api/version tells its version, POST /api/chat
// answers. Each request is answered by the handler the test sets (by default: the listed models, version
// 0.5.7, and the chat answer the test gives), one connection at a time on a thread of its own, and then
// the connection is closed. A reply can be held back for a while (a slow model) or never come (the server
// hangs up). Every request is kept for the test to read.

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

class FakeModelServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string body;
    };

    struct Reply {
        int status = 200;
        std::string body;
        std::chrono::milliseconds delay{0}; // held back this long (cut short when the server goes)
        bool hangUp = false;                // closes the connection without a reply

        // A reply whose body is `json`.
        static Reply json(const nlohmann::json &json, int status = 200);
        // A chat reply whose message content is `content` as written by the model.
        static Reply chat(const std::string &content);
    };

    using Handler = std::function<Reply(const Request &)>;

    // Serves `models` (in order), version 0.5.7, and answers every chat with `answer`'s JSON text.
    FakeModelServer(std::vector<std::string> models, const nlohmann::json &answer);
    explicit FakeModelServer(Handler handler);
    ~FakeModelServer();
    FakeModelServer(const FakeModelServer &) = delete;
    FakeModelServer &operator=(const FakeModelServer &) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string address() const;

    // What chats are answered with from now on (the other requests keep their answers).
    void setChatReply(Reply reply);
    void setHandler(Handler handler);

    std::vector<Request> requests() const;
    // The JSON bodies of the chats asked so far.
    std::vector<nlohmann::json> chats() const;

    // The standard answers: `models` for the tags, `version`, and `chat` for every chat.
    static Handler standardHandler(std::vector<std::string> models, Reply chat,
                                   std::string version = "0.5.7");

private:
    void acceptLoop();
    void serve(int connection);
    // Waits `delay` or until the server goes; false when it goes.
    bool holdBack(std::chrono::milliseconds delay);

    int listener_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::vector<std::string> models_;
    mutable std::mutex lock_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    Handler handler_;
    std::vector<Request> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

// A port on 127.0.0.1 where nothing listens: bound by the system's choice, then closed.
std::uint16_t refusedLoopbackPort();

} // namespace corvane::test
