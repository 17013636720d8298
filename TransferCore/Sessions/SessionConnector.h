#pragma once

// What the session coordinator asks of an SSH connector. A connect happens in two halves: probe() dials the
// server, completes the handshake and reports the host key, keeping the connection; after the coordinator
// has judged that key (and found a credential) it asks for the sign-in, which must happen on that same
// connection and only while it still presents the judged key. So every sign-in takes the identity that was
// judged: there is deliberately no way to sign in without it.
//
// All operations block on the network (call them off the GUI thread) and throw TransferError. Each takes the
// connect's stop token: a stop ends the step under way at once with TransferError::cancelled, and nothing of
// it is used afterwards. The forms without a token never stop early. Safe from any thread.
//
// A probe names its route: a server configured behind a jump host is reached only through the tunnel that
// authenticateTunnelExpecting opened for it, and a server without one only directly. So a profile never
// uses another's tunnel, and a missing or failed tunnel is never replaced by a direct connection.

#include "TransferCore/Endpoint.h"
#include "TransferCore/FileService.h"
#include "TransferCore/Sessions/ConnectOptions.h"
#include "TransferCore/Sessions/Credential.h"
#include "TransferCore/Sessions/HostIdentity.h"
#include "TransferCore/Sessions/InteractiveShell.h"

#include <memory>
#include <stop_token>
#include <string>

namespace corvane {

// How a probe reaches its server.
enum class ProbeRoute {
    direct,        // resolve the host and dial it
    throughTunnel, // over the tunnel opened to it through its jump host; never dialled directly
};

class SessionConnector {
public:
    virtual ~SessionConnector() = default;

    // Reaches `endpoint` by `route`, completes the SSH handshake and returns the presented host key. The
    // connection is kept for the sign-in that follows.
    virtual HostIdentity probe(const Endpoint &endpoint, ProbeRoute route, std::stop_token stop) = 0;
    HostIdentity probe(const Endpoint &endpoint, ProbeRoute route) { return probe(endpoint, route, {}); }

    // Signs in on the connection that probe() kept, provided it still presents `expected`, then starts the
    // SFTP file service (or the SCP one for an scp endpoint whose options allow remote commands).
    virtual std::shared_ptr<FileService>
    authenticateExpecting(const Endpoint &endpoint, const std::string &username, const Credential &credential,
                          const ConnectOptions &options, const HostIdentity &expected,
                          std::stop_token stop) = 0;
    std::shared_ptr<FileService> authenticateExpecting(const Endpoint &endpoint, const std::string &username,
                                                       const Credential &credential,
                                                       const ConnectOptions &options,
                                                       const HostIdentity &expected)
    {
        return authenticateExpecting(endpoint, username, credential, options, expected, {});
    }
};

// A connector that can reach a server through a jump host.
class TunnelingConnector : public virtual SessionConnector {
public:
    // Signs in to the jump host on its probed connection (which must still present `expected`) and opens a
    // tunnel from there to `target`; the next probe of `target` runs over that tunnel.
    virtual void authenticateTunnelExpecting(const Endpoint &jump, const std::string &username,
                                             const Credential &credential, const Endpoint &target,
                                             const HostIdentity &expected, std::stop_token stop) = 0;
    void authenticateTunnelExpecting(const Endpoint &jump, const std::string &username,
                                     const Credential &credential, const Endpoint &target,
                                     const HostIdentity &expected)
    {
        authenticateTunnelExpecting(jump, username, credential, target, expected, {});
    }

    // Closes and forgets the tunnel kept for `target`, if any. Never fails.
    virtual void closeTunnel(const Endpoint &target) = 0;
};

// A connector that can open terminal sessions.
class ShellConnector : public virtual SessionConnector {
public:
    // Signs in on the probed connection (which must still present `expected`) and opens a shell with a
    // pseudo-terminal of `columns` by `rows` character cells on it.
    virtual std::shared_ptr<InteractiveShell>
    authenticateShellExpecting(const Endpoint &endpoint, const std::string &username,
                               const Credential &credential, int columns, int rows,
                               const HostIdentity &expected, std::stop_token stop) = 0;
    std::shared_ptr<InteractiveShell> authenticateShellExpecting(const Endpoint &endpoint,
                                                                 const std::string &username,
                                                                 const Credential &credential, int columns,
                                                                 int rows, const HostIdentity &expected)
    {
        return authenticateShellExpecting(endpoint, username, credential, columns, rows, expected, {});
    }
};

} // namespace corvane
