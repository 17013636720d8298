#pragma once

// The words the queue panel and a pane's arriving list show for a queue row, beside the row's own stateText
// and isAwaitingConfirmation (QueueModel.h). Every text is looked up under its English form, in the
// "QueueRow" context; names and paths enter as they are. Byte counts are byteCountText's, with the user's
// decimal mark. GUI thread (the lookups read the installed translators).

#include "Corvane/Queue/QueueModel.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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

// What the row says of why it is where it is, in a person's words: the queue's detail as it is, and for a
// skipped row "skipped: you chose to keep the file there". None without a detail.
std::optional<QString> reason(const QueueRow &row);

// The lines the queue panel draws for a row, top down, each whole (the panel cuts them to its width): the
// file's name, the destination line, the awaiting-confirmation sentence while it applies, and the reason.
QStringList shownLines(const QueueRow &row);

// The row's tooltip: the reason whole (the row shows it on one line, elided); empty without one.
QString toolTip(const QueueRow &row);

// What a screen reader says for a row of the panel: the name, the state, the sentence while the row awaits
// confirmation, and the reason, joined by ", ".
QString accessibleLabel(const QueueRow &row);

// The whole story of a failed row (or one that needs attention), for the row's details: a title and labelled
// lines (file, from, to, cause, next step, attempts), those without a value left out. `sourceSide` and
// `targetSide` name where the paths are ("this computer", a server's name); empty when not known.
struct Explanation {
    QString title;
    std::vector<std::pair<QString, QString>> lines; // label, text
};
Explanation explanation(const QueueRow &row, const QString &sourceSide, const QString &targetSide);

} // namespace corvane::QueueRowText
