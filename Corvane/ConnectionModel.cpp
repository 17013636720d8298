/*
 * Opens file services and shells for connection profiles on pool threads and keeps the GUI
 * thread's record of them: live services, failures, the last message and counts of running
 * connects. A connecting call returns a future and starts a Routine, which signs in, puts
 * questions to the user and posts its changes back; the future finishes in a later post, so
 * whoever waits on it finds those changes made. SSH profiles first open tunnels through their jump
 * hosts and sign in through the coordinator, while FTP opens its session directly. The maps and
 * counters have no lock and belong to the GUI thread.
 */
#include "Corvane/ConnectionModel.h"

#include "Corvane/Background.h"
#include "Corvane/InteractionCenter.h"
#include "Corvane/RemotePaths.h"
#include "Corvane/ThreadHandOver.h"
#include "FTPAdapter/FTPSession.h"
#include "KeychainStore/KeychainCredentialStore.h"
#include "SFTPAdapter/ClosableFileService.h"
#include "SFTPAdapter/SFTPConnector.h"
#include "SFTPAdapter/SSHServices.h"
#include "TransferCore/Sessions/KeyboardInteractiveResponder.h"
#include "TransferCore/SystemLog.h"
#include "TransferCore/Tabs/StartingLocation.h"
#include "TransferCore/TransferProtocol.h"

#include <QPromise>

#include <exception>
#include <utility>

namespace corvane {

namespace {

constexpr std::string_view logCategory = "ConnectionModel";

// A chain may hold at most four jump hosts besides the target.
constexpr std::size_t longestVisitedSet = 4;

// Tries per connect or tunnel step: the question of the last one is still put and applied.
constexpr int lastAttempt = 2;

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

// Answers the keyboard-interactive rounds of a sign-in by asking the user, one question per round.
class InteractiveResponder final : public KeyboardInteractiveResponder {
public:
    // The responder travels inside a credential and keeps only a reference, so the interaction
    // center must outlive each sign-in that uses it.
    InteractiveResponder(std::string host, InteractionCenter &interactions)
        : host_(std::move(host)), interactions_(interactions)
    {}

    // Blocks the calling thread until the user has answered. Any answer other than typed
    // responses, such as a dismissed question, gives nullopt.
    std::optional<std::vector<std::string>> respond(const KeyboardInteractiveChallenge &challenge) override
    {
        const InteractionAnswer answer =
            interactions_.askAndWait(interaction::KeyboardInteractive{host_, challenge}, std::nullopt);
        if (const auto *responses = std::get_if<answer::KeyboardResponses>(&answer))
            return responses->responses;
        return std::nullopt;
    }

private:
    const std::string host_;
    InteractionCenter &interactions_;
};

// The credential a step starts with when none was given.
std::optional<Credential> firstCredential(const ConnectionProfile &profile, InteractionCenter &interactions)
{
    // For the other methods no credential is made up. The empty value matters later:
    // savedPasswordRefused() takes it to mean that no password was given to this try.
    if (profile.authMethod != AuthMethod::keyboardInteractive)
        return std::nullopt;
    return credential::KeyboardInteractive{
        std::make_shared<InteractiveResponder>(profile.endpoint.host, interactions)};
}

// The credential a connection test makes of the secret typed in the editor.
std::optional<Credential> typedCredential(const ConnectionProfile &profile, std::optional<std::string> secret)
{
    // An empty field counts as nothing typed, so the test then starts without a credential, as an
    // ordinary connect does.
    if (!secret || secret->empty())
        return std::nullopt;
    switch (profile.authMethod) {
    case AuthMethod::password:
        return credential::Password{std::move(*secret)};
    case AuthMethod::privateKey:
        // The typed secret is of use only together with a key file; without a path there is
        // nothing to build a credential from.
        if (profile.privateKeyPath)
            return credential::PrivateKey{*profile.privateKeyPath, std::move(*secret)};
        return std::nullopt;
    case AuthMethod::keyboardInteractive:
    case AuthMethod::agent:
        return std::nullopt;
    }
    // Reached only by a value outside the enumerators; without it such a value would run off the
    // end of the function.
    return std::nullopt;
}

} // namespace

// One connect on a worker thread. Field changes go to the GUI thread in order (posted); reads of GUI-thread
// state and the owner's hooks are called there and waited for.
class ConnectionModel::Routine {
public:
    Routine(ConnectionModel &model, bool remember) : model_(model), remember_(remember) {}

    // Returns the open service, or nullptr when the connect failed or the user broke it off; the
    // reason, if there is one to tell, has been posted to the model by then.
    std::shared_ptr<FileService> connect(const ConnectionProfile &profile,
                                         std::optional<Credential> credential)
    {
        const Uuid id = profile.id();
        post([id](ConnectionModel &model) {
            model.clearFailure(id);
            model.beginConnecting(id);
        });
        std::shared_ptr<FileService> service;
        try {
            service = usesSSH(profile.endpoint.transferProtocol)
                          ? connectSSH(profile, std::move(credential))
                          : openFTP(profile, typedPassword(credential));
        } catch (...) {
            // Every back-end error comes back as a value; this is the last guard of the worker.
            SystemLog::write(SystemLog::Level::critical, logCategory, "a connect ended with an exception");
        }
        // Stands after the catch, so the count raised at the start falls again on success, on
        // failure and after an exception alike.
        post([id](ConnectionModel &model) { model.endConnecting(id); });
        return service;
    }

private:
    // Where a question's answer leaves a step: retried with a credential, or ended.
    struct Continuation {
        // Empty when the step is to be tried again without a credential, as after accepting a host
        // key for a profile that uses its saved password. A step that is to end gives no
        // Continuation at all.
        std::optional<Credential> credential;
    };

    // FTP signs in with a password only, so any other kind of credential is treated as none and
    // the keychain or the user supplies the password.
    static std::optional<std::string> typedPassword(const std::optional<Credential> &credential)
    {
        if (credential)
            if (const auto *password = std::get_if<credential::Password>(&*credential))
                return password->password;
        return std::nullopt;
    }

    template <typename Change> void post(Change change)
    {
        // The lambda takes the model's pointer and not `this`: the Routine is a temporary of the
        // pool job and may be gone when the change runs. For the same reason a change must own
        // whatever it captures.
        ConnectionModel *model = &model_;
        postTo(model, [model, change = std::move(change)] { change(*model); });
    }

    // Runs `read` on the GUI thread and waits for its value.
    template <typename Read> auto onGuiThread(Read read)
    {
        // The value is made first and assigned later, so what `read` returns must be
        // default-constructible and cannot be void.
        decltype(read(model_)) value{};
        ConnectionModel *model = &model_;
        // Capturing by reference is right only because this thread waits until the call is over.
        // The GUI thread must never wait for this worker in turn, or neither would go on.
        runOnAndWait(model, [&] { value = read(*model); });
        return value;
    }

    void say(const QString &message)
    {
        post([message](ConnectionModel &model) { model.setMessage(message); });
    }

    void fail(const Uuid &target, const QString &message, TransferErrorCategory category)
    {
        post([target, message, category](ConnectionModel &model) {
            // The failure is stored before the message, so a slot on messageChanged already finds
            // it in failures().
            model.setFailure(target, Failure{category, message});
            model.setMessage(message);
        });
    }

    void discardProbe(const Endpoint &endpoint) { model_.connector_->discardProbe(endpoint); }

    // The two overloads let signIn() serve connects and shells with one body: the type of the
    // outcome's first alternative picks the overload, and with it signIn()'s return type. The
    // result is moved out, which leaves the outcome's own pointer empty.
    static std::shared_ptr<FileService> opened(outcome::Connected &connected)
    {
        return std::move(connected.service);
    }
    static std::shared_ptr<InteractiveShell> opened(outcome::ShellOpened &shell)
    {
        return std::move(shell.shell);
    }

    // Asks the coordinator through `attempt` at most three times, with the question of each try between
    // them. A back-end failure goes into message(), and into failures() when `recordFailure`. Returns what
    // the successful try opened, or none.
    template <typename Attempt>
    auto signIn(const ConnectionProfile &profile, std::optional<Credential> credential, bool recordFailure,
                Attempt attempt)
    {
        if (!credential)
            credential = firstCredential(profile, model_.interactions_);
        const QString name = text(profile.name);
        std::optional<QString> refusedSaved;
        for (int tries = 0;; ++tries) {
            auto outcome = attempt(credential);
            if (const auto *failed = std::get_if<outcome::Failed>(&outcome)) {
                const QString message = name + ": " + text(failed->error.message());
                // A refused saved password is turned into a question instead of an ending. It uses
                // up one try: if the saved password fails at tries 0 and the typed one at tries 1,
                // the second failure ends the sign-in, because a credential is set by then and
                // savedPasswordRefused() is false.
                if (!refusedSaved && savedPasswordRefused(profile, credential, failed->error)) {
                    // The saved password no longer signs in: say so, and ask for the right one.
                    refusedSaved = message;
                    say(message);
                    discardProbe(profile.endpoint);
                    // From here the loop treats the refusal as if the coordinator itself had asked
                    // for credentials. The `failed` pointer above refers to the replaced value and
                    // must not be used after this assignment.
                    outcome = outcome::NeedsInteraction{interaction::Credentials{profile.username}};
                }
            }
            // Looked up again because the block above may have replaced the outcome; only a
            // failure that was not turned into a question gets here.
            if (const auto *failed = std::get_if<outcome::Failed>(&outcome)) {
                const QString message = name + ": " + text(failed->error.message());
                if (recordFailure)
                    fail(profile.id(), message, failed->error.category());
                else
                    say(message);
                discardProbe(profile.endpoint);
                return decltype(opened(std::get<0>(outcome))){};
            }
            // Failures have returned by now, so an outcome that is no question holds the first
            // alternative. Both outcome types must keep their success type in that place, or
            // std::get<0> would throw.
            if (!std::holds_alternative<outcome::NeedsInteraction>(outcome)) {
                if (refusedSaved)
                    post([said = *refusedSaved](ConnectionModel &model) {
                        // The refusal is taken back once the typed password works, but only while
                        // it is still the message shown; a newer message from another connect
                        // stays.
                        if (model.message() == said)
                            model.setMessage(std::nullopt);
                    });
                return opened(std::get<0>(outcome));
            }
            const auto &request = std::get<outcome::NeedsInteraction>(outcome).request;
            auto next = handleInteraction(request, promptLabel(profile), profile.endpoint, credential,
                                          profile, remember_);
            // On the third try (tries == 2) the answer has already been handled, so a password the
            // user chose to save or a host key accepted for good is kept for the next connect,
            // although this one ends. Without an answer to go on with, the sign-in ends silently:
            // the user broke it off.
            if (!next || tries == lastAttempt) {
                if (next)
                    say(ConnectionModel::tr("%1: could not sign in.").arg(name));
                discardProbe(profile.endpoint);
                return decltype(opened(std::get<0>(outcome))){};
            }
            credential = std::move(next->credential);
        }
    }

    // Whether `error` is the server refusing the password the keychain holds for a password profile (no
    // credential was given, so the saved one was used).
    static bool savedPasswordRefused(const ConnectionProfile &profile,
                                     const std::optional<Credential> &credential, const TransferError &error)
    {
        // The protocol code sets the server's own refusal apart from an authentication error that
        // carries no reply, for which asking for another password is not the remedy chosen here.
        return profile.authMethod == AuthMethod::password && !credential &&
               error.category() == TransferErrorCategory::authentication && error.protocolCode().has_value();
    }

    std::shared_ptr<FileService> connectSSH(const ConnectionProfile &profile,
                                            std::optional<Credential> credential)
    {
        // The set starts with the profile itself, so a chain that leads back to the target is
        // caught like any other loop.
        if (!openJumpHosts(profile, {profile.id()}, profile))
            return nullptr;
        std::shared_ptr<FileService> service =
            signIn(profile, std::move(credential), true, [&](const std::optional<Credential> &current) {
                return model_.coordinator_->connect(profile, current);
            });
        // Posted before the caller's last post, so the service is in connected_ when the future
        // finishes.
        if (service && remember_)
            post([id = profile.id(), service](ConnectionModel &model) { model.remember(id, service); });
        return service;
    }

public:
    // A shell of its own on the profile's server, signed in as a connect is; counted while it opens.
    std::shared_ptr<InteractiveShell> openShell(const ConnectionProfile &profile, int columns, int rows)
    {
        const Uuid id = profile.id();
        post([id](ConnectionModel &model) { model.beginConnecting(id); });
        std::shared_ptr<InteractiveShell> shell;
        try {
            // No credential is passed in and no failure recorded for the shell's own sign-in,
            // which only leaves a message. A tunnel that fails on the way is still recorded under
            // the profile.
            if (openJumpHosts(profile, {id}, profile))
                shell = signIn(profile, std::nullopt, false, [&](const std::optional<Credential> &current) {
                    return model_.coordinator_->openShell(profile, columns, rows, current);
                });
        } catch (...) {
            SystemLog::write(SystemLog::Level::critical, logCategory,
                             "a shell opening ended with an exception");
        }
        post([id](ConnectionModel &model) { model.endConnecting(id); });
        return shell;
    }

private:
    // Opens the tunnels from the far end of the chain inwards. If A is reached through B and B
    // through C, the recursion first opens the tunnel on C towards B, and only then the one on B
    // towards A. `target` stays A throughout, so that a failure anywhere is filed under the
    // profile being connected.
    bool openJumpHosts(const ConnectionProfile &profile, std::set<Uuid> visited,
                       const ConnectionProfile &target)
    {
        if (!profile.jumpProfileID)
            return true;
        const QString name = text(profile.name);
        // The set holds the target and the jump hosts passed so far. With four jump hosts, the
        // fourth is looked up while the set has 4 entries, and 4 > 4 is false; a fifth would find
        // 5 entries and is refused. The limit also ends the recursion for a long chain without a
        // loop.
        if (visited.contains(*profile.jumpProfileID) || visited.size() > longestVisitedSet) {
            say(ConnectionModel::tr(
                    "%1: the jump hosts lead back to themselves, or through too many servers.")
                    .arg(name));
            return false;
        }
        // Looked up on the GUI thread because the lookup can be replaced there and reads the
        // owner's data. With no lookup set, the result is the same as for a deleted profile.
        const std::optional<ConnectionProfile> jump = onGuiThread(
            [id = *profile.jumpProfileID](ConnectionModel &model) -> std::optional<ConnectionProfile> {
                if (!model.profileLookup_)
                    return std::nullopt;
                return model.profileLookup_(id);
            });
        if (!jump) {
            say(ConnectionModel::tr("%1: its jump host is no longer saved.").arg(name));
            return false;
        }
        visited.insert(jump->id());
        if (!openJumpHosts(*jump, visited, target))
            return false;

        const QString jumpName = text(jump->name);
        std::optional<Credential> credential = firstCredential(*jump, model_.interactions_);
        for (int attempt = 0;; ++attempt) {
            // The same three tries as in signIn(), but a failure ends the step at once: a refused
            // saved password of a jump host is not asked for again here.
            TunnelOutcome outcome = model_.coordinator_->openTunnel(*jump, profile.endpoint, credential);
            if (std::holds_alternative<outcome::TunnelReady>(outcome))
                return true;
            if (const auto *failed = std::get_if<outcome::Failed>(&outcome)) {
                fail(target.id(), name + " through " + jumpName + ": " + text(failed->error.message()),
                     failed->error.category());
                discardProbe(jump->endpoint);
                return false;
            }
            const auto &request = std::get<outcome::NeedsInteraction>(outcome).request;
            // The label, endpoint and owner are the jump host's, so the user sees which server
            // asks and a saved password goes to its profile. Saving is allowed even during a
            // connection test, for the jump host comes from the profile lookup and not from the
            // editor.
            auto next =
                handleInteraction(request, promptLabel(*jump), jump->endpoint, credential, *jump, true);
            if (!next || attempt == lastAttempt) {
                if (next)
                    say(ConnectionModel::tr("%1: could not sign in to %2.").arg(name, jumpName));
                discardProbe(jump->endpoint);
                return false;
            }
            credential = std::move(next->credential);
        }
    }

    // Puts one question to the user, waits, and applies the answer. A Continuation means that the
    // step is worth another try; nullopt ends it. The kind of request decides which answers count,
    // and an answer that does not fit is taken as a refusal.
    std::optional<Continuation> handleInteraction(const InteractionRequest &request, const QString &label,
                                                  const Endpoint &endpoint,
                                                  const std::optional<Credential> &credential,
                                                  const ConnectionProfile &owner, bool mayPersist)
    {
        const InteractionAnswer answer = model_.interactions_.askAndWait(request, label);
        if (const auto *hostKey = std::get_if<interaction::ConfirmHostKey>(&request)) {
            const HostIdentity identity{hostKey->fingerprint, hostKey->algorithm};
            if (std::holds_alternative<answer::AcceptHostKeyOnce>(answer)) {
                // The credential goes back unchanged, since only the host key was in question; the
                // next try starts from the same one.
                model_.coordinator_->acceptForSession(identity, endpoint);
                return Continuation{credential};
            }
            if (std::holds_alternative<answer::AcceptHostKeyPermanently>(answer)) {
                try {
                    model_.trustStore_->saveTrustRecord(
                        TrustRecord{endpoint, identity.keyType, identity.fingerprint, currentDate()});
                } catch (const std::exception &error) {
                    // A record that cannot be stored is logged and the step goes on. Should the
                    // host key be asked about again, that question uses up another try.
                    SystemLog::write(SystemLog::Level::error, logCategory,
                                     std::string("storing an accepted host key failed: ") + error.what());
                }
                return Continuation{credential};
            }
            return std::nullopt;
        }
        if (std::holds_alternative<interaction::Credentials>(request)) {
            const auto *typed = std::get_if<answer::Credentials>(&answer);
            if (!typed)
                return std::nullopt;
            if (typed->save && mayPersist)
                saveTypedPassword(typed->password, owner);
            // From now on a credential is given, so the saved password no longer counts as the one
            // in use.
            return Continuation{credential::Password{typed->password}};
        }
        // Even a yes ends the step: it only brings the message that sends the user to the server's
        // settings.
        if (std::holds_alternative<interaction::ConfirmUnencrypted>(request) &&
            std::holds_alternative<answer::AcceptUnencrypted>(answer))
            say(ConnectionModel::tr(
                "Mark this server as acknowledged in its settings before connecting without encryption."));
        return std::nullopt;
    }

    void saveTypedPassword(const std::string &password, const ConnectionProfile &profile)
    {
        // A profile that has a reference keeps it, so the new password replaces the old one under
        // the same name. Otherwise the name is built from the profile's id, which keeps two
        // profiles with equal names apart.
        const CredentialRef ref =
            profile.credentialRef.value_or(CredentialRef{"profile-" + profile.id().toString()});
        try {
            model_.credentials_->saveSecret(password, ref);
        } catch (const std::exception &error) {
            // The error names the keychain's trouble, never the secret.
            SystemLog::write(SystemLog::Level::error, logCategory,
                             std::string("saving a typed password failed: ") + error.what());
            // Leaving here keeps the owner from being told of a reference with no secret behind
            // it.
            return;
        }
        if (profile.credentialRef)
            return;
        // Waits for the owner's callback, so the new reference has been handed over before the
        // sign-in goes on. This worker's copy of the profile does not change.
        onGuiThread([id = profile.id(), ref](ConnectionModel &model) {
            if (model.onCredentialSaved_)
                model.onCredentialSaved_(id, ref);
            // Nobody reads this value; onGuiThread() needs one to carry back.
            return true;
        });
    }

    // Takes the password from the first source that has one: the credential given, the keychain,
    // then the user. Unlike signIn() it makes a single try, so a password the server refuses
    // becomes a failure and is not asked for again.
    std::shared_ptr<FileService> openFTP(const ConnectionProfile &profile,
                                         std::optional<std::string> password)
    {
        const QString name = text(profile.name);
        // Checked before any password is read or asked for, so nothing is sent in the clear to a
        // server the user has not acknowledged. FTP with encryption passes this check.
        if (profile.endpoint.transferProtocol == TransferProtocol::ftp && !profile.acknowledgedUnencrypted) {
            say(ConnectionModel::tr(
                    "%1: confirm in this server's settings that you mean to use an unencrypted connection.")
                    .arg(name));
            return nullptr;
        }
        if (!password && profile.credentialRef) {
            try {
                password = model_.credentials_->readSecret(*profile.credentialRef);
            } catch (const std::exception &) {
                // Nothing saved, or the keychain cannot be read: the user is asked instead.
            }
        }
        if (!password) {
            const InteractionAnswer answer = model_.interactions_.askAndWait(
                interaction::Credentials{profile.username}, promptLabel(profile));
            const auto *typed = std::get_if<answer::Credentials>(&answer);
            if (!typed)
                return nullptr;
            if (typed->save && remember_)
                saveTypedPassword(typed->password, profile);
            password = typed->password;
        }

        auto session = FTPSession::create(profile.endpoint,
                                          FTPCredentials{profile.username, *password, profile.caBundlePath});
        const std::optional<std::string> remembered =
            model_.defaults_ ? RemotePaths::lastRemotePath(*model_.defaults_, profile.id()) : std::nullopt;
        try {
            // The home directory is asked of the server only if the resolver calls the function
            // given to it. The empty stop tokens mean that neither this nor the listing below can
            // be cancelled.
            const std::string start =
                StartingLocation::resolve(profile, remembered, [&] { return session->homeDirectory({}); });
            // The listing itself is thrown away. It makes the server answer, so that a bad
            // password or folder shows up here and not after the service has been handed out.
            session->listDirectory(start, {});
        } catch (const TransferError &error) {
            fail(profile.id(), name + ": " + text(error.message()), error.category());
            return nullptr;
        } catch (const std::exception &error) {
            // Such an exception has no category, so it leaves only a message and no entry in
            // failures().
            say(name + ": " + text(error.what()));
            return nullptr;
        }
        if (remember_)
            post([id = profile.id(), session](ConnectionModel &model) { model.remember(id, session); });
        return session;
    }

    ConnectionModel &model_;
    // False for a connection test: the service is not put into connected_, and a password typed
    // for the tested profile is not stored.
    const bool remember_;
};

// Members are initialised in the order the class declares them, so connector_, trustStore_ and
// credentials_ must be declared before coordinator_, which is built from them. The coordinator
// shares the connector, so discarding a probe here acts on the one it uses. The model does not own
// `interactions` and `defaults`, which must outlive it; `defaults` may be null, and without
// `credentials` the keychain is used.
ConnectionModel::ConnectionModel(std::shared_ptr<TrustStore> trustStore, InteractionCenter &interactions,
                                 UserDefaults *defaults, std::shared_ptr<CredentialStore> credentials,
                                 QObject *parent)
    : QObject(parent), connector_(std::make_shared<SFTPConnector>(std::make_shared<SSHServices>())),
      trustStore_(std::move(trustStore)),
      credentials_(credentials ? std::move(credentials)
                               : std::make_shared<KeychainCredentialStore>(credentialService)),
      interactions_(interactions), defaults_(defaults),
      coordinator_(std::make_shared<SessionCoordinator>(connector_, trustStore_, credentials_))
{}

// Pool jobs hold a plain `this` and read members from their own thread, so the model must outlive
// every running routine; idle() tells when the count has reached zero.
ConnectionModel::~ConnectionModel() = default;

void ConnectionModel::setProfileLookup(ProfileLookup lookup)
{
    profileLookup_ = std::move(lookup);
    emit profileLookupChanged();
}

void ConnectionModel::setOnCredentialSaved(CredentialSaved callback)
{
    onCredentialSaved_ = std::move(callback);
    emit onCredentialSavedChanged();
}

ConnectionModel::ServiceFuture ConnectionModel::connect(const ConnectionProfile &profile,
                                                        std::optional<Credential> credential, bool remember)
{
    auto promise = std::make_shared<QPromise<std::shared_ptr<FileService>>>();
    promise->start();
    ServiceFuture future = promise->future();
    const Uuid id = profile.id();
    const std::uint64_t serial = nextSerial_++;
    // Only a plain connect may be joined by service(). One with a credential of its own or one
    // made for a test stays out of the map, and its serial matches nothing when it ends.
    if (remember && !credential) {
        inFlight_.insert_or_assign(id, future);
        inFlightSerial_.insert_or_assign(id, serial);
        emit inFlightChanged();
    }
    ++routines_;
    startInPool([this, profile, credential = std::move(credential), remember, promise, id, serial]() mutable {
        std::shared_ptr<FileService> service =
            Routine(*this, remember).connect(profile, std::move(credential));
        // Comes after every change the Routine posted, so connected_, failures_ and message_ are
        // up to date when the future finishes.
        postTo(this, [this, promise, service, id, serial] {
            endRoutine();
            // Guards a newer connect of the same profile. If serial 7 is still running when serial
            // 8 replaces its entry, the end of 7 finds 8 and leaves the entry; the end of 8
            // removes it. It goes before the promise finishes, so a continuation that calls
            // service() does not join a finished connect.
            if (auto found = inFlightSerial_.find(id);
                found != inFlightSerial_.end() && found->second == serial) {
                inFlightSerial_.erase(found);
                inFlight_.erase(id);
                emit inFlightChanged();
            }
            promise->addResult(service);
            promise->finish();
        });
    });
    return future;
}

ConnectionModel::ServiceFuture ConnectionModel::service(const ConnectionProfile &profile,
                                                        std::optional<Credential> credential)
{
    if (!credential)
        if (const auto joined = inFlight_.find(profile.id()); joined != inFlight_.end())
            return joined->second;
    return connect(profile, std::move(credential), true);
}

// Differs from service() in two ways: a remembered service is handed back as it is, without asking
// the server, and a failed connect finishes the future with an exception instead of a null
// pointer. A caller that finds the remembered one dead has to call invalidate() first.
ConnectionModel::ServiceFuture ConnectionModel::liveService(const ConnectionProfile &profile)
{
    auto promise = std::make_shared<QPromise<std::shared_ptr<FileService>>>();
    promise->start();
    ServiceFuture future = promise->future();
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
            // Each connect clears the profile's old failure when it starts. If there is none now,
            // the connect ended without recording one, for instance because the user dismissed a
            // question, and the general error is used.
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

ConnectionModel::ShellFuture ConnectionModel::openShell(const ConnectionProfile &profile, int columns,
                                                        int rows)
{
    auto promise = std::make_shared<QPromise<std::shared_ptr<InteractiveShell>>>();
    promise->start();
    ShellFuture future = promise->future();
    if (!usesSSH(profile.endpoint.transferProtocol)) {
        setMessage(tr("%1: this kind of server has no terminal.").arg(text(profile.name)));
        promise->addResult(std::shared_ptr<InteractiveShell>());
        promise->finish();
        return future;
    }
    ++routines_;
    startInPool([this, profile, columns, rows, promise] {
        std::shared_ptr<InteractiveShell> shell = Routine(*this, true).openShell(profile, columns, rows);
        postTo(this, [this, promise, shell = std::move(shell)] {
            endRoutine();
            promise->addResult(shell);
            promise->finish();
        });
    });
    return future;
}

QFuture<QString> ConnectionModel::testConnection(const ConnectionProfile &profile,
                                                 std::optional<std::string> secret)
{
    // Cleared first, so that a message found after a failed test is not left over from before it.
    setMessage(std::nullopt);
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    const auto finish = [promise](const QString &line) {
        promise->addResult(line);
        promise->finish();
    };
    connect(profile, typedCredential(profile, std::move(secret)), false)
        .then(this, [this, profile, finish](std::shared_ptr<FileService> service) {
            if (!service) {
                finish(message_.value_or(tr("Could not connect.")));
                return;
            }
            // The future finishes with a line for people in either case. The service is held by
            // both functions, so it lives until the result is in and endTest() closes it.
            runInBackground(
                this,
                [defaults = defaults_, profile, service](std::stop_token stop) {
                    const std::string folder =
                        defaults ? RemotePaths::startingRemoteLocation(*defaults, profile, *service, stop)
                                 : StartingLocation::resolve(profile, std::nullopt,
                                                             [&] { return service->homeDirectory(stop); });
                    const std::size_t count = service->listDirectory(folder, stop).size();
                    return tr("Connected. %1 lists %2 item(s).").arg(text(folder), QString::number(count));
                },
                [this, profile, service, finish](Outcome<QString> outcome) {
                    // A listing that fails for another reason than the back-end's arrives here carrying its
                    // description as the message.
                    finish(outcome.succeeded() ? outcome.value() : text(outcome.error().message()));
                    endTest(profile, service);
                });
        });
    return future;
}

void ConnectionModel::endRoutine()
{
    if (--routines_ == 0)
        emit idle();
}

void ConnectionModel::endTest(const ConnectionProfile &profile, std::shared_ptr<FileService> service)
{
    // Closing is done on a pool thread so that the GUI thread does not wait for the server. The
    // endpoint is copied because the profile may be gone by then.
    startInPool([connector = connector_, endpoint = profile.endpoint, service = std::move(service)] {
        if (const auto closable = std::dynamic_pointer_cast<ClosableFileService>(service))
            closable->close();
        connector->discardProbe(endpoint);
    });
}

void ConnectionModel::disconnect(const Uuid &profile)
{
    const auto live = connected_.find(profile);
    if (live == connected_.end())
        return;
    // Taken out of the map before the signal, so listeners no longer find the service; the local
    // pointer keeps it alive for closing.
    std::shared_ptr<FileService> service = std::move(live->second);
    connected_.erase(live);
    emit connectedChanged();
    closeInBackground(std::move(service));
}

void ConnectionModel::invalidate(const ConnectionProfile &profile,
                                 const std::shared_ptr<FileService> &service)
{
    const auto live = connected_.find(profile.id());
    // Only the very service that failed is dropped. If the profile has been connected again
    // meanwhile, a late report about the old service must not end the new one.
    if (live == connected_.end() || !isSameInstance(live->second, service))
        return;
    // The probe goes first and at once (it does not block): done later, it could take the probe of a
    // connect made again right after this.
    connector_->discardProbe(profile.endpoint);
    connected_.erase(live);
    emit connectedChanged();
    closeInBackground(service);
}

void ConnectionModel::closeInBackground(std::shared_ptr<FileService> service)
{
    // Settles that the service can be closed, which makes the static cast in the job valid. Any
    // other service simply goes with its last reference.
    if (!std::dynamic_pointer_cast<ClosableFileService>(service))
        return;
    startInPool(
        [service = std::move(service)] { std::static_pointer_cast<ClosableFileService>(service)->close(); });
}

void ConnectionModel::beginConnecting(const Uuid &profile)
{
    ++connectingCount_[profile];
    emit connectingCountChanged();
}

void ConnectionModel::endConnecting(const Uuid &profile)
{
    const auto found = connectingCount_.find(profile);
    // The map holds positive counts only. With 2 connects running, the end of one stores 1; the
    // end of the last gives 0 and removes the entry. An end without a beginning is taken as 1 - 1
    // = 0 and returns without a signal.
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
    // Avoids naming the server twice: "nas" on host "nas" stays "nas", while "Backup" on "nas"
    // becomes "Backup — nas".
    if (profile.name == profile.endpoint.host)
        return text(profile.name);
    return text(profile.name) + QStringLiteral(" — ") + text(profile.endpoint.host);
}

void ConnectionModel::setMessage(const std::optional<QString> &text)
{
    // An unchanged message sends no signal, so the same failure twice in a row is announced once.
    if (message_ == text)
        return;
    message_ = text;
    emit messageChanged();
}

void ConnectionModel::setFailure(const Uuid &profile, Failure failure)
{
    failures_.insert_or_assign(profile, std::move(failure));
    emit failuresChanged();
}

void ConnectionModel::clearFailure(const Uuid &profile)
{
    if (failures_.erase(profile) > 0)
        emit failuresChanged();
}

void ConnectionModel::remember(const Uuid &profile, std::shared_ptr<FileService> service)
{
    // A second connect of a profile replaces the earlier service. Whoever still holds the earlier
    // one keeps it alive, but invalidate() no longer acts on it.
    connected_.insert_or_assign(profile, std::move(service));
    emit connectedChanged();
}

} // namespace corvane
