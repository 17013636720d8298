/*
 * Turns a saved profile into a file service, a tunnel or a shell, or into the question or failure
 * that stands in the way. The SSH operations share one path: prepare() runs preflight() and then,
 * where no credential was given, resolveCredential(), and hands signInOrStop() either the key with
 * the credential or a Stop; each operation adds only its own sign-in call. FTP and FTPS go through
 * connectWithPassword(), which has no host key step. The calls of one attempt must keep their
 * order, because the sign-in relies on the connection that the probe left in the connector.
 * Between calls only the accepted keys are remembered, in a block that sibling coordinators share.
 */
#include "TransferCore/Sessions/SessionCoordinator.h"
#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/Sessions/PrivateKeyFile.h"
#include "TransferCore/TransferProtocol.h"

#include "TransferCore/Trust/TrustEvaluator.h"

#include <exception>

namespace corvane {
namespace {

outcome::Failed failure(TransferErrorCategory category, std::string message)
{
    return outcome::Failed{TransferError(category, std::nullopt, std::move(message))};
}

// The user-facing text of any error.
std::string descriptionOf(const std::exception_ptr &error)
{
    // Rethrowing is how the type behind an exception_ptr is found. The catch-all covers thrown
    // values that do not derive from std::exception and so have no text.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &exception) {
        return exception.what();
    } catch (...) {
        return "an unknown error occurred";
    }
}

// A TransferError passes unchanged; any other error becomes one of `category` with its description.
TransferError converted(const std::exception_ptr &error, TransferErrorCategory category)
{
    // The TransferError handler keeps the category the error was thrown with. A stopped probe
    // therefore ends as cancelled and not as the `category` passed in, while a std::runtime_error
    // thrown there would become a network failure with its what() as the text.
    try {
        std::rethrow_exception(error);
    } catch (const TransferError &transferError) {
        return transferError;
    } catch (...) {
        return TransferError(category, std::nullopt, descriptionOf(error));
    }
}

// Call this only inside a catch block: it takes the exception being handled, and outside a handler
// there is none to rethrow.
outcome::Failed failedWith(TransferErrorCategory category)
{
    return outcome::Failed{converted(std::current_exception(), category)};
}

// Judged from the profile alone, not from whether a tunnel is open, so a profile with a jump host
// whose tunnel is missing fails in the probe and is not dialled directly.
ProbeRoute routeOf(const ConnectionProfile &profile)
{
    return profile.jumpProfileID ? ProbeRoute::throughTunnel : ProbeRoute::direct;
}

// A stop as the outcome of one of the operations.
template <typename Outcome, typename Stop> Outcome asOutcome(Stop &&stop)
{
    // Each alternative of the stop must convert to `Outcome`, so a new kind of stop has to be
    // added to the session, tunnel and shell outcomes alike.
    return std::visit([](auto &&value) -> Outcome { return std::forward<decltype(value)>(value); },
                      std::forward<Stop>(stop));
}

// How an operation ends once `prepared` holds the trusted key and the credential: what `signIn` returns
// for them, or an authentication failure for anything it throws. A stop that came first ends it instead.
template <typename Outcome, typename Prepared, typename SignIn>
Outcome signInOrStop(Prepared &&prepared, const SignIn &signIn)
{
    // Taken by position: index 0 is the pair of key and credential, index 1 the stop, in the order
    // prepare() declares them. With an unknown host key, for example, index 1 holds the question
    // and `signIn` is not run.
    if (auto *stop = std::get_if<1>(&prepared))
        return asOutcome<Outcome>(std::move(*stop));
    const auto &[identity, credential] = std::get<0>(prepared);
    try {
        return signIn(identity, credential);
    } catch (...) {
        return failedWith(TransferErrorCategory::authentication);
    }
}

} // namespace

SessionCoordinator::SessionCoordinator(std::shared_ptr<SessionConnector> connector,
                                       std::shared_ptr<TrustStore> trustStore,
                                       std::shared_ptr<CredentialStore> credentials,
                                       std::shared_ptr<PasswordConnector> passwords)
    : connector_(std::move(connector)), trustStore_(std::move(trustStore)),
      credentials_(std::move(credentials)), passwords_(std::move(passwords))
{}

std::shared_ptr<SessionCoordinator>
SessionCoordinator::sharingAcceptedKeys(std::shared_ptr<SessionConnector> connector) const
{
    // The constructor gives the sibling an empty key map of its own, which the next line replaces.
    // That happens before the sibling is returned, because the pointer itself is not guarded by
    // the lock.
    auto sibling =
        std::make_shared<SessionCoordinator>(std::move(connector), trustStore_, credentials_, passwords_);
    sibling->acceptedForSession_ = acceptedForSession_;
    return sibling;
}

void SessionCoordinator::acceptForSession(const HostIdentity &identity, const Endpoint &endpoint)
{
    // The mutex lives beside the map in the shared block, so siblings lock the same one.
    std::lock_guard guard(acceptedForSession_->lock);
    acceptedForSession_->keys.insert_or_assign(endpoint, identity);
}

std::variant<HostIdentity, SessionCoordinator::Stop>
SessionCoordinator::preflight(const ConnectionProfile &profile, const std::stop_token &stop)
{
    const Endpoint &endpoint = profile.endpoint;
    // Filled by the probe and returned on success, so that the sign-in can be held to exactly the
    // key judged here.
    HostIdentity presented;
    try {
        presented = connector_->probe(endpoint, routeOf(profile), stop);
    } catch (...) {
        return failedWith(TransferErrorCategory::network);
    }

    {
        // The braces end the lock before the trust store is read, so a slow store does not hold up
        // other connects.
        std::lock_guard guard(acceptedForSession_->lock);
        // Finding the endpoint is not enough: if key A was accepted and the server now presents B,
        // the comparison fails and B is judged by the trust store like any other key.
        if (auto accepted = acceptedForSession_->keys.find(endpoint);
            accepted != acceptedForSession_->keys.end() && accepted->second == presented)
            return presented;
    }

    std::optional<TrustRecord> stored;
    try {
        stored = trustStore_->trustRecord(endpoint);
    } catch (...) {
        // An unreadable store ends the connect. Going on with no record would present a host whose
        // key has changed as merely unknown.
        return failure(TransferErrorCategory::trust, "the list of trusted hosts could not be read, so " +
                                                         endpoint.host + " was not checked");
    }

    const TrustDecision decision = TrustEvaluator::evaluate(presented.fingerprint, presented.keyType, stored);
    if (decision.isTrusted())
        return presented;
    // Tells the two questions apart: a changed key asks with true, any other untrusted result with
    // false.
    const bool isChanged = std::holds_alternative<TrustDecision::Changed>(decision.value);
    return outcome::NeedsInteraction{
        interaction::ConfirmHostKey{presented.fingerprint, presented.keyType, isChanged}};
}

std::variant<Credential, SessionCoordinator::Stop>
SessionCoordinator::resolveCredential(const ConnectionProfile &profile)
{
    switch (profile.authMethod) {
    case AuthMethod::password: {
        // Built first because two cases return it: no saved reference, and a store error of the
        // authentication category. Other store errors end the connect as failures.
        const outcome::NeedsInteraction askForPassword{interaction::Credentials{profile.username}};
        if (!profile.credentialRef)
            return askForPassword;
        try {
            return credential::Password{credentials_->readSecret(*profile.credentialRef)};
        } catch (const TransferError &error) {
            if (error.category() == TransferErrorCategory::authentication)
                return askForPassword;
            return failure(TransferErrorCategory::authentication,
                           "the saved secret could not be read: " + error.message());
        } catch (...) {
            return failure(TransferErrorCategory::authentication,
                           "the saved secret could not be read: " + descriptionOf(std::current_exception()));
        }
    }
    case AuthMethod::privateKey:
        return resolveKey(profile);
    case AuthMethod::keyboardInteractive:
        // Reached only when the caller passed no credential, since prepare() uses a given one
        // without coming here.
        return failure(TransferErrorCategory::authentication,
                       "this server asks questions at sign-in, and nobody is here to answer them");
    case AuthMethod::agent:
        break;
    }
    return credential::Agent{};
}

std::variant<Credential, SessionCoordinator::Stop>
SessionCoordinator::resolveKey(const ConnectionProfile &profile)
{
    if (!profile.privateKeyPath)
        return failure(TransferErrorCategory::authentication, "this profile has no private key selected");
    const std::string &path = *profile.privateKeyPath;
    KeyLock lock = KeyLock::open;
    try {
        lock = readKeyLock(path);
    } catch (const TransferError &error) {
        return outcome::Failed{error};
    }
    // An open key needs no passphrase, so a saved secret is not even read for it.
    if (lock == KeyLock::open)
        return credential::PrivateKey{path, std::nullopt};
    std::optional<std::string> passphrase;
    if (profile.credentialRef) {
        try {
            passphrase = credentials_->readSecret(*profile.credentialRef);
        } catch (...) {
            // A passphrase that cannot be read is asked for, as one that was never saved.
            logCurrentFailure("SessionCoordinator", "a saved passphrase could not be read");
        }
    }
    // Covers both a profile without a saved passphrase and one whose passphrase could not be read.
    if (!passphrase)
        return outcome::NeedsInteraction{interaction::Passphrase{path}};
    return credential::PrivateKey{path, std::move(passphrase)};
}

std::variant<std::pair<HostIdentity, Credential>, SessionCoordinator::Stop>
SessionCoordinator::prepare(const ConnectionProfile &profile, const std::optional<Credential> &credential,
                            const std::stop_token &stop)
{
    // Comes first even when a credential was given: no secret is read or asked for until the host
    // key is trusted.
    auto checked = preflight(profile, stop);
    if (auto *stop = std::get_if<Stop>(&checked))
        return std::move(*stop);
    HostIdentity identity = std::get<HostIdentity>(std::move(checked));
    // A given credential is used as it is, without a look at the profile's `authMethod`.
    if (credential)
        return std::pair{std::move(identity), *credential};
    auto resolved = resolveCredential(profile);
    if (auto *stop = std::get_if<Stop>(&resolved))
        return std::move(*stop);
    return std::pair{std::move(identity), std::get<Credential>(std::move(resolved))};
}

SessionOutcome SessionCoordinator::connect(const ConnectionProfile &profile,
                                           const std::optional<Credential> &credential, std::stop_token stop)
{
    if (!usesSSH(profile.endpoint.transferProtocol))
        return connectWithPassword(profile, credential, stop);
    return signInOrStop<SessionOutcome>(prepare(profile, credential, stop), [&](const HostIdentity &identity,
                                                                                const Credential &signIn) {
        return outcome::Connected{
            connector_->authenticateExpecting(profile.endpoint, profile.username, signIn,
                                              ConnectOptions{profile.allowsRemoteCommands}, identity, stop)};
    });
}

SessionOutcome SessionCoordinator::connectWithPassword(const ConnectionProfile &profile,
                                                       const std::optional<Credential> &credential,
                                                       const std::stop_token &stop)
{
    const Endpoint &endpoint = profile.endpoint;
    // Checked before the password, so nobody is asked for one that would travel unencrypted before
    // agreeing to that. FTPS skips the question.
    if (endpoint.transferProtocol == TransferProtocol::ftp && !profile.acknowledgedUnencrypted)
        return outcome::NeedsInteraction{interaction::ConfirmUnencrypted{endpoint.host}};
    if (!passwords_)
        return failure(TransferErrorCategory::unsupportedOperation,
                       "this kind of server cannot be reached here");
    std::optional<std::string> password;
    if (credential) {
        const auto *typed = std::get_if<credential::Password>(&*credential);
        if (!typed)
            return failure(TransferErrorCategory::authentication,
                           "this kind of server signs in with a password only");
        password = typed->password;
    } else if (profile.credentialRef) {
        try {
            password = credentials_->readSecret(*profile.credentialRef);
        } catch (const TransferError &error) {
            // Nothing saved is asked for; a keychain that cannot be read is too, and said in the log.
            if (error.category() != TransferErrorCategory::authentication)
                logCurrentFailure("SessionCoordinator",
                                  "a saved password could not be read, so it is asked for");
        } catch (...) {
            logCurrentFailure("SessionCoordinator", "a saved password could not be read, so it is asked for");
        }
    }
    // Tests whether there is a password, not whether it has text: an empty one that was given or
    // saved still goes to the sign-in.
    if (!password)
        return outcome::NeedsInteraction{interaction::Credentials{profile.username}};
    try {
        return outcome::Connected{passwords_->signIn(profile, *password, stop)};
    } catch (...) {
        return failedWith(TransferErrorCategory::protocolFailure);
    }
}

TunnelOutcome SessionCoordinator::openTunnel(const ConnectionProfile &jump, const Endpoint &target,
                                             const std::optional<Credential> &credential,
                                             std::stop_token stop)
{
    // The connector interfaces inherit SessionConnector virtually, so only a dynamic_cast can get
    // from the base to them. Null means this connector has no tunnels.
    auto *tunnels = dynamic_cast<TunnelingConnector *>(connector_.get());
    if (tunnels == nullptr)
        return failure(TransferErrorCategory::unsupportedOperation,
                       "this connection type cannot go through a jump host");
    // The jump host passes the same checks as any server, by its own route: if `jump` names a jump
    // host itself, its probe needs a tunnel opened earlier.
    return signInOrStop<TunnelOutcome>(prepare(jump, credential, stop), [&](const HostIdentity &identity,
                                                                            const Credential &signIn) {
        tunnels->authenticateTunnelExpecting(jump.endpoint, jump.username, signIn, target, identity, stop);
        return outcome::TunnelReady{};
    });
}

ShellOutcome SessionCoordinator::openShell(const ConnectionProfile &profile, int columns, int rows,
                                           const std::optional<Credential> &credential, std::stop_token stop)
{
    auto *shells = dynamic_cast<ShellConnector *>(connector_.get());
    // Both conditions are tested before prepare(), so a server that can have no terminal is
    // neither probed nor asked about.
    if (!usesSSH(profile.endpoint.transferProtocol) || shells == nullptr)
        return failure(TransferErrorCategory::unsupportedOperation, "this kind of server has no terminal");
    return signInOrStop<ShellOutcome>(
        prepare(profile, credential, stop), [&](const HostIdentity &identity, const Credential &signIn) {
            return outcome::ShellOpened{shells->authenticateShellExpecting(
                profile.endpoint, profile.username, signIn, columns, rows, identity, stop)};
        });
}

void SessionCoordinator::closeTunnel(const Endpoint &target)
{
    if (auto *tunnels = dynamic_cast<TunnelingConnector *>(connector_.get()))
        tunnels->closeTunnel(target);
}

void SessionCoordinator::trustHostKey(const HostIdentity &identity, const Endpoint &endpoint, Date acceptedAt)
{
    // Only the store is written. The next connect reads the record back in preflight(), and the
    // keys accepted for this run stay as they were.
    trustStore_->saveTrustRecord(TrustRecord{endpoint, identity.keyType, identity.fingerprint, acceptedAt});
}

} // namespace corvane
