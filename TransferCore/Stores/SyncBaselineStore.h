#pragma once

#include "TransferCore/Sync/SyncPair.h"
#include "TransferCore/Sync/TwoWaySyncBaseline.h"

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
};

} // namespace corvane
