#pragma once

// Why an automation action ("Open Server", "Send Files to Server") did not do what it was asked. Each case
// has the sentence the caller shows to the person who ran the action.

#include <QString>

#include <string>

namespace corvane {

struct IntentError {
    enum class Kind {
        notConnected,     // no connection to the server named in `serverName` could be made
        appNotReady,      // the application did not finish starting in time
        serverGone,       // the chosen server is no longer saved
        notLocalFiles,    // something given is not a file or folder on this computer
        leftPaneIsRemote, // the left pane, the source of a send, shows a server
        sheetOpen,        // a copy is already waiting for the user's confirmation
    };

    Kind kind;
    std::string serverName; // notConnected only

    static IntentError notConnected(std::string name) { return {Kind::notConnected, std::move(name)}; }

    // The sentence shown for this error.
    QString message() const;

    friend bool operator==(const IntentError &, const IntentError &) = default;
};

} // namespace corvane
