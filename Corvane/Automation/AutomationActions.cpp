/*
 * Carries a request through a chain of callbacks instead of blocking. perform() raises the window,
 * waitForModels() looks until the models exist, withProfile() turns the server id into a profile,
 * and the last step opens that profile or sends the files. The answer travels along as `finish`,
 * which fills the promise behind the returned future, so a step that gives up calls it with a
 * sentence. The models can disappear between two steps, so continuations test `models.owner`
 * before they touch them.
 */
#include "Corvane/Automation/AutomationActions.h"

#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Profiles/ServersController.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Shared/AutomationModels.h"
#include "Corvane/Shared/IntentError.h"
#include "Corvane/Threads/FutureSteps.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QTimer>

namespace corvane {

AutomationActions::AutomationActions(Options options, QObject *parent)
    : QObject(parent), options_(std::move(options))
{
    if (!options_.findModels)
        options_.findModels = [] { return static_cast<const AutomationModels *>(nullptr); };
}

namespace {

// Why opening `profile` left the right side without it, or none when the right side shows it: what the
// connections said during the opening (`said`, the same words as an earlier attempt's included), else the
// profile's failure, else that no connection was made.
std::optional<QString> openingFailure(const AutomationModels &models, const ConnectionProfile &profile,
                                      const std::optional<QString> &said)
{
    // What the right side shows decides first, so a message said during an opening that still
    // succeeded is not reported as its failure.
    const std::optional<ConnectionProfile> &shown = models.sides.right().currentTab().profile();
    if (shown && shown->id() == profile.id())
        return std::nullopt;
    const ConnectionModel &connections = models.connections;
    if (said)
        return said;
    if (const auto failure = connections.failures().find(profile.id());
        failure != connections.failures().end())
        return failure->second.message;
    return IntentError{IntentError::Kind::notConnected, profile.name}.message();
}

} // namespace

QFuture<std::optional<QString>> AutomationActions::perform(const AutomationRequest &request)
{
    // `finish` is copied into several continuations; the copies share this one promise.
    auto done = startedPromise<std::optional<QString>>();
    const Finish finish = [done](std::optional<QString> error) {
        done->addResult(std::move(error));
        done->finish();
    };
    if (options_.showWindow)
        options_.showWindow();
    // Without a server there is nothing to look up, so such a request ends in success once the
    // window is shown, whatever its action.
    if (request.action == AutomationRequest::Action::show || !request.server) {
        finish(std::nullopt);
        return done->future();
    }
    // Copied out because the callbacks may run after perform() has returned, when the caller's
    // request may be gone.
    const Uuid id = *request.server;
    const AutomationRequest::Action action = request.action;
    const std::vector<std::string> files = request.files;
    waitForModels(
        0,
        [this, id, action, files, finish](const AutomationModels &models) {
            withProfile(
                models, id,
                [models, action, files, finish, this](const ConnectionProfile &profile) {
                    if (!models.owner)
                        return finish(IntentError{IntentError::Kind::appNotReady, {}}.message());
                    if (action == AutomationRequest::Action::openServer) {
                        // Shared between the listener, which overwrites it with each message, and
                        // the continuation that reads the last one; both can run after this
                        // function has returned.
                        auto said = std::make_shared<std::optional<QString>>();
                        // Connected before openProfile() is called, so that a message said during
                        // the call itself is caught too.
                        const QMetaObject::Connection listening = connect(
                            &models.connections, &ConnectionModel::messageSaid, this,
                            [said, &connections = models.connections] { *said = connections.message(); });
                        whenFinished(models.servers.openProfile(profile), this,
                                     [models, profile, said, listening, finish] {
                                         // Without this, each opening would leave one more
                                         // listener on the connections for as long as both objects
                                         // live.
                                         disconnect(listening);
                                         finish(models.owner ? openingFailure(models, profile, *said)
                                                             : std::nullopt);
                                     });
                        return;
                    }
                    // A canceled future skips then(), so onCanceled() has to finish the promise;
                    // otherwise the waiting command would never get a reply.
                    models.transfers.sendFilesToServer(files, profile)
                        .then(this,
                              [finish](std::optional<IntentError> error) {
                                  finish(error ? std::optional(error->message()) : std::nullopt);
                              })
                        .onCanceled(this, [finish] {
                            finish(IntentError{IntentError::Kind::appNotReady, {}}.message());
                        });
                },
                finish);
        },
        finish);
    return done->future();
}

// The first look happens at once, the others one interval apart. With 100 looks of 100 ms, `looks`
// runs from 0 to 99; the timer after the last finds 99 + 1 >= 100 and gives up, about 10 s after
// the start.
void AutomationActions::waitForModels(int looks, std::function<void(const AutomationModels &)> found,
                                      Finish finish)
{
    if (const AutomationModels *models = options_.findModels())
        return found(*models);
    // `this` as the context drops a pending look when this object is destroyed.
    QTimer::singleShot(options_.interval, Qt::PreciseTimer, this,
                       [this, looks, found = std::move(found), finish = std::move(finish)] {
                           if (looks + 1 >= options_.looks)
                               return finish(IntentError{IntentError::Kind::appNotReady, {}}.message());
                           waitForModels(looks + 1, found, finish);
                       });
}

void AutomationActions::withProfile(const AutomationModels &models, const Uuid &id,
                                    std::function<void(const ConnectionProfile &)> found, Finish finish)
{
    // Holds copies, since it may run only after the reload. The owner is tested here because the
    // models can go away in the meantime.
    const auto lookUp = [models, id, found, finish] {
        if (!models.owner)
            return finish(IntentError{IntentError::Kind::appNotReady, {}}.message());
        for (const ConnectionProfile &profile : models.profiles.profiles())
            if (profile.id() == id)
                return found(profile);
        finish(IntentError{IntentError::Kind::serverGone, {}}.message());
    };
    // Only an empty list is reloaded. An id missing from a filled list gives serverGone straight
    // away.
    if (!models.profiles.profiles().empty())
        return lookUp();
    whenFinished(models.profiles.reload(), this, lookUp);
}

} // namespace corvane
