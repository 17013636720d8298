#pragma once

// The application's failure alert is headed "The operation did not run", which is wrong for work that ran but
// whose result could not be kept (a checksum file not written after the hashing, a join that failed or was
// discarded for its checksum once it had begun writing). Such a failure is set here: the text goes to
// the operation failure of the application's messages as any other, and they remember it (as a property) so
// that the alert, finding the same text, heads it "The operation did not finish". GUI thread.

#include <QString>

namespace corvane {

class AppMessages;

namespace UnfinishedFailure {

// Sets `text` as the operation failure of work that ran.
void report(AppMessages &messages, const QString &text);
// Whether the operation failure now set is one that report set.
bool isShown(const AppMessages &messages);

} // namespace UnfinishedFailure
} // namespace corvane
