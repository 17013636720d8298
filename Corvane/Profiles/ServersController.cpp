// Saved servers in the panes: opening one in the right side and disconnecting one.

#include "Corvane/Profiles/ServersController.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Connections/RemotePaths.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneHistory.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Shared/DiagnosticsModel.h"
#include "Corvane/Threads/Background.h"
#include "Corvane/Threads/FutureSteps.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/UserDefaults.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Tabs/StartingLocation.h"

namespace corvane {

namespace {

// Only these two failures count as a stale folder; after another one, such as a lost connection,
// the remembered folder is kept.
bool isStaleFolder(const PaneModel &pane)
{
    const PaneContent &content = pane.entries().content();
    return content.kind == PaneContent::Kind::failed &&
           (content.category == TransferErrorCategory::permissionDenied ||
            content.category == TransferErrorCategory::notFound);
}

// Returns the tabs from `next` on that show `profile` to this computer, one after another; then `done`.
void returnTabsInTurn(QPointer<QObject> owner, std::vector<QPointer<PaneModel>> tabs, std::size_t next,
                      Uuid profile, std::function<void()> done)
{
    // Checked anew at each turn, since a tab may have closed or changed its server while an
    // earlier one was being listed. With three tabs of which the second shows another server, the
    // turns start at 0, 1 and 3: the second skips to index 2, the third finds the end and calls
    // `done`.
    while (next < tabs.size() &&
           !(tabs[next] && tabs[next]->profile() && tabs[next]->profile()->id() == profile))
        ++next;
    // `done` uses the controller, so it must not run once that is gone.
    if (!owner)
        return;
    if (next == tabs.size()) {
        done();
        return;
    }
    whenFinished(
        ServersController::returnPaneToThisMac(*tabs[next]), owner.data(),
        [owner, tabs, next, profile, done] { returnTabsInTurn(owner, tabs, next + 1, profile, done); });
}

} // namespace

ServersController::ServersController(ConnectionModel &connections, PaneSides &sides, UserDefaults &settings,
                                     DiagnosticsModel &diagnostics, QObject *parent)
    : QObject(parent), connections_(connections), sides_(sides), settings_(settings),
      diagnostics_(diagnostics)
{}

QFuture<void> ServersController::openProfile(const ConnectionProfile &profile)
{
    auto done = startedPromise();
    // The profile is captured by value because the caller's reference may not last until the
    // connection is made. A null service means no connection: the future still finishes, with the
    // focus and the tabs untouched.
    connections_.service(profile).then(this, [this, profile, done](std::shared_ptr<FileService> service) {
        if (!service) {
            done->finish();
            return;
        }
        sides_.setFocusedPaneIsLeft(true);
        attachAtStartFolder(&sides_.right().currentTab(), std::move(service), profile,
                            StaleFolderRetry::allowed, done);
    });
    return done->future();
}

// Resolves the start folder in the background, attaches the service on the GUI thread, then looks
// at how the listing ended. It calls itself at most once, because the second pass carries `used`;
// a folder that is stale again stays shown with its failure.
void ServersController::attachAtStartFolder(QPointer<PaneModel> target, std::shared_ptr<FileService> service,
                                            const ConnectionProfile &profile, StaleFolderRetry retry,
                                            std::shared_ptr<QPromise<void>> done)
{
    const auto finishOpening = [this, profile, done] {
        diagnostics_.record("session", "connected to " + profile.endpoint.host + " as " + profile.username);
        done->finish();
    };
    // The remembered folder is read here, on the GUI thread; only the server is asked in the background.
    std::optional<std::string> remembered = RemotePaths::lastRemotePath(settings_, profile.id());
    runInBackground(
        this,
        [profile, remembered = std::move(remembered), service](std::stop_token stop) {
            // The home folder is passed as a function, so the server is asked for it only if
            // `resolve` calls it.
            return StartingLocation::resolve(profile, remembered,
                                             [&] { return service->homeDirectory(stop); });
        },
        [this, target, service, profile, retry, done, finishOpening](Outcome<std::string> folder) {
            // The tab was closed meanwhile. The connection was made all the same, so it is
            // recorded and the future finished.
            if (!target) {
                finishOpening();
                return;
            }
            const std::string location = folder.succeeded() ? folder.value() : std::string("/");
            whenFinished(target->navigation().attachService(service, location, profile), this,
                         [this, target, service, profile, retry, done, finishOpening] {
                             // The tab may also have closed during the listing, hence the second
                             // test of `target`. The path must be forgotten before the next pass,
                             // which reads the remembered folder again and would otherwise open
                             // the same one.
                             if (retry == StaleFolderRetry::allowed && target && isStaleFolder(*target)) {
                                 RemotePaths::forgetLastRemotePath(settings_, profile.id());
                                 attachAtStartFolder(target, service, profile, StaleFolderRetry::used, done);
                                 return;
                             }
                             finishOpening();
                         });
        });
}

QFuture<void> ServersController::disconnect(const ConnectionProfile &profile)
{
    connections_.disconnect(profile.id());
    // Every tab of both sides is collected, whatever it shows; `returnTabsInTurn` picks those of
    // this profile when their turn comes. The pointers are guarded because tabs can close before
    // that.
    std::vector<QPointer<PaneModel>> tabs;
    for (PaneTabsModel *side : {&sides_.left(), &sides_.right()})
        for (std::size_t index = 0; index < side->count(); ++index)
            tabs.emplace_back(&side->tab(index));
    auto done = startedPromise();
    returnTabsInTurn(this, std::move(tabs), 0, profile.id(), [this, host = profile.endpoint.host, done] {
        diagnostics_.record("session", "disconnected from " + host);
        done->finish();
    });
    return done->future();
}

QFuture<void> ServersController::returnPaneToThisMac(PaneModel &pane)
{
    pane.flat().clear();
    pane.setService(std::make_shared<LocalFileService>());
    pane.setProfile(std::nullopt);
    // Service and location must both be local before the watcher restarts below, or it would be
    // set on a server path.
    pane.setLocation(pane.localLocation());
    pane.setRemoteTitle(std::nullopt);
    // Restarts the folder watcher, now on the local folder.
    pane.setIsRemote(false);
    // The earlier and later folders were visited on the server, and their paths would mean nothing
    // to the local service.
    pane.history().setEarlier({});
    pane.history().setLater({});
    return pane.navigation().reload(false);
}

void ServersController::registerCommands(CommandRegistry &registry)
{
    registry.add(AppCommand::disconnect, "servers", [this] {
        // The server is settled when the command runs and copied into the queued call, so a change
        // of focus before the next turn cannot disconnect another one.
        const std::optional<ConnectionProfile> profile = sides_.focusedPane().profile();
        if (!profile)
            return;
        QMetaObject::invokeMethod(
            this, [this, profile = *profile] { disconnect(profile); }, Qt::QueuedConnection);
    });
}

} // namespace corvane
