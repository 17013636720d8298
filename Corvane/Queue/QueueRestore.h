#pragma once

// Unfinished work from the store back into the queues of its routes, with the finished jobs the store keeps
// (the history) as they ended, and old history out of the store. The recovery and the store reads run on the
// background helper; the jobs go into their queues one after the other from the GUI thread, none started.
// What the restore found of unfinished work is the model's notice (RestoreNotice.h), which follows the jobs
// until none waits and nothing else is left to tell.
//
// GUI thread only; it lives as long as its queue model.

#include "Corvane/Queue/QueueTerms.h"
#include "Corvane/Queue/RestoreNotice.h"
#include "TransferCore/StoredDate.h"
#include "TransferCore/TransferJob.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace corvane {

class QueueJobs;
class QueueModel;
class StateStore;
class TransferQueues;

class QueueRestore final : public QObject {
    Q_OBJECT

public:
    // Gives the two sides of a restored job that involves a server or reads inside an archive, or none to
    // leave the job alone.
    using RestoredSides = std::function<std::optional<std::pair<QueueSide, QueueSide>>(const TransferJob &)>;

    QueueRestore(QueueModel &model, TransferQueues &queues, QueueJobs &jobs,
                 std::shared_ptr<StateStore> store);
    ~QueueRestore() override;

    void setProvidersForRestoredJob(RestoredSides hook) { providersForRestoredJob_ = std::move(hook); }
    // Reconciles interrupted operations, puts every unfinished job that no queue holds into the queue of its
    // route without starting it, and the history as it ended, and tells what it found in the notice; `done`
    // follows.
    void restoreJobs(std::function<void()> done = {});
    // Deletes the finished jobs created more than `days` days before `now`, off the GUI thread; a negative
    // count does nothing. Failures are ignored. `done` follows.
    void pruneHistory(std::int64_t days, Date now, std::function<void()> done = {});

private:
    struct Restoring;

    void restoreNext(std::shared_ptr<Restoring> restoring);
    // Brings the restore's notice up to date with the jobs' states, while it is the notice shown.
    void followNotice();

    QueueModel &model_;
    TransferQueues &queues_;
    QueueJobs &jobs_;
    std::shared_ptr<StateStore> store_;
    RestoredSides providersForRestoredJob_;
    // What the last restore told, and its text as last shown, followed until nothing is left to tell.
    std::optional<RestoreNotice> notice_;
    std::optional<QString> shownNotice_;
};

} // namespace corvane
