// Before and after a run: the re-check of the planned files, the hand-over of what is left to run, and the
// recording of the baseline once a two-way run has settled.

#include "Corvane/Sync/SyncModel.h"
#include "Corvane/Threads/FutureSteps.h"
#include "TransferCore/Execution/TransferPlanner.h"
#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/Sync/SyncSafety.h"

#include <set>

namespace corvane {
namespace {

// The file at `path` now, or none when it is gone, cannot be inspected or is no longer a file.
std::optional<RemoteEntry> fileNow(FileService &service, const std::string &path, const std::stop_token &stop)
{
    // A failed stat is caught per file, so one path that cannot be inspected leaves only itself
    // without a state and the loops in the callers go on to the next. Only TransferError is
    // absorbed; an exception of another type leaves this function and ends the whole re-check.
    try {
        RemoteEntry entry = service.stat(path, stop);
        // A folder that now stands where a planned file was falls through to the same empty answer
        // as a missing path.
        if (entry.kind == RemoteEntry::Kind::file)
            return entry;
    } catch (const TransferError &) {
        // Gone or not readable: missing, which the planners' rules count as a change.
    }
    return std::nullopt;
}

// Carries over the size and time from a stat and leaves the third value empty, as nothing here
// reads more than the entry itself.
SourceSnapshot sourceSnapshotOf(const RemoteEntry &entry)
{
    return SourceSnapshot{entry.size, entry.modifiedAt, std::nullopt};
}

// The state of one side of each planned path, by relative path.
std::map<std::string, TwoWaySync::Snapshot> snapshotsNow(FileService &service,
                                                         const std::vector<TwoWaySync::Entry> &plan,
                                                         TwoWaySync::Side side, const std::stop_token &stop)
{
    // A path without a file now gets no element at all: absence from the map is how the planner's
    // rules learn that the file has gone.
    std::map<std::string, TwoWaySync::Snapshot> snapshots;
    for (const TwoWaySync::Entry &entry : plan) {
        const std::string &path = side == TwoWaySync::Side::left ? entry.leftPath : entry.rightPath;
        if (const auto found = fileNow(service, path, stop))
            snapshots.emplace(entry.relativePath, TwoWaySync::Snapshot{found->size, found->modifiedAt});
    }
    return snapshots;
}

// `entries` without those whose relative path is in `paths`.
std::vector<TwoWaySync::Entry> without(std::vector<TwoWaySync::Entry> entries,
                                       const std::set<std::string> &paths)
{
    // The list was taken by value, so the erasing works on this function's own copy and the order
    // of the entries that stay is kept.
    std::erase_if(entries,
                  [&](const TwoWaySync::Entry &entry) { return paths.contains(entry.relativePath); });
    return entries;
}

// A future that already holds its value, so that a refused run can be answered in the same form as
// one that had to wait.
template <typename T> QFuture<T> finished(T value)
{
    auto promise = startedPromise<T>();
    promise->addResult(std::move(value));
    promise->finish();
    return promise->future();
}

// [left key, left folder, right key, right folder] of what the panes show now; empty once either has gone.
std::array<std::string, 4> sidesShown(const QPointer<PaneModel> &left, const QPointer<PaneModel> &right)
{
    if (!left || !right)
        return {};
    const SyncModel::Side leftSide = SyncModel::Side::of(*left);
    const SyncModel::Side rightSide = SyncModel::Side::of(*right);
    return {leftSide.key(), leftSide.place.path(), rightSide.key(), rightSide.place.path()};
}

} // namespace

// Inspects the planned files again on a helper and answers with the entries that no longer match
// what the scan saw. Nothing is stored in the model; run() takes the answer from the future and
// leaves those entries out.
QFuture<std::vector<SyncPlan::Entry>> SyncModel::recheckOneWay()
{
    auto promise = startedPromise<std::vector<SyncPlan::Entry>>();
    // The plan and both services are copied into the work, so the helper never reads found_ while
    // the GUI thread may be replacing it.
    auto work = [plan = found_.plan, source = source().service,
                 destination = destination().service](std::stop_token stop) {
        std::map<std::string, SourceSnapshot> sources;
        std::map<std::string, SourceSnapshot> destinations;
        // The two maps have different keys: sources go by relative path, destinations by the full
        // destination path. staleOneWay is given both in this form, so a change of key here has to
        // be made there too.
        for (const SyncPlan::Entry &entry : plan) {
            if (entry.sourcePath) {
                if (const auto found = fileNow(*source, *entry.sourcePath, stop))
                    sources.emplace(entry.relativePath, sourceSnapshotOf(*found));
            }
            // The destination is asked only for entries whose rule needs it, which spares a stat
            // for each of the others.
            if (SyncSafety::rechecksDestination(entry)) {
                if (const auto found = fileNow(*destination, entry.destinationPath, stop))
                    destinations.emplace(entry.destinationPath, sourceSnapshotOf(*found));
            }
        }
        return SyncSafety::staleOneWay(plan, sources, destinations);
    };
    runInBackground(
        this, std::move(work),
        [this, promise, plan = found_.plan](const Outcome<std::vector<SyncPlan::Entry>> &outcome) {
            // A re-check that could not be made leaves every entry out.
            promise->addResult(outcome.succeeded() ? outcome.value() : plan);
            promise->finish();
        });
    return promise->future();
}

// The two-way counterpart of recheckOneWay: all left paths are inspected first, then all right
// ones, and the states are compared within the time tolerance that was set when the re-check
// began.
QFuture<std::vector<TwoWaySync::Entry>> SyncModel::recheckBothWays()
{
    auto promise = startedPromise<std::vector<TwoWaySync::Entry>>();
    auto work = [plan = found_.bothWaysPlan, left = left_.service, right = right_.service,
                 tolerance = bothWaysOptions_.timeTolerance](std::stop_token stop) {
        const auto lefts = snapshotsNow(*left, plan, TwoWaySync::Side::left, stop);
        const auto rights = snapshotsNow(*right, plan, TwoWaySync::Side::right, stop);
        return TwoWaySync::staleEntries(plan, lefts, rights, tolerance);
    };
    runInBackground(
        this, std::move(work),
        [this, promise, plan = found_.bothWaysPlan](const Outcome<std::vector<TwoWaySync::Entry>> &outcome) {
            // Unlike the one-way re-check, the result is also kept in the model, where the sheet
            // reads its count for the notice. A failed re-check marks the whole plan as stale, so
            // run() then has nothing left to hand over.
            assign(found_.stale, outcome.succeeded() ? outcome.value() : plan, Field::stale);
            promise->addResult(found_.stale);
            promise->finish();
        });
    return promise->future();
}

// Starts the re-check, takes the stale entries out of the plan and passes the rest to `handOver`,
// at most once. The future finishes after that call, and its result tells a refusal, a hand-over
// and a run with nothing left apart.
QFuture<SyncModel::RunResult> SyncModel::run(std::function<void(Run)> handOver)
{
    // A scan or another start in progress, or no scan yet, is refused at once: `handOver` is not
    // called and no state changes.
    if (isWorking_ || isStarting_ || !found_.scanned)
        return finished(RunResult{true, false, 0});
    // Set before the re-check begins, because scan() and a second run() both turn back on this
    // flag until `finish` clears it.
    assign(isStarting_, true, Field::isStarting);
    auto promise = startedPromise<RunResult>();
    const std::int64_t ticket = scanGeneration_.value();
    // The run is the plan as it stands now; a change of settings while the re-check runs hands nothing over.
    const auto finish = [this, promise, ticket](Run run, std::function<void(Run)> handOver, bool samePlan) {
        // The stale count is reported even when nothing is handed over. With 5 planned copies that
        // all changed, the run is empty, handedOver stays false and staleCount is 5.
        RunResult result{false, false, run.staleCount};
        if (scanGeneration_.isCurrent(ticket) && samePlan && !run.isEmpty()) {
            result.handedOver = true;
            handOver(std::move(run));
        }
        // Cleared only after `handOver` has returned, so the model still counts as starting during
        // that call, and before the promise finishes, so whoever waits on the future finds it free
        // again.
        assign(isStarting_, false, Field::isStarting);
        promise->addResult(result);
        promise->finish();
    };
    if (mode_ == Mode::oneWay) {
        whenResult(recheckOneWay(), this,
                   [this, finish, handOver = std::move(handOver),
                    plan = found_.plan](const Outcome<std::vector<SyncPlan::Entry>> &stale) {
                       // Staleness goes by relative path. Of a plan with copy a, skip b, copy c
                       // and removal d, where only c is stale, the run holds a and d and
                       // staleCount is 1.
                       std::set<std::string> stalePaths;
                       for (const SyncPlan::Entry &entry : stale.succeeded() ? stale.value() : plan)
                           stalePaths.insert(entry.relativePath);
                       Run run;
                       run.mode = Mode::oneWay;
                       run.direction = direction_;
                       for (const SyncPlan::Entry &entry : plan) {
                           if (entry.action != SyncPlan::Action::skip &&
                               !stalePaths.contains(entry.relativePath))
                               run.entries.push_back(entry);
                       }
                       run.staleCount = static_cast<std::int64_t>(stalePaths.size());
                       (direction_ == Direction::rightToLeft ? run.toLeft : run.toRight) =
                           SyncHandOver::oneWay(run.entries);
                       // The plan is compared by value with the one copied at the start, so a plan
                       // made anew with the same entries still passes.
                       finish(std::move(run), handOver, plan == found_.plan);
                   });
    } else {
        // The resolutions are copied together with the plan, since the work follows from both;
        // `finish` compares both again, and a conflict decided differently in the meantime hands
        // nothing over.
        whenResult(recheckBothWays(), this,
                   [this, finish, handOver = std::move(handOver), plan = found_.bothWaysPlan,
                    resolutions = resolutions_](const Outcome<std::vector<TwoWaySync::Entry>> &stale) {
                       std::set<std::string> stalePaths;
                       for (const TwoWaySync::Entry &entry : stale.succeeded() ? stale.value() : plan)
                           stalePaths.insert(entry.relativePath);
                       // The work is derived from the whole plan first and the stale paths are
                       // then taken out of each of its four lists, so a stale path is gone from
                       // copies and removals alike.
                       const TwoWaySync::Work all = TwoWaySync::work(plan, resolutions);
                       Run run;
                       run.mode = Mode::bothWays;
                       run.work = TwoWaySync::Work{without(all.copiesToRight, stalePaths),
                                                   without(all.copiesToLeft, stalePaths),
                                                   without(all.removalsFromRight, stalePaths),
                                                   without(all.removalsFromLeft, stalePaths)};
                       run.staleCount = static_cast<std::int64_t>(stalePaths.size());
                       run.toRight = SyncHandOver::toRight(run.work);
                       run.toLeft = SyncHandOver::toLeft(run.work);
                       finish(std::move(run), handOver,
                              plan == found_.bothWaysPlan && resolutions == resolutions_);
                   });
    }
    return promise->future();
}

// Walks both folders again after a run and builds the pair's next baseline from what is really
// there, together with the old baseline, the plan and the work that was queued. The future
// finishes in every branch and carries no sign of success.
QFuture<void> SyncModel::recordBaselines(TwoWaySync::Work queued)
{
    auto promise = startedPromise();
    // Without a store, or when the panes no longer show the sides that were scanned, the baseline
    // stays untouched.
    if (!baselines_ || sidesShown(leftPane_, rightPane_) != scannedSides_) {
        promise->finish();
        return promise->future();
    }
    auto work = [store = baselines_, pair = pair_, left = left_, right = right_, old = found_.baseline,
                 plan = found_.bothWaysPlan, queued = std::move(queued)](std::stop_token stop) {
        // The same planner and depth limit as in the scan, so both see the folders to the same
        // extent. If a walk throws, saveBaseline is not reached and the model keeps its old
        // baseline.
        const TransferPlan lefts = TransferPlanner{left.service, maxDepth}.plan(left.place.path(), stop);
        const TransferPlan rights = TransferPlanner{right.service, maxDepth}.plan(right.place.path(), stop);
        TwoWaySync::Baseline next = TwoWaySync::newBaseline(
            old, plan, queued.copiesToRight, queued.copiesToLeft, queued.removalsFromRight,
            queued.removalsFromLeft, lefts.files, rights.files);
        try {
            store->saveBaseline(next, pair);
        } catch (const std::exception &) {
            // Not saved: the stored baseline stays as it was, and the next scan plans against it.
            logCurrentFailure("Sync", "the pair's new baseline could not be saved");
        }
        // Returned even when saving failed, so found_.baseline moves on although the store did
        // not.
        return next;
    };
    runInBackground(this, std::move(work), [this, promise](Outcome<TwoWaySync::Baseline> outcome) {
        if (outcome.succeeded())
            assign(found_.baseline, std::move(outcome.value()), Field::baseline);
        promise->finish();
    });
    return promise->future();
}

} // namespace corvane
