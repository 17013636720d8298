#pragma once

// The words the queue panel and a pane's arriving list show for a queue row, beside the row's own stateText
// and isAwaitingConfirmation (QueueModel.h). Every text is looked up under its English form, in the
// "QueueRow" context; names and paths enter as they are. Byte counts are byteCountText's, with the user's
// decimal mark. GUI thread (the lookups read the installed translators).

#include "Corvane/Queue/QueueModel.h"

#include <QString>

#include <string_view>

namespace corvane::QueueRowText {

// "All bytes sent. Not done until the destination confirms the file."
QString awaitingConfirmation();

// The file's name: the last component of the source path, verbatim.
QString fileName(const QueueRow &row);

// "→ " and the folder the target goes into: "→ /" for a target right under the root, the arrow and its
// blank alone for a target path without a slash.
QString destinationLine(std::string_view targetPath);

// The confirmed bytes, and " of " the total when it is known ("1.5 MB of 3 MB", "Zero bytes").
QString progress(const QueueRow &row);

// The queue panel's byte text: progress(), but none (empty) for a finished, failed or cancelled row and for
// a row that has confirmed nothing yet.
QString panelBytes(const QueueRow &row);

// What a screen reader says for a row of the panel: the name, the state, the sentence while the row awaits
// confirmation, and the detail, joined by ", ".
QString accessibleLabel(const QueueRow &row);

} // namespace corvane::QueueRowText
