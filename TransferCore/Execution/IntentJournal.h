#pragma once

// The operation-intent journal: every file mutation of a transfer is recorded in the state store before it
// is attempted and again when its outcome is known, so that one cut off by a crash, a quit or a dropped
// connection leaves a record of what was being attempted. Only an intent's state ever changes after its
// first save (the store keeps the mutation and both snapshots of the first save).
//
// Every call blocks on the store and may throw the store's error; call it from the task that runs the item,
// never on the GUI thread. The journal holds no state of its own: any number of journals may share a store.

#include "TransferCore/Execution/PathObservation.h"
#include "TransferCore/Execution/Reconciliation.h"
#include "TransferCore/OperationIntent.h"

#include <optional>
#include <span>
#include <string_view>

namespace corvane {

class StateStore;

class IntentJournal {
public:
    explicit IntentJournal(StateStore &store) : store_(store) {}

    // A new intent (fresh identifier, state inFlight) for `mutation` of paths that live at `location`, saved
    // before it is returned. Call it immediately before attempting the mutation; when it throws, the mutation
    // must not be attempted.
    OperationIntent begin(Location location, OperationIntent::Mutation mutation,
                          std::optional<SourceSnapshot> expected,
                          std::optional<SourceSnapshot> replacing = std::nullopt);

    // A new intent as begin makes it, not saved yet. Pure.
    static OperationIntent unsaved(Location location, OperationIntent::Mutation mutation,
                                   std::optional<SourceSnapshot> expected,
                                   std::optional<SourceSnapshot> replacing = std::nullopt);
    // Saves intents made by `unsaved`, the store committing them together where it can: begin for several
    // mutations at once. When it throws, none of the mutations may be attempted.
    void beginAll(std::span<const OperationIntent> intents);

    // Sets `intent`'s state and saves it: confirmed after the mutation succeeded, notPerformed when it was
    // decided not to attempt it, unresolved when its outcome is known to be unknowable. On failure the
    // caller's value already carries the new state while the store keeps the old one.
    void update(OperationIntent &intent, OperationIntent::State state);
    // `update` to confirmed for a mutation whose outcome recovery can tell again from its paths: the store
    // may commit it with its next write (a crash before then leaves the intent open, to be settled from what
    // its paths hold).
    void confirmDeferred(OperationIntent &intent);

    // Reconciles `intent` against what its paths were found to be, sets its state from the verdict and saves
    // it; returns the verdict.
    Reconciliation settle(OperationIntent &intent, const PathObservations &observations);

    // The intent of an earlier attempt to put `partial` in place as `target`: the first open finalizeUpload
    // intent with these two paths, else the first unresolved one; none when there is neither. Paths compare
    // as intents compare them (composed form, nothing else folded).
    std::optional<OperationIntent> earlierFinalize(std::string_view partial, std::string_view target);
    // The same intent found among `intents` (every open and unresolved one, in the store's order), which the
    // caller read once for several items. Pure.
    static std::optional<OperationIntent> earlierFinalizeAmong(std::span<const OperationIntent> intents,
                                                               std::string_view partial,
                                                               std::string_view target);

private:
    StateStore &store_;
};

} // namespace corvane
