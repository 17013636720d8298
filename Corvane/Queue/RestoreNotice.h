#pragma once

// What the queue's notice says after a start of the work it put back from the store: each unfinished job
// counted once, by what it waits for (a continue, a retry, a decision), and what else the restore found.
// The count follows the jobs: one that runs again is not counted while it runs (it may come back, failed
// again), and one that finished or was cancelled drops out for good; once nothing is left to tell the notice
// goes. GUI thread; a plain value.

#include "TransferCore/TransferState.h"
#include "TransferCore/Uuid.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace corvane {

class RestoreNotice {
public:
    // What a restored job waits for, from the states of the items it put back (the rows a person sees).
    enum class Waits {
        toContinue, // paused: Resume runs it
        retry,      // an item failed: Retry runs it again
        decision,   // an item waits for the answer to a question
    };
    static Waits waitsFor(const std::vector<TransferState> &itemStates);

    void add(const Uuid &job, Waits waits) { jobs_.push_back({job, waits}); }

    // Told once, whatever the jobs do later.
    std::int64_t leftAlone = 0;         // unfinished jobs of a server that is no longer saved
    std::int64_t unresolvedChanges = 0; // interrupted changes that need a decision
    std::optional<QString> unreadable;  // why the saved queue could not be read
    std::optional<QString> notRecorded; // why a job could not be stored again

    // The notice with the jobs that wait now (by `states`; a job not in it waits), or none when nothing is
    // to tell now.
    std::optional<QString> text(const std::unordered_map<Uuid, TransferState> &states) const;
    // Whether every job finished or was cancelled, so that no job can come to wait again.
    bool settled(const std::unordered_map<Uuid, TransferState> &states) const;

private:
    struct Job {
        Uuid id;
        Waits waits;
    };
    std::vector<Job> jobs_;
};

} // namespace corvane
