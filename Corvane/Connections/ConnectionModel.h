#pragma once

// The one owner of live server connections. For every saved server it holds at most one live file service,
// made on demand and shared by the panes, the transfer queue and the synchronisation; a second caller without
// a credential joins a connect already under way for the same profile. It counts the connects under way per
// profile, keeps the last failure of a connect per profile and holds one message line for the user; a message
// that tells a failed connect is withdrawn once a connect to that server succeeds.
//
// Threads: the model lives on the GUI thread and its fields are read and written there only; each observed
// field has its own change signal. A connect (with its jump-host tunnels, its questions and, for FTP, its
// sign-in and first listing) is a sign-in the model holds as state: each blocking step (the coordinator, the
// stores, the FTP session) runs on a worker through runInBackground and comes back as a value, and each
// question is put to the InteractionCenter and answered there; the sign-in goes on from the answer. No
// thread ever waits for a person or for the GUI thread. Public operations return futures that end on the GUI
// thread once the fields are up to date. The live services are also written to transferConnections(), which
// the transfer queue's workers read without asking the GUI thread.
//
// Lifetime: made once at start-up and kept for the whole run. cancelAll() (at quit) ends every sign-in at
// once; work still on a worker is stopped (a connect blocked on a silent server has its socket shut) and
// ends there unobserved, holding nothing of the model.

#include "Corvane/Threads/Background.h"
#include "TransferCore/CredentialRef.h"
#include "TransferCore/FileService.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Sessions/Credential.h"
#include "TransferCore/Sessions/InteractiveShell.h"
#include "TransferCore/Sessions/SessionCoordinator.h"
#include "TransferCore/Stores/CredentialStore.h"
#include "TransferCore/Stores/TrustStore.h"
#include "TransferCore/TransferError.h"
#include "TransferCore/Uuid.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

class InteractionCenter;
class SFTPConnector;
class TransferConnections;
class UserDefaults;

class ConnectionModel final : public QObject {
    Q_OBJECT

public:
    // The failure of the last connect of a profile that a back-end ended.
    struct Failure {
        TransferErrorCategory category;
        QString message;
        friend bool operator==(const Failure &, const Failure &) = default;
    };

    // The saved form of a profile now, or none when it is no longer saved. Called on the GUI thread.
    using ProfileLookup = std::function<std::optional<ConnectionProfile>(const Uuid &)>;
    // Told on the GUI thread that a typed password was saved under a reference the profile did not have.
    using CredentialSaved = std::function<void(const Uuid &profile, const CredentialRef &ref)>;

    using ServiceFuture = QFuture<std::shared_ptr<FileService>>;
    using ShellFuture = QFuture<std::shared_ptr<InteractiveShell>>;

    // The keychain service under which typed passwords are saved.
    static constexpr const char *credentialService = "app.corvane.credentials";

    // `defaults` holds the folder last shown per server (the FTP sign-in lists it); none lists the profile's
    // folder or the home folder. `credentials` defaults to the keychain under `credentialService`.
    ConnectionModel(std::shared_ptr<TrustStore> trustStore, InteractionCenter &interactions,
                    UserDefaults *defaults = nullptr, std::shared_ptr<CredentialStore> credentials = nullptr,
                    QObject *parent = nullptr);
    ~ConnectionModel() override;

    const std::map<Uuid, std::int64_t> &connectingCount() const { return connectingCount_; }
    const std::map<Uuid, std::shared_ptr<FileService>> &connected() const { return connected_; }
    const std::optional<QString> &message() const { return message_; }
    const std::map<Uuid, Failure> &failures() const { return failures_; }
    const std::map<Uuid, ServiceFuture> &inFlight() const { return inFlight_; }

    void setProfileLookup(ProfileLookup lookup);
    const ProfileLookup &profileLookup() const { return profileLookup_; }
    void setOnCredentialSaved(CredentialSaved callback);

    // The service a pane opens: joins a credential-less connect under way for the profile, else connects
    // anew (the new service replaces the profile's entry in connected()). Ends with none when the connect
    // does not succeed; message() and failures() then say why. Never fails.
    ServiceFuture service(const ConnectionProfile &profile,
                          std::optional<Credential> credential = std::nullopt);

    // The profile's live service when there is one whose connection has not ended (one that has is
    // invalidated first), else service(profile). Fails with a TransferError when
    // no service comes: the profile's failure, else (authentication) "could not reconnect to <name>".
    ServiceFuture liveService(const ConnectionProfile &profile);

    // One connect; `remember` keeps the service in connected() and allows saving a typed password. Never
    // fails.
    ServiceFuture connect(const ConnectionProfile &profile, std::optional<Credential> credential,
                          bool remember);

    // A terminal of `columns` by `rows` cells on the profile's server, on a connection of its own (jump hosts
    // first, questions as for a connect); counted in connectingCount() while it opens. The shell belongs to
    // the caller: the model keeps no reference to it. Ends with none when no shell comes of it; message()
    // then says why, unless the user declined a question. Never fails.
    ShellFuture openShell(const ConnectionProfile &profile, int columns, int rows);

    // Tries the profile as edited, with the secret typed in the editor (empty: none), without keeping the
    // service or a password typed for the server itself, lists the folder a pane would open and returns one
    // line for the user. Clears message() first. The test's connection is closed off the GUI thread after
    // the line comes back. Cancelling the returned future stops the test at once: its connect ends as a
    // cancelled sign-in does (no message, no failure, no count left in connectingCount()) and its listing is
    // stopped. Never fails.
    QFuture<QString> testConnection(const ConnectionProfile &profile, std::optional<std::string> secret);

    // Puts `text` into message() (a failure that happened outside a connect, such as a fetch of a dragged
    // server file); nothing changes when it is the text already there.
    void report(const QString &text) { setMessage(text); }

    // One more connection to the profile's server (TransferConnections::another, run on a worker and counted
    // in hasRoutines()): never kept in connected() nor counted in connectingCount(), and nothing is asked;
    // message() and failures() stay as they are.
    ServiceFuture anotherConnection(const ConnectionProfile &profile);

    // The live services as a transfer queue's workers read them, and their further connections.
    const std::shared_ptr<TransferConnections> &transferConnections() const { return transfers_; }

    // Drops the profile's live service and closes it when it can be closed, and ends the profile's connects
    // under way at once, as cancelled. Never fails.
    void disconnect(const Uuid &profile);
    // Drops `service` when it is the profile's live one: closes it and discards the probe of the endpoint.
    void invalidate(const ConnectionProfile &profile, const std::shared_ptr<FileService> &service);

    // Whether a connect, a shell opening or a further connection is under way.
    bool hasRoutines() const { return !signIns_.empty() || !further_.empty(); }

    // At quit: ends every sign-in and further connection under way at once, with nothing (a further
    // connection fails as cancelled), withdrawing their questions. Their futures end before it returns.
    void cancelAll();

    // The text a profile's questions are asked about: its name, and " — " and the host when they differ.
    static QString promptLabel(const ConnectionProfile &profile);

signals:
    void connectingCountChanged();
    void connectedChanged();
    void messageChanged();
    // A text was put into message(), also when it is the one already there: each failed attempt says so.
    void messageSaid();
    void failuresChanged();

private:
    class SignIn;
    using ServicePromise = std::shared_ptr<QPromise<std::shared_ptr<FileService>>>;
    // A connect as begun: its future and its sign-in (gone once it has ended).
    struct Connecting {
        ServiceFuture future;
        std::weak_ptr<SignIn> signIn;
    };
    // A further connection under way: its promise and the work on a worker.
    struct Further {
        ServicePromise promise;
        BackgroundTask work;
    };

    Connecting beginConnect(const ConnectionProfile &profile, std::optional<Credential> credential,
                            bool remember);

    void beginConnecting(const Uuid &profile);
    void endConnecting(const Uuid &profile);
    void setMessage(const std::optional<QString> &text);
    // Holds `signIn` until it ends, and starts it.
    void startSignIn(std::shared_ptr<SignIn> signIn);
    // Lets go of a sign-in that has ended.
    void forget(const SignIn &signIn);
    // Closes the test's service, then discards the probe of the profile's endpoint, off the GUI thread.
    void endTest(const ConnectionProfile &profile, std::shared_ptr<FileService> service);
    void setFailure(const Uuid &profile, Failure failure);
    void clearFailure(const Uuid &profile);
    // The profile's server answered: a message still telling its last failure is out of date.
    void withdrawFailureMessage(const Uuid &profile);
    void remember(const ConnectionProfile &profile, std::shared_ptr<FileService> service);
    // Closes `service` off the GUI thread when it can be closed.
    void closeInBackground(std::shared_ptr<FileService> service);

    std::map<Uuid, std::int64_t> connectingCount_;
    std::map<Uuid, std::shared_ptr<FileService>> connected_;
    std::optional<QString> message_;
    std::map<Uuid, Failure> failures_;
    // The text of each profile's last failed connect, kept past the next attempt's start: the message that
    // says it is withdrawn once a connect to that profile succeeds.
    std::map<Uuid, QString> failureTexts_;
    std::map<Uuid, ServiceFuture> inFlight_;
    std::map<Uuid, std::uint64_t> inFlightSerial_;
    // The callers that joined a connect under way, by its serial: each has a future of its own, as a future
    // carries one continuation.
    std::map<std::uint64_t, std::vector<ServicePromise>> joiners_;
    std::uint64_t nextSerial_ = 0;
    std::vector<std::shared_ptr<SignIn>> signIns_; // under way
    std::vector<Further> further_;                 // further connections under way
    ProfileLookup profileLookup_;
    CredentialSaved onCredentialSaved_;

    std::shared_ptr<SFTPConnector> connector_;
    std::shared_ptr<TrustStore> trustStore_;
    std::shared_ptr<CredentialStore> credentials_;
    InteractionCenter &interactions_;
    UserDefaults *defaults_;
    std::shared_ptr<SessionCoordinator> coordinator_;
    std::shared_ptr<TransferConnections> transfers_;
};

} // namespace corvane
