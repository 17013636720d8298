#pragma once

// Repairs, at launch and before the queues are restored, what an interrupted run left in the state store:
// reconciles every operation intent still open against what this machine's disk shows, completes the
// download items whose move into place is shown to have happened, settles the items cut off while removing a
// file, and puts every unfinished job into a state that waits for the user. A server is never contacted: a
// path that is not this machine's is judged unreadable without a look. Where an intent records where its
// paths live, that decides; for one stored without it, the unfinished jobs' items decide (LocalPaths).
//
// Every step writes straight to the store, one call at a time; a store failure ends the run with that
// failure and what was stored before stays. Running it again finds no open intent. Blocks on the store and
// the disk: run it off the GUI thread. Holds no state between runs.

#include "TransferCore/FileService.h"
#include "TransferCore/Queue/RecoveryReport.h"
#include "TransferCore/Stores/StateStore.h"

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace corvane {

class QueueRecovery {
public:
    // The paths of the unfinished jobs' items that lie on this machine. A path is local when its composed
    // (NFC) text is one of `paths`, or begins with one of `targets` followed by "." (the item's partial file
    // and other names built on its target).
    struct LocalPaths {
        std::unordered_set<std::string> paths;
        std::unordered_set<std::string> targets;
        bool contains(std::string_view path) const;
    };

    // `fileService` is the local disk's.
    QueueRecovery(std::shared_ptr<StateStore> store, std::shared_ptr<FileService> fileService)
        : store_(std::move(store)), fileService_(std::move(fileService))
    {}

    // The four steps below in order. Throws the store's failures.
    RecoveryReport recover(std::stop_token stop = {}) const;

    // Jobs that run wholly on this machine give their items' source and target paths; downloads give their
    // items' target paths; uploads give none.
    LocalPaths collectLocalPaths() const;
    // Looks at each open intent's paths where they are this machine's, reconciles it, stores its verdict as
    // its state.
    std::vector<RecoveryReport::Reconciled> reconcileOpenIntents(std::stop_token stop) const;
    // Download copies cut off in finalizing whose move into place is confirmed and whose target has the
    // expected size become completed (sizeChecked), and their jobs completed when nothing else is left.
    void completeConfirmedDownloads(const std::vector<RecoveryReport::Reconciled> &reconciled,
                                    std::stop_token stop) const;
    // Items cut off while removing a file take the state the removal's verdict gives.
    void settleRemovals(const std::vector<RecoveryReport::Reconciled> &reconciled) const;
    // Every unfinished job becomes paused or needsAttention as far as the transition table allows
    // (needsAttention first when any verdict is unresolved); a job stored paused stays paused otherwise.
    // Returns the unfinished jobs as they now stand.
    std::vector<TransferJob> settleJobs(const std::vector<RecoveryReport::Reconciled> &reconciled) const;

private:
    // Marks the job completed when every one of its items now is.
    void completeJobIfDone(const TransferJob &job) const;

    std::shared_ptr<StateStore> store_;
    std::shared_ptr<FileService> fileService_;
};

} // namespace corvane
