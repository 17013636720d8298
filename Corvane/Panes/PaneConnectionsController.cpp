/*
 * Compares the connection model's live connections with those of the previous look and tells the
 * panes about the ones that are gone. Panes reach the model through functions placed in their
 * factories, and the model reaches the saved profiles through a lookup given to it in the
 * constructor. These functions hold the controller by a guarded pointer, since they can be called
 * after it is gone. The remembered connections are weak, so watching them keeps none alive.
 */
#include "Corvane/Panes/PaneConnectionsController.h"
#include "Corvane/Pane/PaneSides.h"

#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QPointer>

namespace corvane {

PaneConnectionsController::PaneConnectionsController(ProfilesModel &profiles, ConnectionModel &connections,
                                                     QObject *parent)
    : QObject(parent), profiles_(profiles), connections_(connections)
{
    const QPointer<PaneConnectionsController> self = this;
    connections_.setProfileLookup([self](const Uuid &id) -> std::optional<ConnectionProfile> {
        return self ? self->savedProfile(id) : std::nullopt;
    });
}

// Searches the saved profiles in order and returns a copy of the first match, so the caller's
// value does not change when the profile is edited later.
std::optional<ConnectionProfile> PaneConnectionsController::savedProfile(const Uuid &id) const
{
    for (const ConnectionProfile &profile : profiles_.profiles())
        if (profile.id() == id)
            return profile;
    return std::nullopt;
}

void PaneConnectionsController::reachServersAgainFrom(PaneFactories &factories)
{
    const QPointer<PaneConnectionsController> self = this;
    factories.liveService = [self](const ConnectionProfile &profile) -> ConnectionModel::ServiceFuture {
        // The caller expects a future in any case, so a vanished controller answers with one that
        // has already failed as cancelled.
        if (!self)
            return QtFuture::makeExceptionalFuture<std::shared_ptr<FileService>>(std::make_exception_ptr(
                TransferError(TransferErrorCategory::cancelled, std::nullopt, "cancelled")));
        // The profile as it is saved now; one no longer saved is reached as the pane knew it.
        return self->connections_.liveService(self->savedProfile(profile.id()).value_or(profile));
    };
    factories.connectionDropped = [self](const ConnectionProfile &profile,
                                         const std::shared_ptr<FileService> &service) {
        if (self)
            self->connections_.invalidate(profile, service);
    };
}

void PaneConnectionsController::followDroppedConnections(const PaneSides &sides)
{
    // The first change finds liveConnections_ empty and only records what is live; drops are
    // noticed from the second one on.
    connect(&connections_, &ConnectionModel::connectedChanged, this,
            [this, &sides] { noteDroppedConnections(sides); });
}

void PaneConnectionsController::noteDroppedConnections(const PaneSides &sides)
{
    std::map<Uuid, std::weak_ptr<FileService>> live;
    for (const auto &[profile, service] : connections_.connected())
        live.emplace(profile, service);
    std::map<Uuid, std::vector<QPointer<PaneModel>>> listAgain;
    for (const auto &[profile, earlier] : liveConnections_) {
        const std::shared_ptr<FileService> dropped = earlier.lock();
        const auto now = live.find(profile);
        // A connection counts as dropped when its profile is no longer live or is live through
        // another instance: a server that went from service 1 to service 2 has dropped service 1.
        // One that cannot be locked has no owner left and is skipped.
        if (!dropped || (now != live.end() && isSameInstance(now->second.lock(), dropped)))
            continue;
        // A connection that ended under the panes (a transfer stopped mid-request on it) was seen by no
        // listing: the panes on it list again by themselves.
        const bool ended = dropped->connectionEnded();
        for (const PaneTabsModel *side : {&sides.left(), &sides.right()})
            for (std::size_t index = 0; index < side->count(); ++index) {
                PaneModel &pane = side->tab(index);
                // The pane is told first, and only then asked whether it shows the dropped
                // connection.
                pane.navigation().connectionDropped(dropped);
                if (ended && pane.navigation().showsDroppedConnection())
                    listAgain[profile].emplace_back(&pane);
            }
    }
    // Stored before any connect below. A run caused by that connect then compares with the new
    // state and does not report the same drops again.
    liveConnections_ = std::move(live);
    // Last: a connect changes the connections again, and this runs anew then. One connect for all the panes
    // of a server; each lists once it is there.
    for (auto &[profile, panes] : listAgain) {
        // With no saved profile there is nothing to connect with, so these panes are not listed
        // again here.
        const std::optional<ConnectionProfile> saved = savedProfile(profile);
        if (!saved)
            continue;
        // Taking the future itself, not its value, makes the continuation run after a failed
        // connect too, so the panes reload either way. It runs in the controller's thread and not
        // at all once the controller is gone; panes closed meanwhile are skipped.
        connections_.liveService(*saved).then(
            this, [panes = std::move(panes)](const QFuture<std::shared_ptr<FileService>> &) {
                for (const QPointer<PaneModel> &pane : panes)
                    if (pane)
                        pane->navigation().reload(true);
            });
    }
}

} // namespace corvane
