/*
 * Runs the sign-ins to servers, keeps the live service of a profile and hands results out as
 * futures. beginConnect gives an attempt a SignIn and a serial; when it ends, its callback stores
 * the service in connected_ and transfers_, lowers the connecting count, and answers the caller
 * and those who joined. service, liveService and testConnection build on that path, while
 * openShell starts a SignIn of its own. The maps have no lock and the continuations are bound to
 * this object, so this state belongs to its thread; listing and closing run in the background.
 */
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Shared/CountWords.h"
#include "TransferCore/FailureWords.h"

#include "Corvane/Connections/ConnectionModelSignIn.h"
#include "Corvane/Connections/RemotePaths.h"
#include "Corvane/Connections/TransferConnections.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Threads/Background.h"
#include "Corvane/Threads/ThreadHandOver.h"
#include "FTPAdapter/FTPConnector.h"
#include "KeychainStore/KeychainCredentialStore.h"
#include "SFTPAdapter/ClosableFileService.h"
#include "SFTPAdapter/SFTPConnector.h"
#include "SFTPAdapter/SSHServices.h"
#include "TransferCore/Tabs/StartingLocation.h"
#include "TransferCore/TransferProtocol.h"

#include <QFutureWatcher>
#include <QPromise>

#include <exception>
#include <utility>

namespace corvane {

namespace {

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

// Calls `stop` on `owner`'s thread when `future` is cancelled by the one waiting for it.
template <typename T>
void stopWhenCancelled(QObject *owner, const QFuture<T> &future, std::function<void()> stop)
{
    // Owned by `owner`, so it goes with it at the latest; otherwise it deletes itself once the
    // future finishes.
    auto *watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::canceled, owner, std::move(stop));
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    // Attached last: a future already cancelled or finished reports that on attaching, and the
    // slots must be connected by then.
    watcher->setFuture(future);
}

// The credential a connection test makes of the secret typed in the editor.
std::optional<Credential> typedCredential(const ConnectionProfile &profile, std::optional<std::string> secret)
{
    // An empty field counts as no secret, so the test starts without a typed credential.
    if (!secret || secret->empty())
        return std::nullopt;
    switch (profile.authMethod) {
    case AuthMethod::password:
        return credential::Password{std::move(*secret)};
    case AuthMethod::privateKey:
        // The secret belongs to a key file here; without a path there is nothing to pair it with,
        // and it is dropped.
        if (profile.privateKeyPath)
            return credential::PrivateKey{*profile.privateKeyPath, std::move(*secret)};
        return std::nullopt;
    // These methods take no secret from the editor, so whatever was typed is ignored.
    case AuthMethod::keyboardInteractive:
    case AuthMethod::agent:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

// The initialisers of coordinator_ and transfers_ read members set before them, and members are
// initialised in the order the class declares them, so that order must stay. connector_ is shared
// with the coordinator: a probe discarded here is one of the same connector that sign-ins use. A
// null `credentials` selects the Keychain store.
ConnectionModel::ConnectionModel(std::shared_ptr<TrustStore> trustStore, InteractionCenter &interactions,
                                 UserDefaults *defaults, std::shared_ptr<CredentialStore> credentials,
                                 QObject *parent)
    : QObject(parent), connector_(std::make_shared<SFTPConnector>(std::make_shared<SSHServices>())),
      trustStore_(std::move(trustStore)),
      credentials_(credentials ? std::move(credentials)
                               : std::make_shared<KeychainCredentialStore>(credentialService)),
      interactions_(interactions), defaults_(defaults),
      coordinator_(std::make_shared<SessionCoordinator>(connector_, trustStore_, credentials_,
                                                        std::make_shared<FTPConnector>())),
      transfers_(std::make_shared<TransferConnections>(coordinator_))
{}

// Sign-ins hold a reference to this model and their callbacks capture it, so they are cancelled
// while the members still exist.
ConnectionModel::~ConnectionModel()
{
    cancelAll();
}

void ConnectionModel::setProfileLookup(ProfileLookup lookup)
{
    profileLookup_ = std::move(lookup);
}

void ConnectionModel::setOnCredentialSaved(CredentialSaved callback)
{
    onCredentialSaved_ = std::move(callback);
}

ConnectionModel::ServiceFuture ConnectionModel::connect(const ConnectionProfile &profile,
                                                        std::optional<Credential> credential, bool remember)
{
    return beginConnect(profile, std::move(credential), remember).future;
}

ConnectionModel::Connecting ConnectionModel::beginConnect(const ConnectionProfile &profile,
                                                          std::optional<Credential> credential, bool remember)
{
    // A QPromise can only be moved; the shared pointer lets the callback that fulfils it be
    // copied.
    auto promise = std::make_shared<QPromise<std::shared_ptr<FileService>>>();
    promise->start();
    ServiceFuture future = promise->future();
    const Uuid id = profile.id();
    const std::uint64_t serial = nextSerial_++;
    // Only a remembered attempt without a given credential may be joined. A test, or an attempt
    // with a credential of its own, must not answer for other callers.
    if (remember && !credential) {
        inFlight_.insert_or_assign(id, future);
        inFlightSerial_.insert_or_assign(id, serial);
    }
    clearFailure(id);
    beginConnecting(id);
    // The model is brought up to date before any promise is fulfilled, so a continuation finds
    // connected_ filled and the attempt no longer in flight. A failed sign-in arrives as a null
    // service, not as an exception.
    const auto finished = [this, promise, profile, id, serial, remember](SignIn::Opened opened) {
        if (opened.service && remember)
            this->remember(profile, opened.service);
        if (opened.service)
            withdrawFailureMessage(id);
        endConnecting(id);
        // A newer attempt may have taken over the entry. If serial 5 was replaced by 6, the end of
        // 5 finds 6 here and leaves the entry, so later callers still join 6.
        if (auto found = inFlightSerial_.find(id);
            found != inFlightSerial_.end() && found->second == serial) {
            inFlightSerial_.erase(found);
            inFlight_.erase(id);
        }
        // Taken out of the map before anyone is answered, so that a continuation calling back into
        // the model cannot change the list being walked. The node is empty when nobody joined.
        auto joined = joiners_.extract(serial);
        promise->addResult(opened.service);
        promise->finish();
        if (joined)
            for (const ServicePromise &joiner : joined.mapped()) {
                joiner->addResult(opened.service);
                joiner->finish();
            }
    };
    const auto signIn = std::make_shared<SignIn>(
        *this,
        SignIn::Settings{profile, std::move(credential),
                         [](SessionCoordinator &coordinator, const ConnectionProfile &target,
                            const std::optional<Credential> &current, std::stop_token stop) {
                             return SignIn::stepOutcome(
                                 coordinator.connect(target, current, std::move(stop)));
                         },
                         SignIn::Failures::recorded,
                         remember ? SignIn::TypedPassword::maySave : SignIn::TypedPassword::neverSaved},
        finished);
    startSignIn(signIn);
    // The handle does not keep the sign-in alive: testConnection has to lock it before use.
    // signIns_ is the list that holds it.
    return Connecting{future, signIn};
}

void ConnectionModel::startSignIn(std::shared_ptr<SignIn> signIn)
{
    // Listed before it starts, so that a sign-in that ends at once can already be forgotten, and
    // cancelAll and disconnect can find it.
    signIns_.push_back(signIn);
    signIn->start();
}

void ConnectionModel::forget(const SignIn &signIn)
{
    // Compared by address, as the caller has only a reference. The list may hold the last pointer,
    // so `signIn` must not be used after this.
    std::erase_if(signIns_, [&](const std::shared_ptr<SignIn> &held) { return held.get() == &signIn; });
}

void ConnectionModel::cancelAll()
{
    // Taken out first, so that none is forgotten while the list is walked.
    for (const std::shared_ptr<SignIn> &signIn : std::exchange(signIns_, {}))
        signIn->cancel();
    // The promise is ended here and not left to the work, so whoever waits gets the cancellation
    // at once.
    for (const Further &further : std::exchange(further_, {})) {
        further.work.requestStop();
        further.promise->setException(std::make_exception_ptr(TransferError::cancelled()));
        further.promise->finish();
    }
}

// Joins the attempt in flight for this profile, or starts one. It does not look at connected_:
// callers content with an existing connection use liveService.
ConnectionModel::ServiceFuture ConnectionModel::service(const ConnectionProfile &profile,
                                                        std::optional<Credential> credential)
{
    if (!credential)
        if (const auto joined = inFlightSerial_.find(profile.id()); joined != inFlightSerial_.end()) {
            // Each joiner has a promise of its own, filed under the serial of the attempt, so it
            // is answered by that attempt and not by a later one.
            auto joiner = std::make_shared<QPromise<std::shared_ptr<FileService>>>();
            joiner->start();
            joiners_[joined->second].push_back(joiner);
            return joiner->future();
        }
    return connect(profile, std::move(credential), true);
}

// Unlike service, this reuses a live connection and reports failure as an exception, so its
// callers never receive a null service from a failed sign-in.
ConnectionModel::ServiceFuture ConnectionModel::liveService(const ConnectionProfile &profile)
{
    auto promise = std::make_shared<QPromise<std::shared_ptr<FileService>>>();
    promise->start();
    ServiceFuture future = promise->future();
    // A connection that a transfer stopped mid-request tore down is let go of and made anew.
    if (const auto live = connected_.find(profile.id());
        live != connected_.end() && live->second->connectionEnded())
        invalidate(profile, live->second);
    // Looked up anew, because the invalidation above may have erased the entry.
    if (const auto live = connected_.find(profile.id()); live != connected_.end()) {
        promise->addResult(live->second);
        promise->finish();
        return future;
    }
    service(profile).then(this, [this, promise, id = profile.id(),
                                 name = profile.name](std::shared_ptr<FileService> service) {
        if (service) {
            promise->addResult(std::move(service));
        } else {
            // The sign-in gives only a null service, so the reason is taken from failures_. With
            // none recorded, the error falls back to the authentication category and names the
            // profile.
            const auto failure = failures_.find(id);
            promise->setException(std::make_exception_ptr(
                failure != failures_.end() ? TransferError(failure->second.category, std::nullopt,
                                                           failure->second.message.toStdString())
                                           : TransferError(TransferErrorCategory::authentication,
                                                           std::nullopt, "could not reconnect to " + name)));
        }
        promise->finish();
    });
    return future;
}

// Gives a shell by its own sign-in, which is neither joined nor kept in connected_. Failure is a
// null shell, not an exception.
ConnectionModel::ShellFuture ConnectionModel::openShell(const ConnectionProfile &profile, int columns,
                                                        int rows)
{
    auto promise = std::make_shared<QPromise<std::shared_ptr<InteractiveShell>>>();
    promise->start();
    ShellFuture future = promise->future();
    // Answered before beginConnecting, so the connecting count needs no matching end on this path.
    if (!usesSSH(profile.endpoint.transferProtocol)) {
        setMessage(tr("%1: this kind of server has no terminal.").arg(text(profile.name)));
        promise->addResult(std::shared_ptr<InteractiveShell>());
        promise->finish();
        return future;
    }
    const Uuid id = profile.id();
    beginConnecting(id);
    startSignIn(std::make_shared<SignIn>(
        *this,
        SignIn::Settings{profile, std::nullopt,
                         [columns, rows](SessionCoordinator &coordinator, const ConnectionProfile &target,
                                         const std::optional<Credential> &current, std::stop_token stop) {
                             return SignIn::stepOutcome(
                                 coordinator.openShell(target, columns, rows, current, std::move(stop)));
                         },
                         SignIn::Failures::saidOnly, SignIn::TypedPassword::maySave},
        [this, promise, id](SignIn::Opened opened) {
            endConnecting(id);
            promise->addResult(opened.shell);
            promise->finish();
        }));
    return future;
}

QFuture<QString> ConnectionModel::testConnection(const ConnectionProfile &profile,
                                                 std::optional<std::string> secret)
{
    // Cleared first, because a failed test reports message_: a message left from earlier would be
    // taken for this test's result.
    setMessage(std::nullopt);
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    const auto finish = [promise](const QString &line) {
        promise->addResult(line);
        promise->finish();
    };
    // The listing's own stop: a stopped test still hears from its listing, so that it closes the service.
    const auto listingStop = std::make_shared<std::stop_source>();
    // With `remember` false the service enters neither connected_ nor transfers_, and the typed
    // secret is marked as never saved. Nothing else will close it, so endTest must.
    Connecting connecting = beginConnect(profile, typedCredential(profile, std::move(secret)), false);
    // The cancellation can come in either phase, so both are stopped: the sign-in if it still
    // exists, and the listing, whether running or yet to start.
    stopWhenCancelled(this, future, [signIn = connecting.signIn, listingStop] {
        if (const auto running = signIn.lock())
            running->cancel();
        listingStop->request_stop();
    });
    connecting.future.then(this, [this, profile, finish, listingStop](std::shared_ptr<FileService> service) {
        if (!service) {
            finish(message_.value_or(tr("Could not connect.")));
            return;
        }
        // The folder last shown is read here: the settings are the GUI thread's.
        const std::optional<std::string> remembered =
            defaults_ ? RemotePaths::lastRemotePath(*defaults_, profile.id()) : std::nullopt;
        runInBackground(
            this,
            [remembered, profile, service, stop = listingStop->get_token()](std::stop_token) {
                const std::string folder = StartingLocation::resolve(
                    profile, remembered, [&] { return service->homeDirectory(stop); });
                // The listing is part of the test: signing in alone does not show that the folder
                // can be read. Three entries in /srv give "Connected. /srv lists 3 items."
                const std::size_t count = service->listDirectory(folder, stop).size();
                return CountWords::counted("ConnectionModel", static_cast<std::int64_t>(count),
                                           "Connected. %2 lists %1 item.", "Connected. %2 lists %1 items.")
                    .arg(text(folder));
            },
            [this, profile, service, finish](Outcome<QString> outcome) {
                // A listing that fails for another reason than the back-end's arrives here carrying its
                // description as the message.
                finish(outcome.succeeded() ? outcome.value()
                                           : text(shownFailure(profile.name, outcome.error())));
                // Reached whether the listing succeeded, failed or was stopped, so the service is
                // let go of each time.
                endTest(profile, service);
            });
    });
    return future;
}

void ConnectionModel::endTest(const ConnectionProfile &profile, std::shared_ptr<FileService> service)
{
    // Closing is kept off this thread. The task holds its own pointers and a copy of the endpoint,
    // so it does not need the model to outlive it.
    startInPool([connector = connector_, endpoint = profile.endpoint, service = std::move(service)] {
        if (const auto closable = std::dynamic_pointer_cast<ClosableFileService>(service))
            closable->close();
        connector->discardProbe(endpoint);
    });
}

void ConnectionModel::disconnect(const Uuid &profile)
{
    // Taken out first: a cancelled sign-in forgets itself.
    std::vector<std::shared_ptr<SignIn>> under;
    std::copy_if(signIns_.begin(), signIns_.end(), std::back_inserter(under),
                 [&](const std::shared_ptr<SignIn> &signIn) { return signIn->target() == profile; });
    for (const std::shared_ptr<SignIn> &signIn : under)
        signIn->cancel();
    const auto live = connected_.find(profile);
    // Without a live connection only the sign-ins were cancelled, connected_ is unchanged and no
    // signal is due.
    if (live == connected_.end())
        return;
    // Moved out before the entry is erased, since the service is still needed for closing.
    std::shared_ptr<FileService> service = std::move(live->second);
    connected_.erase(live);
    transfers_->drop(profile);
    emit connectedChanged();
    closeInBackground(std::move(service));
}

void ConnectionModel::invalidate(const ConnectionProfile &profile,
                                 const std::shared_ptr<FileService> &service)
{
    const auto live = connected_.find(profile.id());
    // A report about a service that has since been replaced must not take down the new connection.
    if (live == connected_.end() || !isSameInstance(live->second, service))
        return;
    // The probe goes first and at once (it does not block): done later, it could take the probe of a
    // connect made again right after this.
    connector_->discardProbe(profile.endpoint);
    connected_.erase(live);
    transfers_->drop(profile.id(), service);
    emit connectedChanged();
    closeInBackground(service);
}

void ConnectionModel::closeInBackground(std::shared_ptr<FileService> service)
{
    // Services that cannot be closed are simply released. This check is also what makes the static
    // cast below valid.
    if (!std::dynamic_pointer_cast<ClosableFileService>(service))
        return;
    startInPool(
        [service = std::move(service)] { std::static_pointer_cast<ClosableFileService>(service)->close(); });
}

void ConnectionModel::beginConnecting(const Uuid &profile)
{
    // A count and not a flag, because a shell and a connection may be signing in for one profile
    // at the same time.
    ++connectingCount_[profile];
    emit connectingCountChanged();
}

void ConnectionModel::endConnecting(const Uuid &profile)
{
    const auto found = connectingCount_.find(profile);
    // With two under way, 2 becomes 1 and is stored; the next end makes 0 and removes the entry.
    // An end without a begin is reckoned as 1 - 1 = 0 and returns without a signal.
    const std::int64_t count = (found == connectingCount_.end() ? 1 : found->second) - 1;
    if (count < 1) {
        if (found == connectingCount_.end())
            return;
        connectingCount_.erase(found);
    } else {
        found->second = count;
    }
    emit connectingCountChanged();
}

QString ConnectionModel::promptLabel(const ConnectionProfile &profile)
{
    // A profile named after its host shows the name once; "Web" on host "alpha" gives "Web —
    // alpha".
    if (profile.name == profile.endpoint.host)
        return text(profile.name);
    return text(profile.name) + QStringLiteral(" — ") + text(profile.endpoint.host);
}

void ConnectionModel::setMessage(const std::optional<QString> &text)
{
    // messageChanged follows the value, messageSaid each saying: the same failure twice in a row
    // changes nothing but is announced again. The parameter hides the helper text() in this body.
    if (message_ != text) {
        message_ = text;
        emit messageChanged();
    }
    if (text)
        emit messageSaid();
}

void ConnectionModel::setFailure(const Uuid &profile, Failure failure)
{
    // The text is copied before `failure` is moved from on the next line.
    failureTexts_.insert_or_assign(profile, failure.message);
    failures_.insert_or_assign(profile, std::move(failure));
    emit failuresChanged();
}

void ConnectionModel::clearFailure(const Uuid &profile)
{
    // failureTexts_ is left alone, so that a later success can still recognise and withdraw the
    // message of the earlier failure.
    if (failures_.erase(profile) > 0)
        emit failuresChanged();
}

void ConnectionModel::withdrawFailureMessage(const Uuid &profile)
{
    const auto failed = failureTexts_.find(profile);
    if (failed == failureTexts_.end())
        return;
    // Only this profile's own words are withdrawn. If another message has replaced them since, it
    // stays, and just the stored text is dropped.
    if (message_ == failed->second)
        setMessage(std::nullopt);
    failureTexts_.erase(failed);
}

void ConnectionModel::remember(const ConnectionProfile &profile, std::shared_ptr<FileService> service)
{
    // Both holders have the service before the signal, so a listener that starts a transfer finds
    // it in either. transfers_ gets a copy first, as the next line moves the pointer away.
    transfers_->keep(profile, service);
    connected_.insert_or_assign(profile.id(), std::move(service));
    emit connectedChanged();
}

} // namespace corvane
