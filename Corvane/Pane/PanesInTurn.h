#pragma once

// Work on several panes one after another: each pane's step starts once the step of the pane before has
// finished, so no two listings of the list run at once. GUI thread only; nothing here waits.

#include "Corvane/Pane/PaneModel.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace corvane {

// What to do with one pane: the future of its step, or none to pass the pane by. Asked when the pane's turn
// comes, so it sees the pane as it is then.
using PaneStep = std::function<std::optional<QFuture<void>>(PaneModel &)>;

// Runs `step` on each pane in order, the next once the future of the one before has finished (also when it
// was cancelled), then `done`. A pane that has gone by its turn is passed by; once `owner` has gone nothing
// more runs, `done` included. Returns at once.
void inTurn(QObject *owner, std::vector<QPointer<PaneModel>> panes, PaneStep step,
            std::function<void()> done = {});

} // namespace corvane
