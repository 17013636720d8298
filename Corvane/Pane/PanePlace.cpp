/*
 * Maps a pane to a Place: local panes first, then remote ones, where only a saved profile supplies
 * the endpoint and the id.
 */
#include "Corvane/Pane/PanePlace.h"

#include "Corvane/Pane/PaneModel.h"

namespace corvane {

Place placeOf(const PaneModel &pane)
{
    if (!pane.isRemote())
        return Place::thisMachine(pane.location());
    const std::optional<ConnectionProfile> &profile = pane.profile();
    if (!profile)
        return Place::onServer(Endpoint{}, std::nullopt, pane.location());
    return Place::onServer(profile->endpoint, profile->id(), pane.location());
}

} // namespace corvane
