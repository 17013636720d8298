// The scan: capabilities of the side(s) written, walks of both folders, the pair's baseline, and the taking
// over of what they found while the scan is still the current one.

#include "Corvane/Sync/SyncModel.h"
#include "Corvane/Sync/SyncPlanning.h"
#include "Corvane/Threads/FutureSteps.h"
#include "TransferCore/Execution/TransferPlanner.h"
#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/Sync/SyncSafety.h"

#include <chrono>

namespace corvane {
namespace {

bool replacesSafely(const FileService &service)
{
    const Capabilities capabilities = service.capabilities();
    return capabilities.supports(Capability::atomicReplace) || capabilities.supports(Capability::safeReplace);
}

// How often a walk tells the GUI how far it has got.
constexpr auto progressInterval = std::chrono::milliseconds(100);

} // namespace

struct SyncScanResult {
    TransferPlan first; // left (two-way) or source (one-way)
    TransferPlan second;
    TwoWaySync::Baseline baseline;
    // Worked out on the helper as well, so that taking over a scan of many files costs the GUI thread no
    // pass over them: what blocks deletions, and the plan of the options the scan began with.
    SyncDeletionBlocks blocks;
    SyncPlan::Options options;
    std::vector<SyncPlan::Entry> plan; // one-way
    TwoWaySync::Options bothWaysOptions;
    std::vector<TwoWaySync::Entry> bothWaysPlan;
};

namespace {

using Side = SyncModel::Side;
using Progress = SyncModel::Progress;

// What a scan works from, taken on the GUI thread when it starts.
struct SyncScanTerms {
    bool bothWays = false;
    Side first; // left (two-way) or source (one-way)
    Side second;
    std::vector<Side> checked;                // the sides written to, whose replacing is checked
    std::shared_ptr<SyncBaselineStore> store; // two-way only
    SyncPair pair;
    SyncPlan::Options options;
    TwoWaySync::Options bothWaysOptions;
    std::stop_source stop; // stopScan's
};

struct SyncScanPart {
    std::optional<std::vector<bool>> replaceable; // per side checked, once at the start
    Progress progress;
};

void planFound(SyncScanResult &result, const SyncScanTerms &terms);

// The scan's work on the helper: the sides' capabilities, both walks (their progress posted), the baseline,
// then the plan.
SyncScanResult runScan(const SyncScanTerms &terms, std::stop_token helperStop,
                       const std::function<void(SyncScanPart)> &post)
{
    // The helper's own stop (the model has gone) ends the walk as stopScan does.
    std::stop_callback forward(helperStop, [stop = terms.stop]() mutable { stop.request_stop(); });
    std::vector<bool> replaceable;
    for (const Side &side : terms.checked)
        replaceable.push_back(replacesSafely(*side.service));
    post(SyncScanPart{std::move(replaceable), {}});

    Progress progress;
    auto lastPost = std::chrono::steady_clock::now();
    const auto walk = [&](const Side &side) {
        const std::int64_t filesBefore = progress.files;
        const TransferPlanner planner{side.service, SyncModel::maxDepth, [&](const TransferPlan &sofar) {
                                          ++progress.folders;
                                          progress.files =
                                              filesBefore + static_cast<std::int64_t>(sofar.files.size());
                                          const auto now = std::chrono::steady_clock::now();
                                          if (now - lastPost >= progressInterval) {
                                              lastPost = now;
                                              post(SyncScanPart{std::nullopt, progress});
                                          }
                                      }};
        TransferPlan plan = planner.plan(side.place.path(), terms.stop.get_token());
        progress.files = filesBefore + static_cast<std::int64_t>(plan.files.size());
        return plan;
    };
    SyncScanResult result;
    result.options = terms.options;
    result.bothWaysOptions = terms.bothWaysOptions;
    result.first = walk(terms.first);
    result.second = walk(terms.second);
    post(SyncScanPart{std::nullopt, progress});
    if (terms.store) {
        try {
            result.baseline = terms.store->loadBaseline(terms.pair);
        } catch (const std::exception &) {
            // A baseline that cannot be read plans as a pair never synchronised: nothing is inferred
            // from it, so no deletion either.
            logCurrentFailure("Sync", "the pair's baseline could not be read, so none is used");
        }
    }
    planFound(result, terms);
    return result;
}

// The plan of what a scan found, and what blocks its deletions.
void planFound(SyncScanResult &result, const SyncScanTerms &terms)
{
    std::vector<const SkippedEntry *> unread = SyncSafety::unreadFolders(result.first.skipped);
    std::ranges::copy(SyncSafety::unreadFolders(result.second.skipped), std::back_inserter(unread));
    result.blocks.unreadCount = unread.size();
    if (!unread.empty())
        result.blocks.firstUnread = unread.front()->path;
    if (!terms.bothWays) {
        const SyncPlanning::OneWayLists lists{result.first.files,       result.second.files,
                                              result.first.directories, result.second.directories,
                                              result.first.skipped,     terms.first.place.path(),
                                              terms.second.place.path()};
        result.plan = SyncPlanning::oneWay(lists, result.options, result.blocks.blockDeletions());
        return;
    }
    if (SyncSafety::holdsNoneOfBaseline(result.first.files, result.baseline))
        result.blocks.emptiedSides.push_back(terms.first.displayName());
    if (SyncSafety::holdsNoneOfBaseline(result.second.files, result.baseline))
        result.blocks.emptiedSides.push_back(terms.second.displayName());
    const SyncPlanning::BothWaysLists lists{
        result.first.files, result.second.files,      result.first.skipped,     result.second.skipped,
        result.baseline,    terms.first.place.path(), terms.second.place.path()};
    result.bothWaysPlan =
        SyncPlanning::bothWays(lists, result.bothWaysOptions, result.blocks.blockDeletions());
}

} // namespace

QFuture<void> SyncModel::scan()
{
    auto promise = startedPromise();
    if (isWorking_ || isStarting_) {
        promise->finish();
        return promise->future();
    }
    assign(isWorking_, true, Field::isWorking);
    assign(message_, std::optional<QString>(), Field::message);
    assign(progress_, Progress{}, Field::progress);
    assign(found_.cannotReplace, {}, Field::cannotReplace);

    const std::int64_t ticket = scanGeneration_.value();
    const Mode mode = mode_;
    scanStop_.emplace();
    SyncScanTerms terms;
    terms.bothWays = mode == Mode::bothWays;
    terms.first = terms.bothWays ? left_ : source();
    terms.second = terms.bothWays ? right_ : destination();
    if (terms.bothWays)
        terms.checked = {left_, right_};
    else
        terms.checked = {destination()};
    terms.store = terms.bothWays ? baselines_ : nullptr;
    terms.pair = pair_;
    terms.options = options_;
    terms.bothWaysOptions = bothWaysOptions_;
    terms.stop = *scanStop_;

    auto work = [terms](std::stop_token helperStop, const std::function<void(SyncScanPart)> &post) {
        return runScan(terms, helperStop, post);
    };
    auto deliverPart = [this, checked = terms.checked](SyncScanPart part) {
        if (part.replaceable) {
            std::vector<QString> cannot;
            for (std::size_t index = 0; index < checked.size(); ++index) {
                if (!(*part.replaceable)[index])
                    cannot.push_back(checked[index].displayName());
            }
            assign(found_.cannotReplace, std::move(cannot), Field::cannotReplace);
        }
        if (isWorking_)
            assign(progress_, part.progress, Field::progress);
    };
    auto deliver = [this, ticket, mode, promise](Outcome<SyncScanResult> outcome) {
        scanStop_.reset();
        if (outcome.succeeded() && scanGeneration_.isCurrent(ticket)) {
            if (mode == Mode::bothWays)
                takeOverBothWays(std::move(outcome.value()));
            else
                takeOverOneWay(std::move(outcome.value()));
        }
        assign(isWorking_, false, Field::isWorking);
        promise->finish();
    };
    runInBackgroundWithParts<SyncScanPart>(this, std::move(work), std::move(deliverPart), std::move(deliver));
    return promise->future();
}

void SyncModel::stopScan()
{
    if (scanStop_)
        scanStop_->request_stop();
}

// The sheet keeps the options from changing while a scan runs; should they change anyway, the plan made on
// the helper is dropped and the lists are planned again under the current options.

void SyncModel::takeOverOneWay(SyncScanResult result)
{
    noteUnread(result.blocks);
    assign(found_.sourceFiles, std::move(result.first.files), Field::sourceFiles);
    assign(found_.sourceDirectories, std::move(result.first.directories), Field::sourceDirectories);
    found_.sourceSkipped = std::move(result.first.skipped);
    assign(found_.destinationFiles, std::move(result.second.files), Field::destinationFiles);
    assign(found_.destinationDirectories, std::move(result.second.directories),
           Field::destinationDirectories);
    assign(found_.scanned, true, Field::scanned);
    if (result.options == options_)
        assign(found_.plan, std::move(result.plan), Field::plan);
    else
        planOneWay();
}

void SyncModel::takeOverBothWays(SyncScanResult result)
{
    noteUnread(result.blocks);
    found_.leftSkipped = std::move(result.first.skipped);
    found_.rightSkipped = std::move(result.second.skipped);
    assign(found_.leftFiles, std::move(result.first.files), Field::leftFiles);
    assign(found_.rightFiles, std::move(result.second.files), Field::rightFiles);
    assign(found_.baseline, std::move(result.baseline), Field::baseline);
    setResolutions({});
    assign(found_.stale, {}, Field::stale);
    assign(found_.scanned, true, Field::scanned);
    if (result.bothWaysOptions == bothWaysOptions_)
        adoptBothWaysPlan(std::move(result.bothWaysPlan));
    else
        planBothWays();
}

} // namespace corvane
