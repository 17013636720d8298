#pragma once

// The application's failure alert is headed "The operation did not run", which is wrong for work that ran but
// whose result could not be kept (a checksum file not written after the hashing, a join that failed or was
// discarded for its checksum once it had begun writing). Such a failure is set here: the text goes to
// AppModel's operation failure as any other, and the model remembers it (as a property of its own) so that
// the alert, finding the same text, heads it "The operation did not finish". GUI thread.

#include <QString>

namespace corvane {

class AppModel;

namespace UnfinishedFailure {

// Sets `text` as the operation failure of work that ran.
void report(AppModel &model, const QString &text);
// Whether the operation failure now set is one that report set.
bool isShown(const AppModel &model);

} // namespace UnfinishedFailure
} // namespace corvane
