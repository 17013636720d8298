#pragma once

// What the `corvane` command asks the running instance over the automation socket, and what it answers. A
// request is one JSON object on one line, the reply one JSON object on one line:
//   {"action":"show"}
//   {"action":"open-server","server":"<id>"}
//   {"action":"send-to-server","server":"<id>","files":["/absolute/path", ...]}
//   reply: {} on success, {"error":"<sentence>"} on failure.

#include "TransferCore/Uuid.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct AutomationRequest {
    enum class Action {
        show,         // bring the main window to the front
        openServer,   // open `server` in the right pane
        sendToServer, // stage a copy of `files` to `server`
    };

    Action action = Action::show;
    std::optional<Uuid> server;
    std::vector<std::string> files;

    // The request as one line, line feed included.
    QByteArray encoded() const;
    // The request of one line (without its line feed), or none when it is not one this build understands.
    static std::optional<AutomationRequest> decode(const QByteArray &line);

    friend bool operator==(const AutomationRequest &, const AutomationRequest &) = default;
};

// The reply as one line: success, or the sentence of a failure.
QByteArray encodedReply(const std::optional<QString> &error);
// The sentence of a failure, none for success; a line that is no reply reads as the failure it is.
std::optional<QString> decodeReply(const QByteArray &line);

} // namespace corvane
