// The connection model's further connections: one more signed-in SFTP connection to a saved server for a
// transfer, made with what the run already knows and never with a question.

#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Threads/Background.h"

#include "SFTPAdapter/SFTPConnector.h"
#include "SFTPAdapter/SSHServices.h"
#include "TransferCore/FailureWords.h"
#include "TransferCore/TransferProtocol.h"

#include <QPromise>

namespace corvane {

namespace {

// The service of one connect that asks nothing: a question the coordinator would put fails the connect.
std::shared_ptr<FileService> connectWithoutQuestions(SessionCoordinator &coordinator,
                                                     const ConnectionProfile &profile, std::stop_token stop)
{
    SessionOutcome outcome = coordinator.connect(profile, std::nullopt, std::move(stop));
    if (auto *connected = std::get_if<outcome::Connected>(&outcome))
        return std::move(connected->service);
    if (const auto *failed = std::get_if<outcome::Failed>(&outcome))
        throw TransferError(failed->error.category(), std::nullopt,
                            shownFailure(profile.name, failed->error));
    const InteractionRequest &request = std::get<outcome::NeedsInteraction>(outcome).request;
    if (std::holds_alternative<interaction::ConfirmHostKey>(request))
        throw TransferError(TransferErrorCategory::trust, std::nullopt,
                            profile.name + ": its host key is not yet accepted, and nobody is asked here");
    const bool passphrase = std::holds_alternative<interaction::Passphrase>(request);
    throw TransferError(TransferErrorCategory::authentication, std::nullopt,
                        profile.name +
                            (passphrase ? ": no passphrase is saved for its key" : ": no password is saved") +
                            ", and nobody is asked here");
}

} // namespace

bool ConnectionModel::allowsAnotherConnection(const ConnectionProfile &profile)
{
    if (profile.endpoint.transferProtocol != TransferProtocol::sftp || profile.jumpProfileID)
        return false;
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

ConnectionModel::ServiceFuture ConnectionModel::anotherConnection(const ConnectionProfile &profile)
{
    if (!allowsAnotherConnection(profile))
        return QtFuture::makeExceptionalFuture<std::shared_ptr<FileService>>(std::make_exception_ptr(
            TransferError::unsupported(profile.name + " takes one connection at a time")));
    auto promise = std::make_shared<QPromise<std::shared_ptr<FileService>>>();
    promise->start();
    ServiceFuture future = promise->future();
    const BackgroundTask work = runInBackground(
        this,
        [profile, coordinator = coordinator_](std::stop_token stop) {
            // A connector of its own: the probe of this connect is never taken by another one's sign-in.
            const auto own = coordinator->sharingAcceptedKeys(
                std::make_shared<SFTPConnector>(std::make_shared<SSHServices>()));
            return connectWithoutQuestions(*own, profile, std::move(stop));
        },
        [this, promise](Outcome<std::shared_ptr<FileService>> outcome) {
            // One that cancelAll() has ended already is not ended again.
            if (std::erase_if(further_, [&](const Further &further) { return further.promise == promise; }) ==
                0)
                return;
            if (outcome.succeeded())
                promise->addResult(outcome.value());
            else
                promise->setException(std::make_exception_ptr(outcome.error()));
            promise->finish();
        });
    further_.push_back(Further{promise, work});
    return future;
}

} // namespace corvane
