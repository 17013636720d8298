/*
 * Carries one sign-in through a list of steps, jump hosts first and the target last, as a chain of
 * callbacks instead of a waiting thread. run() puts a step's attempt on a worker and take() reads
 * what came of it: on to the next step, a question for the user, or the end. An answer updates the
 * step's credential, its responder or the host keys accepted, and comes back to run() through
 * resume(). Credentials and counters stay in the steps across attempts, so a restart does not lose
 * earlier answers. Each route finishes in end(), after which late results are dropped.
 */
#include "Corvane/Connections/ConnectionModelSignIn.h"

#include "Corvane/Connections/RemotePaths.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Threads/ThreadHandOver.h"
#include "SFTPAdapter/SFTPConnector.h"
#include "TransferCore/FailureWords.h"
#include "TransferCore/SystemLog.h"
#include "TransferCore/Tabs/StartingLocation.h"
#include "TransferCore/TransferProtocol.h"

#include <set>
#include <utility>

namespace corvane {

namespace {

constexpr std::string_view logCategory = "ConnectionModel";

// A chain may hold at most four jump hosts besides the target.
constexpr std::size_t longestVisitedSet = 4;

// Questions per step: the question of the last try is still put and applied.
constexpr int lastAttempt = 2;

// Keyboard-interactive rounds one step asks the user before it gives up, as many as a sign-in may have.
constexpr int mostRounds = 6;

// Passphrases one step asks for, as ssh asks: a key that is not unlocked by the third ends the sign-in.
constexpr int mostPassphrases = 3;

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

// The credential a step starts with when none was given.
std::pair<std::optional<Credential>, std::shared_ptr<ConnectionModelResponder>>
firstCredential(const ConnectionProfile &profile)
{
    // Only this method over SSH starts with a credential. The responder is returned twice, inside
    // the credential for the attempt and on its own for the step, so that answers added between
    // attempts reach the object the next attempt asks.
    if (profile.authMethod != AuthMethod::keyboardInteractive || !usesSSH(profile.endpoint.transferProtocol))
        return {};
    auto responder = std::make_shared<ConnectionModelResponder>();
    return {credential::KeyboardInteractive{responder}, responder};
}

// Whether `error` is the server refusing the password the keychain holds for a password profile (no
// credential was given, so the saved one was used).
bool savedPasswordRefused(const ConnectionProfile &profile, const std::optional<Credential> &credential,
                          const TransferError &error)
{
    // The protocol code must be there as well as the category: an authentication error without one
    // does not lead to a new password question. Once a password has been typed, `credential` is
    // set and this is false.
    return profile.authMethod == AuthMethod::password && !credential &&
           error.category() == TransferErrorCategory::authentication && error.protocolCode().has_value();
}

// The key file whose passphrase `error` says did not unlock it.
std::optional<std::string> keyNotUnlocked(const TransferError &error)
{
    if (error.cause() && error.cause()->kind == FailureCause::Kind::passphraseRejected)
        return error.cause()->path;
    return std::nullopt;
}

// What a typed secret signs in with: the password, or the passphrase of the key the question named.
Credential typedCredential(const InteractionRequest &request, const std::string &secret)
{
    // The key file comes from the question, not from the profile, so the passphrase is paired with
    // the very key it was asked for.
    if (const auto *passphrase = std::get_if<interaction::Passphrase>(&request))
        return credential::PrivateKey{passphrase->keyFile, secret};
    return credential::Password{secret};
}

} // namespace

ConnectionModel::SignIn::SignIn(ConnectionModel &model, Settings settings, Finished finished)
    : model_(model), settings_(std::move(settings)), finished_(std::move(finished))
{}

// The sign-in must already be held by a shared_ptr here: the callbacks are tied to
// weak_from_this(), which would otherwise be empty, and every result would be dropped. When
// planning fails, its message is already set and the sign-in ends with nothing.
void ConnectionModel::SignIn::start()
{
    if (!planSteps()) {
        end({});
        return;
    }
    run(0, std::nullopt);
}

// Stops both things a sign-in can be waiting for, a question through stop_ and a worker through
// work_, then ends without waiting for either. Should the withdrawn question still produce an
// answer, its step finds ended_ set and does nothing.
void ConnectionModel::SignIn::cancel()
{
    stop_.request_stop();
    work_.requestStop();
    end({});
}

// work_ holds only the latest task, so a sign-in must have one piece of work under way at a time:
// starting a second would leave cancel() unable to stop the first. `work` runs on a worker and
// must carry all it needs by value; `deliver` gets the sign-in back as an argument.
template <typename Work, typename Deliver>
void ConnectionModel::SignIn::inBackground(Work work, Deliver deliver)
{
    work_ = runInBackground(&model_, std::move(work),
                            [weak = weak_from_this(), deliver = std::move(deliver)](auto outcome) mutable {
                                if (const auto self = weak.lock(); self && !self->ended_)
                                    deliver(*self, std::move(outcome));
                            });
}

template <typename Deliver>
void ConnectionModel::SignIn::question(InteractionRequest request, std::optional<QString> server,
                                       Deliver deliver)
{
    // The answer comes on the GUI thread, inside the broker's step that ends the question; the sign-in goes
    // on from the event loop, once that step is over.
    model_.interactions_.ask(std::move(request), std::move(server), stop_.get_token())
        .then([weak = weak_from_this(), deliver = std::move(deliver)](InteractionAnswer answer) {
            const auto self = weak.lock();
            if (!self || self->ended_)
                return;
            // The state is checked again inside the posted step, because cancel() may end the
            // sign-in between the answer and its turn in the event loop.
            postTo(&self->model_, [weak, deliver, answer = std::move(answer)] {
                if (const auto self = weak.lock(); self && !self->ended_)
                    deliver(*self, answer);
            });
        });
}

bool ConnectionModel::SignIn::planSteps()
{
    // The target first, then its jump host, that one's jump host, and so on.
    std::vector<ConnectionProfile> chain{settings_.target};
    std::set<Uuid> visited{settings_.target.id()};
    // Only an SSH server is reached through a jump host.
    while (usesSSH(chain.back().endpoint.transferProtocol) && chain.back().jumpProfileID) {
        // This reference is good only until the push_back at the end of the round, which may move
        // the elements.
        const ConnectionProfile &profile = chain.back();
        const QString name = text(profile.name);
        // visited counts the target too. With four jump hosts accepted it holds five ids, so a
        // fifth is refused as 5 > 4; with three it holds four, and the fourth still passes.
        if (visited.contains(*profile.jumpProfileID) || visited.size() > longestVisitedSet) {
            model_.setMessage(
                tr("%1: the jump hosts lead back to themselves, or through too many servers.").arg(name));
            return false;
        }
        // Without a lookup, a jump host counts as no longer saved, and the sign-in ends before
        // anything is dialled.
        std::optional<ConnectionProfile> jump =
            model_.profileLookup_ ? model_.profileLookup_(*profile.jumpProfileID) : std::nullopt;
        if (!jump) {
            model_.setMessage(tr("%1: its jump host is no longer saved.").arg(name));
            return false;
        }
        visited.insert(jump->id());
        chain.push_back(std::move(*jump));
    }
    // Turned round into dialling order: for a target T reached through A, which is itself reached
    // through B, the chain is T, A, B and the steps are B, A, T. The list keeps its size from here
    // on, so the indexes and references the callbacks use stay good.
    for (auto profile = chain.rbegin(); profile != chain.rend(); ++profile) {
        auto [credential, responder] = firstCredential(*profile);
        steps_.push_back(Step{*profile, std::move(credential), std::move(responder)});
    }
    // A given credential is meant for the target alone; jump hosts keep their own way of signing
    // in. It takes the place of the responder, which is dropped so that take() does not look for
    // unanswered rounds in it.
    if (settings_.credential) {
        steps_.back().credential = std::move(settings_.credential);
        steps_.back().responder.reset();
    }
    return true;
}

// Starts one attempt of a step. A jump host's attempt opens a tunnel to the endpoint of the step
// after it; the last step uses the attempt from the settings. The rounds are rewound before the
// worker starts, since the attempt begins counting them at once.
void ConnectionModel::SignIn::run(std::size_t index, std::optional<Endpoint> discardFirst)
{
    Step &step = steps_[index];
    if (step.responder)
        step.responder->startAttempt();
    Attempt attempt = settings_.attempt;
    if (isJump(index))
        attempt = [next = steps_[index + 1].profile.endpoint](
                      SessionCoordinator &coordinator, const ConnectionProfile &jump,
                      const std::optional<Credential> &credential, std::stop_token stop) {
            return stepOutcome(coordinator.openTunnel(jump, next, credential, std::move(stop)));
        };
    inBackground(
        [coordinator = model_.coordinator_, connector = model_.connector_, attempt = std::move(attempt),
         profile = step.profile, credential = step.credential,
         discardFirst = std::move(discardFirst)](std::stop_token stop) {
            // Done on the same worker just before the attempt, so that the order is certain and
            // the attempt does not meet the old probe.
            if (discardFirst)
                connector->discardProbe(*discardFirst);
            return attempt(*coordinator, profile, credential, std::move(stop));
        },
        [index](SignIn &self, Outcome<StepOutcome> outcome) {
            // An exception from the worker becomes an ordinary failed outcome, so take() is the
            // one place that decides what a failure leads to.
            self.take(index, outcome.succeeded() ? std::move(outcome.value())
                                                 : StepOutcome{outcome::Failed{outcome.error()}});
        });
}

void ConnectionModel::SignIn::take(std::size_t index, StepOutcome outcome)
{
    Step &step = steps_[index];
    if (auto *failed = std::get_if<outcome::Failed>(&outcome)) {
        // Looked at before any other reading of the failure: the responder cancels a round it
        // cannot answer, so the attempt comes back as failed although the user only needs to be
        // asked.
        if (step.responder)
            if (auto challenge = step.responder->unanswered()) {
                askRound(index, std::move(*challenge), std::move(*failed));
                return;
            }
        // Offered for the target only, and only while refusedSaved_ is unset. A jump host whose
        // saved password is refused goes on to failStep().
        if (!isJump(index) && !refusedSaved_ &&
            savedPasswordRefused(step.profile, step.credential, failed->error)) {
            // The saved password no longer signs in: say so, and ask for the right one.
            refusedSaved_ = text(shownFailure(step.profile.name, failed->error));
            model_.setMessage(*refusedSaved_);
            ask(index, interaction::Credentials{step.profile.username}, Connection::fresh);
            return;
        }
        // Applies to jump hosts as well. step.passphrases counts the typed ones: after a first and
        // a second refusal it is 1 and 2 and the question is put again; after the third it is 3,
        // and the failure is reported.
        if (const std::optional<std::string> key = keyNotUnlocked(failed->error);
            key && step.passphrases < mostPassphrases) {
            // The passphrase given did not unlock the key: say so, and ask again while answers are taken.
            refusedSaved_ = text(shownFailure(step.profile.name, failed->error));
            model_.setMessage(*refusedSaved_);
            ask(index, interaction::Passphrase{*key}, Connection::fresh);
            return;
        }
        failStep(index, failed->error);
        return;
    }
    if (auto *question = std::get_if<outcome::NeedsInteraction>(&outcome)) {
        if (std::holds_alternative<interaction::ConfirmUnencrypted>(question->request)) {
            // Acknowledged in the server's settings only, never in passing: nothing is dialled.
            model_.setMessage(
                tr("%1: confirm in this server's settings that you mean to use an unencrypted connection.")
                    .arg(text(step.profile.name)));
            end({});
            return;
        }
        // The attempt stopped to ask and did not fail, so the answer resumes this same step
        // without discarding its probe.
        ask(index, std::move(question->request), Connection::kept);
        return;
    }
    if (isJump(index)) {
        run(index + 1, std::nullopt);
        return;
    }
    // Only the sign-in's own notice is withdrawn. If another message has replaced it in the
    // meantime, that one stays.
    if (refusedSaved_ && model_.message() == *refusedSaved_)
        model_.setMessage(std::nullopt);
    // For the target the outcome must hold an Opened by now; std::get throws on anything else.
    Opened opened = std::get<Opened>(std::move(outcome));
    if (opened.service && !usesSSH(step.profile.endpoint.transferProtocol)) {
        // An FTP server is signed in to only once its starting folder lists.
        firstListing(std::move(opened.service));
        return;
    }
    end(std::move(opened));
}

// The label names the server of this step, so a jump host's question is asked under the jump
// host's name and not the target's. The request is copied into the callback because answered()
// needs it to tell what the answer is for.
void ConnectionModel::SignIn::ask(std::size_t index, InteractionRequest request, Connection connection)
{
    const QString label = promptLabel(steps_[index].profile);
    question(request, label, [index, request, connection](SignIn &self, const InteractionAnswer &answer) {
        self.answered(index, request, answer, connection);
    });
}

// `failed` is the error of the attempt the round ended. It is kept until the user answers, because
// declining reports that error as the step's failure.
void ConnectionModel::SignIn::askRound(std::size_t index, KeyboardInteractiveChallenge challenge,
                                       outcome::Failed failed)
{
    question(interaction::KeyboardInteractive{steps_[index].profile.endpoint.host, challenge}, std::nullopt,
             [index, challenge, failed](SignIn &self, const InteractionAnswer &answer) {
                 const auto *responses = std::get_if<answer::KeyboardResponses>(&answer);
                 if (!responses) {
                     // The attempt ended as a cancelled round does.
                     self.failStep(index, failed.error);
                     return;
                 }
                 Step &step = self.steps_[index];
                 // The sixth answered round is still sent; a seventh makes the count 7 and ends
                 // the step unsent. The count belongs to the step and is not reset by a new
                 // attempt.
                 if (++step.rounds > mostRounds) {
                     self.couldNotSignIn(index);
                     return;
                 }
                 // Must come before resume(): the new attempt replays the remembered answers, and
                 // without this one it would stop at the same round again.
                 step.responder->remember(challenge, responses->responses);
                 self.resume(index, Connection::fresh);
             });
}

// Applies an answer according to the question it belongs to. An answer of another kind than the
// question allows counts as a refusal and leads to giveUp(), which sets no message.
void ConnectionModel::SignIn::answered(std::size_t index, const InteractionRequest &request,
                                       const InteractionAnswer &answer, Connection connection)
{
    const Step &step = steps_[index];
    if (const auto *hostKey = std::get_if<interaction::ConfirmHostKey>(&request)) {
        const HostIdentity identity{hostKey->fingerprint, hostKey->algorithm};
        if (std::holds_alternative<answer::AcceptHostKeyOnce>(answer)) {
            // Told to the coordinator before the retry, so that the next attempt can find the key
            // accepted. The credential is passed on unchanged, since the question was about the
            // server's identity.
            model_.coordinator_->acceptForSession(identity, step.profile.endpoint);
            tryAgain(index, step.credential, connection);
            return;
        }
        if (std::holds_alternative<answer::AcceptHostKeyPermanently>(answer)) {
            inBackground(
                [trust = model_.trustStore_,
                 record = TrustRecord{step.profile.endpoint, identity.keyType, identity.fingerprint,
                                      currentDate()}](std::stop_token) { trust->saveTrustRecord(record); },
                [index, connection](SignIn &self, Outcome<void> saved) {
                    // A record that could not be stored is logged and the retry goes ahead
                    // regardless. If the same question comes back, the limit in tryAgain() keeps
                    // it from going round for ever.
                    if (!saved.succeeded())
                        SystemLog::write(SystemLog::Level::error, logCategory,
                                         "storing an accepted host key failed: " + saved.error().message());
                    self.tryAgain(index, self.steps_[index].credential, connection);
                });
            return;
        }
        giveUp(index);
        return;
    }
    if (std::holds_alternative<interaction::Credentials>(request) ||
        std::holds_alternative<interaction::Passphrase>(request)) {
        const auto *typed = std::get_if<answer::Credentials>(&answer);
        if (!typed) {
            giveUp(index);
            return;
        }
        answeredSecret(index, *typed, typedCredential(request, typed->password), connection);
        return;
    }
    if (std::holds_alternative<interaction::ConfirmUnencrypted>(request) &&
        std::holds_alternative<answer::AcceptUnencrypted>(answer))
        model_.setMessage(
            tr("Mark this server as acknowledged in its settings before connecting without encryption."));
    giveUp(index);
}

void ConnectionModel::SignIn::answeredSecret(std::size_t index, const answer::Credentials &typed,
                                             Credential credential, Connection connection)
{
    // The setting restricts only what is typed for the target; a jump host's secret may be saved
    // whenever the user ticked it.
    const bool maySave = isJump(index) || settings_.typedPassword == TypedPassword::maySave;
    if (typed.save && maySave) {
        // The attempt starts from the callback, after the save has ended, because both use work_.
        // Whether the save worked makes no difference to it.
        savePassword(typed.password, steps_[index].profile,
                     [self = weak_from_this(), index, connection, credential = std::move(credential)] {
                         if (const auto signIn = self.lock())
                             signIn->signInWithTyped(index, credential, connection);
                     });
        return;
    }
    signInWithTyped(index, std::move(credential), connection);
}

void ConnectionModel::SignIn::signInWithTyped(std::size_t index, Credential credential, Connection connection)
{
    if (!std::holds_alternative<credential::PrivateKey>(credential)) {
        tryAgain(index, std::move(credential), connection);
        return;
    }
    // A passphrase is tried on this computer before the server is asked anything: its tries are counted
    // apart from the other questions (mostPassphrases).
    Step &step = steps_[index];
    ++step.passphrases;
    step.credential = std::move(credential);
    resume(index, connection);
}

void ConnectionModel::SignIn::tryAgain(std::size_t index, std::optional<Credential> credential,
                                       Connection connection)
{
    Step &step = steps_[index];
    // The count is compared before it rises. Counting from 0, the first and second answers each
    // lead to another attempt; at the third the old value is 2 and the step gives up. That answer
    // has been applied by then, for instance as a stored host key, but is not tried.
    if (step.questions++ == lastAttempt) {
        couldNotSignIn(index);
        return;
    }
    step.credential = std::move(credential);
    resume(index, connection);
}

// Kept goes on at the same step. Fresh discards the probe of the step that asked, then dials from
// the start: for a target at index 2 that is run(0) with the target's endpoint, and tunnels 0 and
// 1 are opened again with the credentials their steps already hold.
void ConnectionModel::SignIn::resume(std::size_t index, Connection connection)
{
    if (connection == Connection::kept) {
        run(index, std::nullopt);
        return;
    }
    // A tunnel carries one connection: a step behind jump hosts starts again from the first of them.
    run(index == 0 ? index : 0, steps_[index].profile.endpoint);
}

void ConnectionModel::SignIn::failStep(std::size_t index, const TransferError &error)
{
    const ConnectionProfile &profile = steps_[index].profile;
    // A jump host's failure is filed under the target, the server the user wanted to reach, while
    // the words name the hop that broke. With steps B, A, T, a failure at B reads "A through B"
    // and is stored for T.
    if (isJump(index)) {
        const QString message =
            text(shownFailure(steps_[index + 1].profile.name + " through " + profile.name, error));
        model_.setFailure(settings_.target.id(), Failure{error.category(), message});
        model_.setMessage(message);
    } else {
        // The same text goes into the failure and the message, which is how the model can later
        // recognise the message as out of date and withdraw it.
        const QString message = text(shownFailure(profile.name, error));
        if (settings_.failures == Failures::recorded)
            model_.setFailure(profile.id(), Failure{error.category(), message});
        model_.setMessage(message);
    }
    giveUp(index);
}

// Ends a step whose questions or rounds have run out. It sets a message but records no failure, as
// the limit was reached here and not reported by a back-end.
void ConnectionModel::SignIn::couldNotSignIn(std::size_t index)
{
    const QString name = text(steps_[index].profile.name);
    model_.setMessage(isJump(index)
                          ? tr("%1: could not sign in to %2.").arg(text(steps_[index + 1].profile.name), name)
                          : tr("%1: could not sign in.").arg(name));
    giveUp(index);
}

// Callers set their message first, as nothing is said here. The outcome of the discard is ignored,
// so the sign-in ends even when it fails.
void ConnectionModel::SignIn::giveUp(std::size_t index)
{
    // The sign-in ends once the probe is gone, so that a connect that follows never meets it.
    inBackground([connector = model_.connector_, endpoint = steps_[index].profile.endpoint](
                     std::stop_token) { connector->discardProbe(endpoint); },
                 [](SignIn &self, Outcome<void>) { self.end({}); });
}

void ConnectionModel::SignIn::savePassword(std::string password, const ConnectionProfile &owner,
                                           std::function<void()> then)
{
    // A profile that has a reference keeps it, and its secret is saved under that. Otherwise the
    // reference is made from the profile's id, so saving again for the same profile gives the same
    // one.
    const CredentialRef ref = owner.credentialRef.value_or(CredentialRef{"profile-" + owner.id().toString()});
    inBackground([credentials = model_.credentials_, password = std::move(password),
                  ref](std::stop_token) { credentials->saveSecret(password, ref); },
                 [ref, id = owner.id(), isNew = !owner.credentialRef,
                  then = std::move(then)](SignIn &self, Outcome<void> saved) {
                     // The callback is told of a new reference only once the secret is stored, so
                     // a profile is not given a reference to a secret that failed to save. `then`
                     // runs in both cases, because the typed secret is still at hand for this
                     // sign-in.
                     if (!saved.succeeded())
                         // The error names the keychain's trouble, never the secret.
                         SystemLog::write(SystemLog::Level::error, logCategory,
                                          "saving a typed password failed: " + saved.error().message());
                     else if (isNew && self.model_.onCredentialSaved_)
                         self.model_.onCredentialSaved_(id, ref);
                     then();
                 });
}

void ConnectionModel::SignIn::firstListing(std::shared_ptr<FileService> service)
{
    const ConnectionProfile &profile = settings_.target;
    std::optional<std::string> remembered =
        model_.defaults_ ? RemotePaths::lastRemotePath(*model_.defaults_, profile.id()) : std::nullopt;
    inBackground(
        [profile, service, remembered = std::move(remembered)](std::stop_token stop) {
            // Resolved on the worker, since finding the home folder asks the server. The
            // remembered folder was read beforehand on the GUI thread.
            const std::string start =
                StartingLocation::resolve(profile, remembered, [&] { return service->homeDirectory(stop); });
            try {
                service->listDirectory(start, stop);
            } catch (const TransferError &error) {
                // Only a missing or forbidden folder is reworded to name the folder, keeping its
                // category. Other errors pass through as they are, since they tell of the
                // connection or the sign-in.
                const bool aboutTheFolder = error.category() == TransferErrorCategory::notFound ||
                                            error.category() == TransferErrorCategory::permissionDenied;
                if (!aboutTheFolder)
                    throw;
                // The words alone would not say which folder.
                logFailure(start, error);
                throw TransferError(error.category(), std::nullopt,
                                    "the folder " + start + " could not be opened: " + failureWords(error));
            }
            return service;
        },
        [](SignIn &self, Outcome<std::shared_ptr<FileService>> listed) {
            if (!listed.succeeded()) {
                // Reported as the target's failure directly, without going through take(), so a
                // refusal at this stage does not ask for a password again.
                self.failStep(self.steps_.size() - 1, listed.error());
                return;
            }
            self.end({std::move(listed.value()), nullptr});
        });
}

void ConnectionModel::SignIn::end(Opened opened)
{
    if (ended_)
        return;
    // Set before the callback runs, so that a cancel() made from within it returns at once and
    // nothing is delivered twice.
    ended_ = true;
    const Finished finished = std::move(finished_);
    finished(std::move(opened));
    // Comes last: the model lets go of its reference here, which may be the one keeping this
    // object alive, so no member may be touched afterwards.
    model_.forget(*this);
}

} // namespace corvane
