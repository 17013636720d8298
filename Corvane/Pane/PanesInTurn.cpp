/*
 * Works through a list of panes by calling continueFrom again from the end of each step's future,
 * with a shared Run carrying the state between turns.
 */
#include "Corvane/Pane/PanesInTurn.h"

#include "Corvane/Threads/FutureSteps.h"

#include <memory>

namespace corvane {

namespace {

struct Run {
    QPointer<QObject> owner;
    std::vector<QPointer<PaneModel>> panes;
    PaneStep step;
    std::function<void()> done;
};

void continueFrom(const std::shared_ptr<Run> &run, std::size_t next)
{
    for (; run->owner && next < run->panes.size(); ++next) {
        if (!run->panes[next])
            continue;
        std::optional<QFuture<void>> started = run->step(*run->panes[next]);
        if (!started)
            continue;
        // With three panes and a step started on pane 0, the callback resumes at 1.
        whenFinished(*started, run->owner.data(), [run, next] { continueFrom(run, next + 1); });
        return;
    }
    // For an empty list, done runs inside the inTurn call itself.
    if (run->owner && run->done)
        run->done();
}

} // namespace

void inTurn(QObject *owner, std::vector<QPointer<PaneModel>> panes, PaneStep step, std::function<void()> done)
{
    continueFrom(std::make_shared<Run>(Run{owner, std::move(panes), std::move(step), std::move(done)}), 0);
}

} // namespace corvane
