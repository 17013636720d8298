#pragma once

// What a transfer queue's workers get of the connection model without asking the GUI thread: each saved
// server's live service as the model last made it, and further connections made with what the run already
// knows. The model writes the live services on the GUI thread as it keeps and drops them; a worker reads them
// here, so that it never waits for the GUI thread to hand it a connection. A server with no live service is
// the model's to connect to (ReconnectingProvider asks it, and hears of the end as an event).
//
// Threads: every member is safe from any thread; the lock is never held while a service or the network is
// used.

#include "TransferCore/FileService.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Sessions/SessionCoordinator.h"
#include "TransferCore/Uuid.h"

#include <map>
#include <memory>
#include <mutex>
#include <stop_token>

namespace corvane {

class TransferConnections final {
public:
    // `coordinator`: the model's, whose keys accepted for the run a further connection shares.
    explicit TransferConnections(std::shared_ptr<SessionCoordinator> coordinator);

    // Whether transfers may have connections of their own to the profile's server beside its live one: an
    // SFTP server reached directly (not behind a jump host), signed in to without a question (never
    // keyboard-interactive; with a password only when the profile refers to a saved one). FTP, FTPS and SCP
    // keep one connection.
    static bool allowsAnother(const ConnectionProfile &profile);

    // The model keeps `service` as the live one of `profile`, made with these settings.
    void keep(const ConnectionProfile &profile, std::shared_ptr<FileService> service);
    // The model dropped the profile's live service; with `service`, only when that one is the live one.
    void drop(const Uuid &profile, const std::shared_ptr<FileService> &service = nullptr);

    // The profile's live service, none when there is none or its connection has ended.
    std::shared_ptr<FileService> live(const Uuid &profile) const;

    // One more connection to the profile's server, which the caller owns, made with the settings of the
    // profile's live service when it has one, else with `profile`'s. Nothing is asked: the host key is judged
    // as for a connect (the keys accepted in this run, then the trust store) and the saved credential signs
    // in, on a probe of the connect's own, so it never meets another connect to the same server. Blocks on
    // the network; throws a TransferError naming the profile when the profile does not allow it, when a
    // question would be needed (an unknown or changed host key, no saved password) or when the connect fails
    // (cancelled when `stop` ends it).
    std::shared_ptr<FileService> another(const ConnectionProfile &profile, std::stop_token stop) const;

private:
    struct Live {
        ConnectionProfile profile;
        std::shared_ptr<FileService> service;
    };

    const std::shared_ptr<SessionCoordinator> coordinator_;
    mutable std::mutex lock_;
    std::map<Uuid, Live> live_;
};

} // namespace corvane
