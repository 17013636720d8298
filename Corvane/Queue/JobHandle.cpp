/*
 * Takes a job handle from waiting to its last state: each finish function records what came,
 * schedules the handle's deletion and then emits its signal, so a handle tells one end and goes.
 */
#include "Corvane/Queue/JobHandle.h"

#include <algorithm>

namespace corvane {

JobHandle::JobHandle(std::vector<Uuid> jobIDs, State state, QObject *parent)
    : QObject(parent), jobIDs_(std::move(jobIDs)), state_(state)
{}

Outcome<void> JobHandle::outcomeOf(const queueevent::Enqueued &end)
{
    // Throws the kept exception again inside runCaught, which turns it into an error outcome;
    // without one the call succeeds.
    auto rethrow = [failure = end.failure](std::stop_token) {
        if (failure)
            std::rethrow_exception(failure);
    };
    return detail::runCaught<void>(rethrow, {});
}

bool JobHandle::allCompleted(const SettledStates &states)
{
    return std::ranges::all_of(states,
                               [](const auto &job) { return job.second == TransferState::completed; });
}

void JobHandle::finishStoring(queueevent::Enqueued end)
{
    end_ = std::move(end);
    state_ = end_.failure ? State::refused : State::stored;
    deleteLater(); // before telling: a receiver may delete the handle while it hears it
    emit ended();
}

void JobHandle::finishSettling(SettledStates states)
{
    state_ = State::settled;
    deleteLater();
    emit settled(states);
}

} // namespace corvane
