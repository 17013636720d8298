// A pane's attribute change: the permission bits and the modification time of the selected entries, and
// with a recursive change of everything its walk reaches below the selected folders. One background task
// does it item by item, asking the service what it can do for each; every item gets an outcome and nothing
// stops the run.

#include "Corvane/Pane/PaneAttributes.h"

#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneTexts.h"
#include "Corvane/Threads/FutureSteps.h"
#include "TransferCore/Listing/CountText.h"

namespace corvane {
namespace {

using PaneTexts::translated;
using ItemOutcome = AttributeChange::Outcome;
using Result = AttributeChange::Result;

// Carries one change out over one service, item after item.
class AttributeRun {
public:
    // Keeps only a reference to the change, which must therefore outlive the run; in
    // changeAttributes the background task owns it for the whole call.
    AttributeRun(std::shared_ptr<FileService> service, const AttributeChange &change, std::stop_token stop)
        : service_(std::move(service)), change_(change), stop_(std::move(stop))
    {}

    // Moves the collected results out at the end, so an object is good for one run. An entry's own
    // result is added before those of its walk, which gives the order the header promises.
    std::vector<Result> run(const std::vector<AttributeChange::Target> &targets)
    {
        for (const AttributeChange::Target &target : targets) {
            if (!target.path)
                continue;
            if (change_.applies(target.entry.kind))
                results_.push_back({*target.path, apply(*target.path, target.entry.permissions)});
            // Independent of the test above: a recursive change goes below a selected folder even
            // when it does not apply to folders themselves.
            if (change_.isRecursive && target.entry.kind == RemoteEntry::Kind::directory)
                walk(*target.path);
        }
        return std::move(results_);
    }

private:
    // Changes what lies below one folder and then adds the notes about what was not reached. The
    // notes carry the folder's own path, so one folder can appear up to three times in the
    // results: its own outcome, the unreadable folders and the limit.
    void walk(const std::string &folder)
    {
        // The whole walk is finished before the first item found by it is changed.
        const TreeWalk::Collected collected = change_.reachedInside(service_, folder, stop_);
        for (const TreeWalk::Found &found : collected.found) {
            // A stop request is noticed between two items; those after it get no result.
            if (stop_.stop_requested())
                break;
            results_.push_back({found.path, apply(found.path, found.entry.permissions)});
        }
        if (collected.report.unreadable > 0)
            results_.push_back(
                {folder, ItemOutcome::notAttempted(translated(
                             pluralForm(collected.report.unreadable, "%1 folder underneath could not be read",
                                        "%1 folders underneath could not be read")
                                 .data(),
                             {std::to_string(collected.report.unreadable)}))});
        // A walk cut short at a limit would otherwise read as a complete change.
        if (collected.report.ending == TreeWalk::Ending::reachedEntryLimit)
            results_.push_back(
                {folder, ItemOutcome::notAttempted(translated(
                             "the walk stopped after %1 items, so the items beyond them were not changed",
                             {std::to_string(AttributeChange::walkLimits.maxEntries)}))});
        else if (collected.report.ending == TreeWalk::Ending::reachedDepthLimit)
            results_.push_back(
                {folder,
                 ItemOutcome::notAttempted(translated(
                     "the walk stopped %1 levels down, so the folders deeper than that were not changed",
                     {std::to_string(AttributeChange::walkLimits.maxDepth)}))});
    }

    // Gives one outcome for both parts of the change, permissions first. When the permissions
    // cannot be changed the method returns there, so the modification time of that item is left
    // alone even if the location could set it.
    ItemOutcome apply(const std::string &path, std::optional<std::uint16_t> listedBits)
    {
        const Capabilities capabilities = service_->capabilities();
        if (change_.mask.changesAnything()) {
            if (!capabilities.supports(Capability::permissions))
                return ItemOutcome::notAttempted(
                    translated("this location did not say it can change permissions"));
            // The mask alters existing bits, so it needs a starting value. The bits from the
            // listing are used when there are any, and the service is asked with stat only when
            // there are none, which saves a request for each item that came with its bits.
            std::optional<std::uint16_t> bits = listedBits;
            if (!bits) {
                try {
                    bits = service_->stat(path, stop_).permissions;
                } catch (const std::exception &) {
                    // Reported below as bits nobody could tell.
                }
            }
            if (!bits)
                return ItemOutcome::notAttempted(
                    translated("the current permissions were not reported, so there is nothing to change"));
            try {
                service_->setPermissions(change_.mask.applyingPermissions(*bits), path, stop_);
            } catch (const std::exception &error) {
                return ItemOutcome::failed(error.what());
            }
        }
        if (!change_.modificationDate)
            return ItemOutcome::changed();
        if (!capabilities.supports(Capability::timestamps))
            return ItemOutcome::notAttempted(
                translated("this location did not say it can set modification times"));
        // New permissions may already be in place here; a failure to set the time still makes the
        // outcome of the whole item a failed one.
        try {
            service_->setModificationTime(*change_.modificationDate, path, stop_);
        } catch (const std::exception &error) {
            return ItemOutcome::failed(error.what());
        }
        return ItemOutcome::changed();
    }

    std::shared_ptr<FileService> service_;
    const AttributeChange &change_;
    std::stop_token stop_;
    std::vector<Result> results_;
};

} // namespace

// Collects everything the task needs from the pane before starting it: the full paths here and the
// service in the capture below. The task itself never touches the pane, and a pane that changes
// its service meanwhile does not redirect a run under way.
QFuture<std::vector<AttributeChange::Result>> changeAttributes(PaneModel &pane, AttributeChange change,
                                                               const std::vector<RemoteEntry> &entries)
{
    std::vector<AttributeChange::Target> targets;
    for (const RemoteEntry &entry : entries)
        targets.push_back({entry, pane.fullPath(entry)});
    auto promise = startedPromise<std::vector<Result>>();
    runInBackground(
        &pane,
        [service = pane.service(), change = std::move(change), targets = std::move(targets)](
            std::stop_token stop) { return AttributeRun(service, change, std::move(stop)).run(targets); },
        [&pane, promise](const Outcome<std::vector<Result>> &outcome) {
            // The run records every failure as an outcome; nothing else is thrown there.
            std::vector<Result> results = outcome.succeeded() ? outcome.value() : std::vector<Result>{};
            // The results are handed over only after the reload has finished, so whoever waits for
            // them finds the pane already listed again.
            whenFinished(pane.navigation().reload(true), &pane, [promise, results = std::move(results)] {
                promise->addResult(results);
                promise->finish();
            });
        });
    return promise->future();
}

} // namespace corvane
