#pragma once

// Where something is, as the application and the queue say it: a location (this computer's disk or one
// server, and a path) and, for a server, the saved server it was reached through. Two profiles may name
// the same address, so the location alone does not say which profile's settings and secrets apply; the
// profile id does. The side key (SideKey.h) is the profile id, or "local" for this computer.

#include "TransferCore/Location.h"
#include "TransferCore/SideKey.h"
#include "TransferCore/Uuid.h"

#include <optional>
#include <string>

namespace corvane {

struct Place {
    Location location;
    std::optional<Uuid> profileID; // none on this computer, and for a server reached without a saved profile

    static Place thisMachine(std::string path = {})
    {
        return {Location::thisMachine(std::move(path)), std::nullopt};
    }
    static Place onServer(Endpoint endpoint, std::optional<Uuid> profileID, std::string path = {})
    {
        return {Location::onServer(std::move(endpoint), std::move(path)), std::move(profileID)};
    }

    bool isThisMachine() const { return location.isThisMachine(); }
    const std::string &path() const { return location.path; }
    std::string key() const { return sideKey(profileID); }
    // The same side (same server and profile), with another path.
    Place at(std::string path) const { return {{location.server, std::move(path)}, profileID}; }

    friend bool operator==(const Place &, const Place &) = default;
};

} // namespace corvane
