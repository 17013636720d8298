// The application model's side of the connections server panes browse with. A pane whose listing finds its
// connection dropped has the connection model let go of it (the side bar then no longer says connected);
// every pane that held a connection the model let go of, for that or any other reason, lists through the
// profile's live connection next, which the connection model makes anew when there is none. A pane whose
// connection a transfer's stop tore down lists so at once, without waiting for the person.

#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneSides.h"

#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

namespace corvane {

std::optional<ConnectionProfile> AppModel::savedProfile(const Uuid &id) const
{
    for (const ConnectionProfile &profile : profiles_->profiles())
        if (profile.id() == id)
            return profile;
    return std::nullopt;
}

void AppModel::reachServersAgainFrom(PaneFactories &factories)
{
    const QPointer<AppModel> self = this;
    factories.liveService = [self](const ConnectionProfile &profile) -> ConnectionModel::ServiceFuture {
        if (!self)
            return QtFuture::makeExceptionalFuture<std::shared_ptr<FileService>>(std::make_exception_ptr(
                TransferError(TransferErrorCategory::cancelled, std::nullopt, "cancelled")));
        // The profile as it is saved now; one no longer saved is reached as the pane knew it.
        return self->connections_->liveService(self->savedProfile(profile.id()).value_or(profile));
    };
    factories.connectionDropped = [self](const ConnectionProfile &profile,
                                         const std::shared_ptr<FileService> &service) {
        if (self)
            self->connections_->invalidate(profile, service);
    };
}

void AppModel::noteDroppedConnections()
{
    std::map<Uuid, std::weak_ptr<FileService>> live;
    for (const auto &[profile, service] : connections_->connected())
        live.emplace(profile, service);
    std::map<Uuid, std::vector<QPointer<PaneModel>>> listAgain;
    for (const auto &[profile, earlier] : liveConnections_) {
        const std::shared_ptr<FileService> dropped = earlier.lock();
        const auto now = live.find(profile);
        if (!dropped || (now != live.end() && isSameInstance(now->second.lock(), dropped)))
            continue;
        // A connection that ended under the panes (a transfer stopped mid-request on it) was seen by no
        // listing: the panes on it list again by themselves.
        const bool ended = dropped->connectionEnded();
        for (const PaneTabsModel *side : {&sides_->left(), &sides_->right()})
            for (std::size_t index = 0; index < side->count(); ++index) {
                PaneModel &pane = side->tab(index);
                pane.connectionDropped(dropped);
                if (ended && pane.showsDroppedConnection())
                    listAgain[profile].emplace_back(&pane);
            }
    }
    liveConnections_ = std::move(live);
    // Last: a connect changes the connections again, and this runs anew then. One connect for all the panes
    // of a server; each lists once it is there.
    for (auto &[profile, panes] : listAgain) {
        const std::optional<ConnectionProfile> saved = savedProfile(profile);
        if (!saved)
            continue;
        connections_->liveService(*saved).then(
            this, [panes = std::move(panes)](const QFuture<std::shared_ptr<FileService>> &) {
                for (const QPointer<PaneModel> &pane : panes)
                    if (pane)
                        pane->reload(true);
            });
    }
}

} // namespace corvane
