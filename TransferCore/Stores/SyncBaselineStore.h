#pragma once

#include "TransferCore/Sync/SyncPair.h"
#include "TransferCore/Sync/TwoWaySyncBaseline.h"
#include "TransferCore/Uuid.h"

namespace corvane {

// Keeps the baseline of each synchronised folder pair, with modification times in whole seconds. Calls
// block on the store's I/O; call them off the GUI thread.
class SyncBaselineStore {
public:
    virtual ~SyncBaselineStore() = default;

    // The pair's baseline with `left` meaning the caller's left pane; empty when none is stored.
    virtual TwoWaySync::Baseline loadBaseline(const SyncPair &pair) = 0;
    // Replaces the pair's whole baseline (an empty one removes it); all or nothing.
    virtual void saveBaseline(const TwoWaySync::Baseline &baseline, const SyncPair &pair) = 0;
    // Removes the baseline of every pair with a side on the server profile `profileID` (a side described as
    // the profile's identifier text and U+001F). A baseline describes the files of one server, so it goes
    // when the profile is moved to another server, where it would read that server's files as deletions.
    virtual void deleteProfileBaselines(const Uuid &profileID) = 0;
};

} // namespace corvane
