#pragma once

#include <optional>
#include <vector>

#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Uuid.h"

namespace corvane {

// The saved server profiles. Calls block on the store's I/O; call them off the GUI thread. Failures are
// thrown as the implementation's error.
class ProfileStore {
public:
    virtual ~ProfileStore() = default;

    // In the order they were first saved (then by name).
    virtual std::vector<ConnectionProfile> loadProfiles() = 0;
    // Stores a new profile last in the order; an existing one keeps its place and takes every other field.
    virtual void saveProfile(const ConnectionProfile &profile) = 0;
    // Moves a saved profile into a group, or out of every group for none, changing nothing else of it: a
    // move never undoes an edit that another writer stored meanwhile. Nothing happens for an id that is not
    // saved.
    virtual void setGroup(const Uuid &profileID, const std::optional<Uuid> &groupID) = 0;
    // Its favourites go with it.
    virtual void deleteProfile(const Uuid &id) = 0;
};

} // namespace corvane
