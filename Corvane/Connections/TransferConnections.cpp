/*
 * Keeps a locked table of each profile's live service with the settings it was made with, and
 * makes further connections from those settings. Locked sections only copy or move entries; asking
 * a service about its connection and connecting happen after the lock is released. A further
 * connection is returned to its caller and never enters the table.
 */
#include "Corvane/Connections/TransferConnections.h"

#include "SFTPAdapter/SFTPConnector.h"
#include "SFTPAdapter/SSHServices.h"
#include "TransferCore/FailureWords.h"
#include "TransferCore/TransferError.h"
#include "TransferCore/TransferProtocol.h"

namespace corvane {

namespace {

// The service of one connect that asks nothing: a question the coordinator would put fails the connect.
std::shared_ptr<FileService> connectWithoutQuestions(SessionCoordinator &coordinator,
                                                     const ConnectionProfile &profile, std::stop_token stop)
{
    // No credential is given, so the coordinator has to find a saved one or answer with a
    // question, which becomes an error below.
    SessionOutcome outcome = coordinator.connect(profile, std::nullopt, std::move(stop));
    if (auto *connected = std::get_if<outcome::Connected>(&outcome))
        return std::move(connected->service);
    // Keeps the failure's category, so callers can still tell the kinds apart, and replaces the
    // text with one that names the profile.
    if (const auto *failed = std::get_if<outcome::Failed>(&outcome))
        throw TransferError(failed->error.category(), std::nullopt,
                            shownFailure(profile.name, failed->error));
    // With the other two outcomes ruled out, only a question can be left, so this get does not
    // throw.
    const InteractionRequest &request = std::get<outcome::NeedsInteraction>(outcome).request;
    if (std::holds_alternative<interaction::ConfirmHostKey>(request))
        throw TransferError(TransferErrorCategory::trust, std::nullopt,
                            profile.name + ": its host key is not yet accepted, and nobody is asked here");
    // Any question other than a host key or a passphrase is reported as a missing password.
    const bool passphrase = std::holds_alternative<interaction::Passphrase>(request);
    throw TransferError(TransferErrorCategory::authentication, std::nullopt,
                        profile.name +
                            (passphrase ? ": no passphrase is saved for its key" : ": no password is saved") +
                            ", and nobody is asked here");
}

} // namespace

TransferConnections::TransferConnections(std::shared_ptr<SessionCoordinator> coordinator)
    : coordinator_(std::move(coordinator))
{}

bool TransferConnections::allowsAnother(const ConnectionProfile &profile)
{
    if (profile.endpoint.transferProtocol != TransferProtocol::sftp || profile.jumpProfileID)
        return false;
    // A password profile without a saved reference would end in a question, so it is refused up
    // front. A private key passes even if its passphrase turns out to be needed; that shows only
    // when connecting, as an authentication error.
    switch (profile.authMethod) {
    case AuthMethod::password:
        return profile.credentialRef.has_value();
    case AuthMethod::keyboardInteractive:
        return false;
    case AuthMethod::privateKey:
    case AuthMethod::agent:
        return true;
    }
    return false;
}

void TransferConnections::keep(const ConnectionProfile &profile, std::shared_ptr<FileService> service)
{
    std::lock_guard guard(lock_);
    // Replaces settings and service together, so another() never pairs a new service with old
    // settings.
    live_.insert_or_assign(profile.id(), Live{profile, std::move(service)});
}

void TransferConnections::drop(const Uuid &profile, const std::shared_ptr<FileService> &service)
{
    // Declared before the guard because locals are destroyed in reverse order: the lock is
    // released first, then this reference, which may be the last one and close the connection.
    std::shared_ptr<FileService> dropped; // let go of without the lock
    std::lock_guard guard(lock_);
    const auto found = live_.find(profile);
    // A late report about an old service must not remove its successor: if A broke and the model
    // already keeps B, dropping A leaves B in place. A null `service` drops whichever is live.
    if (found == live_.end() || (service && !isSameInstance(found->second.service, service)))
        return;
    dropped = std::move(found->second.service);
    live_.erase(found);
}

std::shared_ptr<FileService> TransferConnections::live(const Uuid &profile) const
{
    std::shared_ptr<FileService> service;
    {
        // The copied pointer keeps the service alive for the check below, even if drop() removes
        // the entry meanwhile.
        std::lock_guard guard(lock_);
        if (const auto found = live_.find(profile); found != live_.end())
            service = found->second.service;
    }
    // A connection that a transfer stopped mid-request tore down is the model's to make anew.
    if (service && service->connectionEnded())
        return nullptr;
    return service;
}

std::shared_ptr<FileService> TransferConnections::another(const ConnectionProfile &profile,
                                                          std::stop_token stop) const
{
    // The live entry's settings win over the caller's, which may be older, and the permission
    // check below judges the settings really used.
    ConnectionProfile settings = profile;
    {
        std::lock_guard guard(lock_);
        if (const auto found = live_.find(profile.id()); found != live_.end())
            settings = found->second.profile;
    }
    if (!allowsAnother(settings))
        throw TransferError::unsupported(settings.name + " takes one connection at a time");
    // A connector of its own: the probe of this connect is never taken by another one's sign-in.
    const auto own =
        coordinator_->sharingAcceptedKeys(std::make_shared<SFTPConnector>(std::make_shared<SSHServices>()));
    return connectWithoutQuestions(*own, settings, std::move(stop));
}

} // namespace corvane
