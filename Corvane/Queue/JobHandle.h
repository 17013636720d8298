#pragma once

// What became of the jobs of one enqueue, or of jobs a caller watches. An enqueue's handle is `storing`
// until the queue's owner tells its end, then `stored` (every job in the store, its rows in place) or
// `refused` (the store's error; `end()` names the jobs stored before it), and says so with ended(). A watch
// is `stored` from the start and becomes `settled` once every job has settled (completed, paused,
// needsAttention, failed or cancelled), and says so with settled(). Signals come from the event loop, never
// inside the call that made the handle. A handle is a child of its receiver and goes once it has said all
// it will.

#include "Corvane/Threads/Background.h"
#include "TransferCore/Queue/QueueEntry.h"
#include "TransferCore/TransferState.h"
#include "TransferCore/Uuid.h"

#include <QObject>

#include <optional>
#include <unordered_map>
#include <vector>

namespace corvane {

// The state each job settled in, by id.
using SettledStates = std::unordered_map<Uuid, TransferState>;

// Whether a paused job counts as settled, or is waited for until it is resumed and settles otherwise (for a
// caller that must not report "not sent" of a job that a resume may still send).
enum class PausedJobs { settled, waitedFor };

class JobHandle final : public QObject {
    Q_OBJECT

public:
    enum class State { storing, stored, refused, settled };

    JobHandle(std::vector<Uuid> jobIDs, State state, QObject *parent);

    State state() const { return state_; }
    const std::vector<Uuid> &jobIDs() const { return jobIDs_; }
    // The enqueue's end; empty before it came (and for a watch).
    const queueevent::Enqueued &end() const { return end_; }
    // The end as a background call's outcome would be: success, or the store's error.
    Outcome<void> outcome() const { return outcomeOf(end_); }
    static Outcome<void> outcomeOf(const queueevent::Enqueued &end);
    // Whether every job settled completed (true for none).
    static bool allCompleted(const SettledStates &states);

    // Takes the end of the enqueue: stored, or refused when it carries a failure; then goes.
    void finishStoring(queueevent::Enqueued end);
    // Takes the states the jobs settled in; then goes.
    void finishSettling(SettledStates states);

signals:
    void ended();
    void settled(const corvane::SettledStates &states);

private:
    std::vector<Uuid> jobIDs_;
    State state_;
    queueevent::Enqueued end_;
};

} // namespace corvane
