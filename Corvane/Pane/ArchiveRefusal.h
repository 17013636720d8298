#pragma once

// What the inside of an archive opened in a pane forbids: it is read-only, so nothing is written into it
// (a copy, a paste, a drop, a synchronisation) and nothing is moved out of it (that would delete from it).
// The refusal is the archive service's own sentence. GUI thread.

#include "TransferCore/TransferOperation.h"

#include <QString>

#include <optional>

namespace corvane {

class PaneModel;

// Why an archive forbids `operation` from `source` (none for files from elsewhere) into `destination`, or
// none when no archive stands in the way.
std::optional<QString> archiveRefusal(TransferOperation operation, const PaneModel *source,
                                      const PaneModel &destination);

} // namespace corvane
