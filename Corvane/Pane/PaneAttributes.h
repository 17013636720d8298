#pragma once

// The attribute change of a pane: one AttributeChange (permission bits, a modification time) applied to
// entries the pane lists and, for a recursive change, to what lies below its selected folders. It belongs to
// the pane model and is kept apart only because it needs the attribute records, which the rest of the pane
// does not.
//
// Every item gets an outcome and nothing stops the run: whatever the back-end has not said it can do for an
// item is not attempted, and the result says so. The walk below a folder is bounded (AttributeChange::
// walkLimits); a walk cut short at a limit adds a notAttempted result on that folder, so that a partial
// change never reads as a complete one.

#include "Corvane/Pane/PaneModel.h"
#include "TransferCore/Attributes/AttributeChange.h"

#include <QFuture>

#include <vector>

namespace corvane {

// Applies `change` to `entries` of `pane` (in the caller's order) through the service the pane holds now,
// one item at a time on the background helper, then lists the pane again keeping its entries. The results
// come in order: for each selected entry its own result (when the change applies to its kind), then those
// of the items found below it, then the notes on folders that could not be read and on a walk cut short.
// An entry without a full path (possible in a flat listing) gets none. Call on the GUI thread; the future
// finishes there (cancelled when the pane goes first).
QFuture<std::vector<AttributeChange::Result>> changeAttributes(PaneModel &pane, AttributeChange change,
                                                               const std::vector<RemoteEntry> &entries);

} // namespace corvane
