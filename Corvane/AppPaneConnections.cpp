// The application model's side of the connections server panes browse with. A pane whose listing finds its
// connection dropped has the connection model let go of it (the side bar then no longer says connected);
// every pane that held a connection the model let go of, for that or any other reason, lists through the
// profile's live connection next, which the connection model makes anew when there is none.

#include "Corvane/AppModel.h"

#include "Corvane/ConnectionModel.h"
#include "Corvane/PaneTabsModel.h"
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
    for (const auto &[profile, earlier] : liveConnections_) {
        const std::shared_ptr<FileService> dropped = earlier.lock();
        const auto now = live.find(profile);
        if (!dropped || (now != live.end() && isSameInstance(now->second.lock(), dropped)))
            continue;
        for (const PaneTabsModel *side : {left_.get(), right_.get()})
            for (std::size_t index = 0; index < side->count(); ++index)
                side->tab(index).connectionDropped(dropped);
    }
    liveConnections_ = std::move(live);
}

} // namespace corvane
