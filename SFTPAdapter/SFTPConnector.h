#pragma once

// The SSH back-end that the session coordinator drives. A connect happens in two halves. probe() reaches
// the server, completes the handshake and reports its host key, keeping the connection. The coordinator then
// judges the key and finds a credential (perhaps asking the user meanwhile) and asks for a sign-in, which
// takes the kept connection (never a new one), checks that it still presents the judged key, signs in and
// hands the connection to what was asked for: an SFTP or SCP file service, a shell, or a tunnel whose local
// socket the next probe of its target uses instead of dialling. No credential is ever sent to a server whose
// key has not been judged.
//
// A kept probe serves exactly one sign-in. One that came directly is reused for 30 s by later probes of the
// same endpoint; one that came through a tunnel is reused however old it is. Two probes of one endpoint at
// the same time share one connection attempt; when the one that started it is stopped, the other starts its
// own.
//
// Every blocking step (resolving, dialling, the handshake, the sign-in, the start of SFTP) is held to the
// time-outs of the settings, and a stop requested on the operation's token ends it at once: the socket is
// shut down under the blocked library call, the operation throws TransferError::cancelled and its
// connection is closed. A server that accepts the connection and then says nothing fails with timedOut,
// "the server <host> did not answer within <N> s".
//
// Thread-safe: the maps are guarded by one lock that is never held across network I/O, so probes and
// sign-ins of different servers run side by side on their callers' threads. Every operation blocks on the
// network; call it off the GUI thread. Destroying the connector closes every kept probe and tunnel socket;
// no operation may be running then.

#include "SFTPAdapter/SSHConnection.h"
#include "SFTPAdapter/SSHServiceFactory.h"
#include "SFTPAdapter/SSHSessionStart.h"
#include "SFTPAdapter/SSHTimeouts.h"
#include "SFTPAdapter/UniqueSocket.h"
#include "TransferCore/Sessions/SessionConnector.h"
#include "TransferCore/Uuid.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <unordered_map>

namespace corvane {

struct SFTPConnectorSettings {
    // Ciphers for every session, or none for the product's preferences (the application passes none).
    CipherList onlyCiphers;
    SSHTimeouts timeouts;
    // The clock that ages kept probes.
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

class SFTPConnector final : public TunnelingConnector, public ShellConnector {
public:
    using Clock = std::chrono::steady_clock;

    // How long a probe that came directly may wait for its sign-in and still be reused by a new probe.
    static constexpr std::chrono::seconds probeReuseWindow{30};

    using Settings = SFTPConnectorSettings;

    // Starts libssh2 (once per process). `services` makes file services, shells and tunnels of signed-in
    // connections.
    explicit SFTPConnector(std::shared_ptr<SSHServiceFactory> services, Settings settings = {});
    ~SFTPConnector() override;

    SFTPConnector(const SFTPConnector &) = delete;
    SFTPConnector &operator=(const SFTPConnector &) = delete;

    using SessionConnector::authenticateExpecting;
    using SessionConnector::probe;
    using ShellConnector::authenticateShellExpecting;
    using TunnelingConnector::authenticateTunnelExpecting;

    HostIdentity probe(const Endpoint &endpoint, ProbeRoute route, std::stop_token stop) override;

    // Forgets the endpoint's kept probe (closing its connection) and its running probe (whose connection is
    // closed when it arrives). Does not block.
    void discardProbe(const Endpoint &endpoint);

    // An scp endpoint becomes an SCP file service when `options` allow remote commands and is refused
    // (permissionDenied) otherwise; any other endpoint an SFTP file service.
    std::shared_ptr<FileService> authenticateExpecting(const Endpoint &endpoint, const std::string &username,
                                                       const Credential &credential,
                                                       const ConnectOptions &options,
                                                       const HostIdentity &expected,
                                                       std::stop_token stop) override;

    std::shared_ptr<InteractiveShell> authenticateShellExpecting(const Endpoint &endpoint,
                                                                 const std::string &username,
                                                                 const Credential &credential, int columns,
                                                                 int rows, const HostIdentity &expected,
                                                                 std::stop_token stop) override;

    void authenticateTunnelExpecting(const Endpoint &jump, const std::string &username,
                                     const Credential &credential, const Endpoint &target,
                                     const HostIdentity &expected, std::stop_token stop) override;

    void closeTunnel(const Endpoint &target) override;

private:
    struct Probe {
        SSHConnection connection;
        HostIdentity identity;
        ProbeRoute route = ProbeRoute::direct;
        Clock::time_point dialledAt;
    };

    class SharedProbe;
    struct RunningProbe {
        Uuid id;
        ProbeRoute route = ProbeRoute::direct;
        std::shared_ptr<SharedProbe> result;
    };

    // Takes the endpoint's kept probe for a sign-in, checking that it presents `expected` both as probed
    // and as its session reports now. Throws TransferError trust (closing the connection) otherwise.
    SSHConnection checkProbedConnection(const Endpoint &endpoint, const HostIdentity &expected);

    // checkProbedConnection, then the sign-in; a failure closes the connection.
    SSHConnection signInOnProbe(const Endpoint &endpoint, const std::string &username,
                                const Credential &credential, const HostIdentity &expected,
                                const std::stop_token &stop);

    // The probe itself, or the result of the same endpoint's probe under way (none when that one was
    // stopped: the caller then starts its own).
    std::optional<HostIdentity> probeOnce(const Endpoint &endpoint, ProbeRoute route,
                                          const std::stop_token &stop);

    HostIdentity runProbe(const Endpoint &endpoint, ProbeRoute route, UniqueSocket tunnel, const Uuid &id,
                          SharedProbe &result, const std::stop_token &stop);

    std::shared_ptr<FileService> startSFTP(const Endpoint &endpoint, SSHConnection connection,
                                           const ConnectOptions &options, const std::stop_token &stop);

    // Under lock_.
    void discardLocked(const Endpoint &endpoint);

    const std::shared_ptr<SSHServiceFactory> services_;
    const Settings settings_;

    std::mutex lock_;
    std::unordered_map<Endpoint, Probe> probed_;
    std::unordered_map<Endpoint, RunningProbe> probing_;
    std::unordered_map<Endpoint, UniqueSocket> tunnelSockets_;
};

} // namespace corvane
