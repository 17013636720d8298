#pragma once

// One HTTP exchange with the local model server, over libcurl: a GET, or a POST of a JSON body, and the
// whole answer back. The connection goes only to a loopback address (ModelServerAddress.h), checked for
// every exchange; no proxy is used, whatever the environment says, and no redirect is followed, so nothing
// the assistant reads can be sent to another computer. Nothing is logged: the bodies hold the user's texts.

#include "OnDeviceAssistant/ModelServerAddress.h"

#include <chrono>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace corvane {

struct ModelServerReply {
    long status = 0;  // the HTTP status
    std::string body; // at most maximumModelServerReply bytes
};

inline constexpr std::size_t maximumModelServerReply = 8 * 1024 * 1024;

// Why an exchange brought back no reply.
class ModelServerError : public std::exception {
public:
    enum class Kind {
        notLocal,    // the address is not this computer's (or its name does not resolve)
        unreachable, // nothing listens there, or the connection broke
        timedOut,    // no whole answer within the time limit
        tooLarge,    // the answer is longer than maximumModelServerReply
        other,       // anything else libcurl reports
    };

    ModelServerError(Kind kind, std::string description) : kind_(kind), description_(std::move(description))
    {}

    Kind kind() const { return kind_; }
    const char *what() const noexcept override { return description_.c_str(); }

private:
    Kind kind_;
    std::string description_;
};

// A GET of `path` when `body` is none, else a POST of `body` as JSON. Any HTTP status is a reply. Blocks
// for at most `timeLimit` (connecting included); throws ModelServerError as above, and
// TransferError::cancelled() soon after `stop` is requested. Any thread.
ModelServerReply exchangeWithModelServer(const ModelServerAddress &address, std::string_view path,
                                         const std::optional<std::string> &body,
                                         std::chrono::milliseconds timeLimit, std::stop_token stop);

} // namespace corvane
