/*
 * Opens SSH connections, reads the host key of each and later signs in on the same connection. An
 * endpoint moves through the maps in one direction: probeOnce enters it in probing_, runProbe
 * replaces that with an entry in probed_, and checkProbedConnection takes it out for a sign-in.
 * The authenticate methods all go through signInOnProbe and then pass the connection to services_,
 * so a call without an earlier probe fails. A tunnel sign-in on a jump host leaves a socket in
 * tunnelSockets_, which the next tunnelled probe of the target consumes.
 */
#include "SFTPAdapter/SFTPConnector.h"

#include "SFTPAdapter/Libssh2Library.h"
#include "SFTPAdapter/SSHConnectStep.h"
#include "SFTPAdapter/SSHErrors.h"
#include "SFTPAdapter/SSHHostIdentity.h"
#include "SFTPAdapter/SSHSignIn.h"
#include "TransferCore/TransferError.h"

#include <condition_variable>

namespace corvane {
namespace {

constexpr int keepAliveSeconds = 15;

TransferError trustError(std::string message)
{
    return TransferError(TransferErrorCategory::trust, std::nullopt, std::move(message));
}

std::string queueLabel(std::string_view kind, const Endpoint &endpoint)
{
    // The random UUID keeps labels distinct when several sessions are open to the same host.
    return "app.corvane." + std::string(kind) + "." + endpoint.host + "." + Uuid::random().toString();
}

} // namespace

// The outcome of a probe under way, which the probes of the same endpoint that come meanwhile wait for.
class SFTPConnector::SharedProbe {
public:
    void succeed(const HostIdentity &identity) { settle(identity, nullptr, false); }
    // `stopped`: the probe ended because its own stop was requested, which says nothing about the server.
    void fail(std::exception_ptr error, bool stopped) { settle(std::nullopt, std::move(error), stopped); }

    // The probe's key, or its error rethrown; none when it was stopped. Throws TransferError::cancelled when
    // `stop` comes first.
    std::optional<HostIdentity> wait(const std::stop_token &stop)
    {
        std::unique_lock guard(lock_);
        // Returns the value of the predicate, so a result that is already there is delivered even
        // if `stop` has been requested; cancelled is thrown only while the probe is still
        // unsettled.
        if (!settled_.wait(guard, stop, [this] { return done_; }))
            throw TransferError::cancelled();
        if (stopped_)
            return std::nullopt;
        if (error_)
            std::rethrow_exception(error_);
        return identity_;
    }

private:
    void settle(std::optional<HostIdentity> identity, std::exception_ptr error, bool stopped)
    {
        {
            std::lock_guard guard(lock_);
            identity_ = std::move(identity);
            error_ = std::move(error);
            stopped_ = stopped;
            done_ = true;
        }
        settled_.notify_all();
    }

    std::mutex lock_;
    // The _any variant is needed because std::condition_variable has no wait that takes a stop
    // token.
    std::condition_variable_any settled_;
    std::optional<HostIdentity> identity_;
    std::exception_ptr error_;
    bool stopped_ = false;
    bool done_ = false;
};

SFTPConnector::SFTPConnector(std::shared_ptr<SSHServiceFactory> services, Settings settings)
    : services_(std::move(services)), settings_(std::move(settings))
{
    ensureLibssh2Initialized();
}

SFTPConnector::~SFTPConnector() = default;

HostIdentity SFTPConnector::probe(const Endpoint &endpoint, ProbeRoute route, std::stop_token stop)
{
    // Goes round again only when the probe it waited for was stopped by its own caller. This
    // caller's stop ends the loop through the exception that probeOnce throws.
    for (;;) {
        if (std::optional<HostIdentity> identity = probeOnce(endpoint, route, stop))
            return *identity;
    }
}

std::optional<HostIdentity> SFTPConnector::probeOnce(const Endpoint &endpoint, ProbeRoute route,
                                                     const std::stop_token &stop)
{
    throwIfStopRequested(stop);
    const bool tunnelled = route == ProbeRoute::throughTunnel;
    std::unique_lock guard(lock_);
    // The route must match too: a probe kept from a direct connection does not answer for a
    // tunnelled one, and falls through to be discarded below.
    if (auto kept = probed_.find(endpoint); kept != probed_.end() && kept->second.route == route) {
        // The age counts from the end of the handshake, where runProbe stamps it. With a stamp at
        // 100 s, a direct probe at 129 s reuses the connection; at 130 s the difference is no
        // longer below 30 s and a new one is opened.
        if (tunnelled || settings_.now() - kept->second.dialledAt < probeReuseWindow)
            return kept->second.identity;
    }
    if (auto running = probing_.find(endpoint); running != probing_.end() && running->second.route == route) {
        // The copied pointer keeps the result alive after the running probe erases its map entry.
        const std::shared_ptr<SharedProbe> result = running->second.result;
        // Waiting with lock_ held would deadlock, since the running probe needs it to record its
        // outcome before it settles the result.
        guard.unlock();
        return result->wait(stop);
    }

    discardLocked(endpoint);
    UniqueSocket tunnel;
    if (tunnelled) {
        // Taking the socket out makes it good for one probe. If that probe fails, another
        // tunnelled probe needs a new authenticateTunnelExpecting first.
        auto entry = tunnelSockets_.extract(endpoint);
        if (entry.empty())
            throw TransferError(TransferErrorCategory::network, std::nullopt,
                                "no tunnel to " + endpoint.host +
                                    " is open through its jump host, and it is not reached any other way");
        tunnel = std::move(entry.mapped());
    }
    const Uuid id = Uuid::random();
    const auto result = std::make_shared<SharedProbe>();
    // Registered under the same lock as the lookups above, so two callers cannot both find nothing
    // and each start a probe.
    probing_.insert_or_assign(endpoint, RunningProbe{id, route, result});
    guard.unlock();
    return runProbe(endpoint, route, std::move(tunnel), id, *result, stop);
}

HostIdentity SFTPConnector::runProbe(const Endpoint &endpoint, ProbeRoute route, UniqueSocket tunnel,
                                     const Uuid &id, SharedProbe &result, const std::stop_token &stop)
{
    // Call with lock_ held. Comparing ids rather than mere presence matters because the endpoint
    // may have been discarded and probed again meanwhile; the entry then belongs to the newer
    // probe and must be left alone.
    const auto stillRunning = [&] {
        auto running = probing_.find(endpoint);
        return running != probing_.end() && running->second.id == id;
    };
    try {
        SSHConnection connection = openConnection(endpoint.host, endpoint.port, settings_.onlyCiphers,
                                                  std::move(tunnel), settings_.timeouts, stop);
        const HostIdentity identity = hostIdentity(connection.session());
        {
            std::lock_guard guard(lock_);
            if (stillRunning()) {
                probing_.erase(endpoint);
                // Stored before the result is settled, so a caller woken by it can sign in
                // straight away.
                probed_.insert_or_assign(endpoint,
                                         Probe{std::move(connection), identity, route, settings_.now()});
            }
        }
        // A probe discarded or replaced meanwhile closes its connection here, as `connection` goes.
        result.succeed(identity);
        return identity;
    } catch (...) {
        {
            // The entry goes before fail() wakes the waiters. In the other order, a waiter
            // retrying after a stopped probe could find the same finished entry and get no key
            // again.
            std::lock_guard guard(lock_);
            if (stillRunning())
                probing_.erase(endpoint);
        }
        result.fail(std::current_exception(), stop.stop_requested());
        throw;
    }
}

void SFTPConnector::discardProbe(const Endpoint &endpoint)
{
    std::lock_guard guard(lock_);
    discardLocked(endpoint);
}

void SFTPConnector::discardLocked(const Endpoint &endpoint)
{
    probed_.erase(endpoint);
    // Does not interrupt the probe: its callers still receive the key, but no connection is kept,
    // so a sign-in needs a new probe.
    probing_.erase(endpoint);
}

SSHConnection SFTPConnector::checkProbedConnection(const Endpoint &endpoint, const HostIdentity &expected)
{
    std::unique_lock guard(lock_);
    // Removed before any check, so a refused sign-in uses up the probe as well, and two concurrent
    // sign-ins cannot get the same connection.
    auto entry = probed_.extract(endpoint);
    guard.unlock();
    if (entry.empty())
        throw trustError("the server's key was not checked before signing in, so nothing was sent");
    Probe &probe = entry.mapped();
    // Differs when, say, key A was judged while a later probe of the endpoint stored a connection
    // presenting key B.
    if (probe.identity != expected)
        throw trustError(
            "the connection to sign in on is not the one whose key was checked, so nothing was sent");
    if (hostIdentity(probe.connection.session()) != probe.identity)
        throw trustError("the server's key changed between checking it and signing in");
    return std::move(probe.connection);
}

SSHConnection SFTPConnector::signInOnProbe(const Endpoint &endpoint, const std::string &username,
                                           const Credential &credential, const HostIdentity &expected,
                                           const std::stop_token &stop)
{
    SSHConnection connection = checkProbedConnection(endpoint, expected);
    runConnectStep(ConnectStep{stop, connection.session(), endpoint.host, settings_.timeouts.session},
                   connection.socket(), [&] { signIn(connection.session(), username, credential); });
    return connection;
}

std::shared_ptr<FileService>
SFTPConnector::authenticateExpecting(const Endpoint &endpoint, const std::string &username,
                                     const Credential &credential, const ConnectOptions &options,
                                     const HostIdentity &expected, std::stop_token stop)
{
    // Refused ahead of signInOnProbe, so the credential is not sent for a session that could not
    // be used. The kept probe is dropped because no sign-in will take it.
    if (endpoint.transferProtocol == TransferProtocol::scp && !options.allowsRemoteCommands) {
        discardProbe(endpoint);
        throw TransferError(
            TransferErrorCategory::permissionDenied, std::nullopt,
            "SCP can only list, rename and delete by running commands on the server. Allow that in "
            "this server's settings, or use SFTP.");
    }
    SSHConnection connection = signInOnProbe(endpoint, username, credential, expected, stop);
    if (endpoint.transferProtocol == TransferProtocol::scp)
        return services_->makeSCPSession(std::move(connection), queueLabel("scp", endpoint));
    return startSFTP(endpoint, std::move(connection), options, stop);
}

std::shared_ptr<FileService> SFTPConnector::startSFTP(const Endpoint &endpoint, SSHConnection connection,
                                                      const ConnectOptions &options,
                                                      const std::stop_token &stop)
{
    LIBSSH2_SESSION *session = connection.session();
    LIBSSH2_SFTP *sftp = runConnectStep(ConnectStep{stop, session, endpoint.host, settings_.timeouts.session},
                                        connection.socket(), [session] {
                                            LIBSSH2_SFTP *started = libssh2_sftp_init(session);
                                            if (started == nullptr)
                                                throw sessionError(session, "start the SFTP subsystem");
                                            return started;
                                        });
    // Must come after libssh2_sftp_init: in non-blocking mode that call can return null merely
    // because it would have to wait, which the check above would report as a failure.
    libssh2_session_set_blocking(session, 0);
    // Only sets the interval, with 0 asking for no reply; messages go out when
    // libssh2_keepalive_send is called.
    libssh2_keepalive_config(session, 0, keepAliveSeconds);
    return services_->makeSFTPSession(SFTPSessionStart{
        std::move(connection), sftp, queueLabel("sftp", endpoint),
        options.allowsRemoteCommands ? ServerCommands::allowed : ServerCommands::notAllowed});
}

std::shared_ptr<InteractiveShell>
SFTPConnector::authenticateShellExpecting(const Endpoint &endpoint, const std::string &username,
                                          const Credential &credential, int columns, int rows,
                                          const HostIdentity &expected, std::stop_token stop)
{
    return services_->openShell(signInOnProbe(endpoint, username, credential, expected, stop), columns, rows);
}

void SFTPConnector::authenticateTunnelExpecting(const Endpoint &jump, const std::string &username,
                                                const Credential &credential, const Endpoint &target,
                                                const HostIdentity &expected, std::stop_token stop)
{
    // Signing in and opening the tunnel finish before lock_ is taken, as both may wait on the
    // network.
    UniqueSocket local = services_->openTunnel(signInOnProbe(jump, username, credential, expected, stop),
                                               target.host, target.port);
    std::lock_guard guard(lock_);
    // Filed under the target, not the jump host, because probeOnce looks it up by the endpoint
    // being probed. A socket still unused from an earlier tunnel to that target is replaced.
    tunnelSockets_.insert_or_assign(target, std::move(local));
}

void SFTPConnector::closeTunnel(const Endpoint &target)
{
    std::lock_guard guard(lock_);
    // Affects only a socket no probe has taken yet; afterwards there is no entry and this does
    // nothing.
    tunnelSockets_.erase(target);
}

} // namespace corvane
