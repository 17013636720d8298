#pragma once

// Decides what an interrupted or failed file mutation actually did, from what each of its paths was found to
// be. No input or output of its own: the caller looks at the paths first and stores the verdict afterwards.
//
// The tables lean one way: whatever cannot be told from the observations is `unresolved` with a sentence for
// the user, never a guess. A delete is confirmed only by its path being absent; a move into place only by the
// partial file being gone and the target holding the size written, distinguishable from the file it replaced.

#include "TransferCore/Execution/PathObservation.h"
#include "TransferCore/Execution/Reconciliation.h"
#include "TransferCore/OperationIntent.h"

namespace corvane::IntentReconciler {

// The verdict on `intent` (its mutation, `expected` and `replacing`; never its id or state). A path of the
// mutation that `observations` lacks counts as unreadable. Pure; any thread.
Reconciliation reconcile(const OperationIntent &intent, const PathObservations &observations);

// Reconciles `intent` and sets its state from the verdict (confirmed, notPerformed or unresolved); returns
// the verdict. Every place that reconciles an intent and then stores it goes through here.
Reconciliation settle(OperationIntent &intent, const PathObservations &observations);

// The intent state that records `verdict`.
OperationIntent::State stateFor(const Reconciliation &verdict);

} // namespace corvane::IntentReconciler
