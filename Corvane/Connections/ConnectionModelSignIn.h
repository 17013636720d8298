#pragma once

// One sign-in of the connection model (a connect, a shell opening or a connection test) from its first step
// to its result, as state on the GUI thread. Every blocking step (the coordinator, the keychain, the trust
// store, the FTP sign-in) runs through runInBackground and comes back as a value; every question is put to
// the InteractionCenter, and the sign-in goes on when the answer comes. Between steps nothing runs and no
// thread waits: the sign-in is only its state, kept by the model, which ends it when it quits.
//
// The steps of an SSH sign-in are the jump hosts, outermost first, each opening a tunnel to the next, and
// then the server itself. Each step asks the coordinator; its questions are put to the user one at a time,
// at most three per step, the answer applied and the step tried again. A step tried again on a new connection
// (its sign-in was refused or ended by a keyboard-interactive round) goes back to the first jump host, since
// a tunnel carries one connection; the steps before it sign in again with what they learnt, asking nothing.
// A saved password the server refuses, and a passphrase that does not unlock its key (saved or typed, up to
// three), are said in the message and asked for again.
// An FTP or FTPS server is one step on the same road: the coordinator finds the password (given, saved, or
// a question) and signs in, and the sign-in then lists the starting folder.

#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Connections/ConnectionModelResponder.h"
#include "Corvane/Threads/Background.h"
#include "TransferCore/InteractionAnswer.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <variant>
#include <vector>

namespace corvane {

class ConnectionModel::SignIn final : public std::enable_shared_from_this<SignIn> {
public:
    // What a sign-in opened: a file service or a shell; neither when it did not succeed.
    struct Opened {
        std::shared_ptr<FileService> service;
        std::shared_ptr<InteractiveShell> shell;
    };
    // Told once, on the GUI thread, how the sign-in ended.
    using Finished = std::function<void(Opened)>;

    // What the last step asks the coordinator for, on a worker: a file service or a shell. The token is the
    // step's: cancel() stops it, which ends the connector's blocking step at once.
    using StepOutcome = std::variant<Opened, outcome::NeedsInteraction, outcome::Failed>;
    using Attempt = std::function<StepOutcome(SessionCoordinator &, const ConnectionProfile &,
                                              const std::optional<Credential> &, std::stop_token)>;

    // Whether a failure of the server itself goes into failures() as well as message().
    enum class Failures { recorded, saidOnly };
    // Whether a password typed for the server itself may be saved when the user asks (one typed for a jump
    // host always may).
    enum class TypedPassword { maySave, neverSaved };

    struct Settings {
        ConnectionProfile target;
        std::optional<Credential> credential; // none: the saved one, or asked
        Attempt attempt;                      // for SSH servers
        Failures failures;
        TypedPassword typedPassword;
    };

    // A coordinator's outcome as a step's.
    template <typename CoordinatorOutcome> static StepOutcome stepOutcome(CoordinatorOutcome outcome)
    {
        return std::visit(
            [](auto &&value) -> StepOutcome {
                using Value = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, outcome::Connected>)
                    return Opened{std::move(value.service), nullptr};
                else if constexpr (std::is_same_v<Value, outcome::ShellOpened>)
                    return Opened{nullptr, std::move(value.shell)};
                else if constexpr (std::is_same_v<Value, outcome::TunnelReady>)
                    return Opened{};
                else
                    return std::move(value);
            },
            std::move(outcome));
    }

    SignIn(ConnectionModel &model, Settings settings, Finished finished);

    // Takes the first step. GUI thread.
    void start();
    // Ends the sign-in at once with nothing: withdraws its question and stops the work under way (a connect
    // blocked on a server has its socket shut), whose outcome is then dropped. GUI thread.
    void cancel();

    // The saved server the sign-in is for.
    const Uuid &target() const { return settings_.target.id(); }

private:
    struct Step {
        ConnectionProfile profile;
        std::optional<Credential> credential;
        std::shared_ptr<ConnectionModelResponder> responder; // keyboard-interactive profiles only
        int questions = 0;
        int rounds = 0;
        int passphrases = 0; // typed for a locked key
    };
    // Whether a step tried again signs in on the connection already made or on a new one.
    enum class Connection { kept, fresh };

    bool planSteps();
    bool isJump(std::size_t index) const { return index + 1 < steps_.size(); }

    void run(std::size_t index, std::optional<Endpoint> discardFirst);
    void take(std::size_t index, StepOutcome outcome);
    void ask(std::size_t index, InteractionRequest request, Connection connection);
    void askRound(std::size_t index, KeyboardInteractiveChallenge challenge, outcome::Failed failed);
    void answered(std::size_t index, const InteractionRequest &request, const InteractionAnswer &answer,
                  Connection connection);
    // Signs in with a typed password or passphrase, saved first when the user asked and it may be.
    void answeredSecret(std::size_t index, const answer::Credentials &typed, Credential credential,
                        Connection connection);
    void signInWithTyped(std::size_t index, Credential credential, Connection connection);
    void tryAgain(std::size_t index, std::optional<Credential> credential, Connection connection);
    void resume(std::size_t index, Connection connection);
    void failStep(std::size_t index, const TransferError &error);
    void giveUp(std::size_t index);
    void couldNotSignIn(std::size_t index);

    // An FTP server's last step: lists the starting folder (the one last shown, else the profile's, else
    // home) on `service`, and ends with it, else fails the step with the listing's failure.
    void firstListing(std::shared_ptr<FileService> service);

    // Saves a typed password (or a key's passphrase) for `owner` in the keychain on a worker, tells the
    // model's owner of a new reference, then calls `then`, whether the saving succeeded or not.
    void savePassword(std::string password, const ConnectionProfile &owner, std::function<void()> then);
    // Runs `work` on a worker and `deliver` with its outcome here while this sign-in lasts.
    template <typename Work, typename Deliver> void inBackground(Work work, Deliver deliver);
    // Puts `request` to the user and calls `deliver` with the answer here while this sign-in lasts.
    template <typename Deliver>
    void question(InteractionRequest request, std::optional<QString> server, Deliver deliver);
    void end(Opened opened);

    ConnectionModel &model_;
    Settings settings_;
    Finished finished_;
    std::vector<Step> steps_;
    // The message of a refused saved password or of a passphrase that did not unlock its key, while it shows.
    std::optional<QString> refusedSaved_;
    std::stop_source stop_; // withdraws the question up when the sign-in is cancelled
    BackgroundTask work_;   // the step under way on a worker
    bool ended_ = false;
};

} // namespace corvane
