#pragma once

// Decides how a connection to a saved server proceeds, always in the same order. An SSH server: probe it,
// judge its host key (against the keys accepted for this run, then the trust store), find a credential (the
// one given, else the saved secret), and have the connector sign in on the probed connection, which must
// still present the judged key. An FTP or FTPS server: plain FTP only once the profile acknowledges it, then
// the password (the one given, else the saved one) and the password connector's sign-in. It never talks to
// the network itself and never asks the user: whenever a person must decide (an unknown or changed host key,
// a missing password or passphrase, plain FTP not acknowledged) it returns the question, and the caller asks
// and calls again with the answer applied. Every call starts from the beginning. A private key's file is read
// before the sign-in (PrivateKeyFile.h): a locked key with no saved passphrase is a question, not an attempt
// that can only fail.
//
// Thread-safe. The only state is the map of keys accepted for this run (shared with the coordinators made by
// sharingAcceptedKeys), guarded by a lock that is never held while a collaborator works, so connects to
// different servers overlap. The connect-style operations
// block for as long as the connector and stores take; call them off the GUI thread.

#include "TransferCore/Endpoint.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Sessions/Credential.h"
#include "TransferCore/Sessions/HostIdentity.h"
#include "TransferCore/Sessions/PasswordConnector.h"
#include "TransferCore/Sessions/SessionConnector.h"
#include "TransferCore/Sessions/SessionOutcome.h"
#include "TransferCore/StoredDate.h"
#include "TransferCore/Stores/CredentialStore.h"
#include "TransferCore/Stores/TrustStore.h"

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <variant>

namespace corvane {

class SessionCoordinator {
public:
    // `passwords` signs in to FTP and FTPS servers; without it their connects fail as unsupported.
    SessionCoordinator(std::shared_ptr<SessionConnector> connector, std::shared_ptr<TrustStore> trustStore,
                       std::shared_ptr<CredentialStore> credentials,
                       std::shared_ptr<PasswordConnector> passwords = nullptr);

    // A coordinator over `connector` with the same stores that shares this one's keys accepted for the run:
    // a key accepted through either is accepted by both. Gives a connect a connector of its own, so that its
    // probe never meets the probe of another connect to the same server. Does not block.
    std::shared_ptr<SessionCoordinator>
    sharingAcceptedKeys(std::shared_ptr<SessionConnector> connector) const;

    // Trusts `identity` for `endpoint` for the rest of this run (in memory only), replacing an earlier
    // acceptance. A connect to the endpoint that is presented exactly this key proceeds without the trust
    // store. Does not block.
    void acceptForSession(const HostIdentity &identity, const Endpoint &endpoint);

    // Opens a file service on the profile's server. With no credential, the saved one is looked up; a
    // keyboard-interactive profile needs its credential passed in, and an FTP server signs in with a password
    // only. A stop requested on `stop` (here and in
    // the two below) ends the connector's step under way at once: the outcome fails as cancelled.
    SessionOutcome connect(const ConnectionProfile &profile, const std::optional<Credential> &credential,
                           std::stop_token stop = {});

    // Signs in to the jump host `jump` and opens a tunnel from there to `target`, which the next connect of a
    // profile behind that jump host uses.
    TunnelOutcome openTunnel(const ConnectionProfile &jump, const Endpoint &target,
                             const std::optional<Credential> &credential, std::stop_token stop = {});

    // Opens a terminal of `columns` by `rows` character cells on the profile's server.
    ShellOutcome openShell(const ConnectionProfile &profile, int columns, int rows,
                           const std::optional<Credential> &credential, std::stop_token stop = {});

    // Closes the tunnel kept for `target`, if the connector has tunnels. Never fails.
    void closeTunnel(const Endpoint &target);

    // Saves `identity` as the permanently trusted key of `endpoint`. Throws the trust store's error
    // unchanged.
    void trustHostKey(const HostIdentity &identity, const Endpoint &endpoint, Date acceptedAt);

private:
    struct AcceptedKeys {
        std::mutex lock;
        std::unordered_map<Endpoint, HostIdentity> keys;
    };

    // How a connect ends early: with a question or a failure.
    using Stop = std::variant<outcome::NeedsInteraction, outcome::Failed>;

    // The presented key when it is trusted, else how to stop.
    std::variant<HostIdentity, Stop> preflight(const ConnectionProfile &profile, const std::stop_token &stop);

    // The saved credential of the profile, else how to stop.
    std::variant<Credential, Stop> resolveCredential(const ConnectionProfile &profile);
    // The private key of a key profile with its saved passphrase where it is locked; else how to stop: a key
    // file that cannot be read, or a locked key with no saved passphrase (which is asked for).
    std::variant<Credential, Stop> resolveKey(const ConnectionProfile &profile);

    // connect() for an FTP or FTPS server.
    SessionOutcome connectWithPassword(const ConnectionProfile &profile,
                                       const std::optional<Credential> &credential,
                                       const std::stop_token &stop);

    // The trusted key and the credential to sign in with, else how to stop.
    std::variant<std::pair<HostIdentity, Credential>, Stop>
    prepare(const ConnectionProfile &profile, const std::optional<Credential> &credential,
            const std::stop_token &stop);

    const std::shared_ptr<SessionConnector> connector_;
    const std::shared_ptr<TrustStore> trustStore_;
    const std::shared_ptr<CredentialStore> credentials_;
    const std::shared_ptr<PasswordConnector> passwords_;

    std::shared_ptr<AcceptedKeys> acceptedForSession_ = std::make_shared<AcceptedKeys>();
};

} // namespace corvane
