/*
 * Keeps the settings, plans, conflict decisions and counts of one synchronisation sheet in step. A
 * new mode or direction throws away the scan, while new options plan again from the listings
 * already held. Field changes go through assign, which emits only on a real difference and drops
 * the cached counts that relied on the old value. Both planners do nothing until a scan has been
 * taken over, and a new two-way plan also prunes the decisions made for the one before it.
 */
#include "Corvane/Sync/SyncModel.h"

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Shared/CountWords.h"
#include "Corvane/Sync/SyncPlanning.h"
#include "TransferCore/SideKey.h"
#include "TransferCore/Sync/SyncSafety.h"

namespace corvane {

SyncModel::Side SyncModel::Side::of(const PaneModel &pane)
{
    return Side{pane.service(), pane.place(), pane.profile()};
}

QString SyncModel::Side::displayName() const
{
    return profile ? QString::fromStdString(profile->name) : SyncModel::tr("this computer");
}

// Members are initialised in the order the class declares them. pair_ and scannedSides_ read left_
// and right_, so they must stay declared after both.
SyncModel::SyncModel(PaneModel &left, PaneModel &right, std::shared_ptr<SyncBaselineStore> baselines,
                     QObject *parent)
    : QObject(parent), leftPane_(&left), rightPane_(&right), left_(Side::of(left)), right_(Side::of(right)),
      baselines_(std::move(baselines)),
      pair_(SyncPair::make(left_.key(), left_.place.path(), right_.key(), right_.place.path())),
      scannedSides_{left_.key(), left_.place.path(), right_.key(), right_.place.path()}
{}

SyncModel::~SyncModel()
{
    // A walk still running is asked to end early; the destructor does not wait for it.
    if (scanStop_)
        scanStop_->request_stop();
}

// -- Settings --

void SyncModel::discardScan(bool bothModes)
{
    // A walk begun under the old settings now carries an outdated generation, so its results are
    // not taken over.
    scanGeneration_.advance();
    assign(found_.plan, {}, Field::plan);
    if (bothModes) {
        assign(found_.bothWaysPlan, {}, Field::bothWaysPlan);
        assign(found_.stale, {}, Field::stale);
    }
    // One flag serves both modes. The listings themselves stay in found_, but neither planner uses
    // them until the next scan sets it again.
    assign(found_.scanned, false, Field::scanned);
}

void SyncModel::setMode(Mode mode)
{
    assign(mode_, mode, Field::mode);
    discardScan(true);
}

void SyncModel::setDirection(Direction direction)
{
    assign(direction_, direction, Field::direction);
    // The direction decides which side source() and destination() give, so listings made for the
    // other direction no longer fit.
    discardScan(false);
}

void SyncModel::setOptions(SyncPlan::Options options)
{
    assign(options_, std::move(options), Field::options);
    planOneWay();
}

void SyncModel::setBothWaysOptions(TwoWaySync::Options options)
{
    assign(bothWaysOptions_, std::move(options), Field::bothWaysOptions);
    planBothWays();
}

void SyncModel::setResolutions(TwoWaySync::Resolutions resolutions)
{
    assign(resolutions_, std::move(resolutions), Field::resolutions);
}

void SyncModel::setResolution(const std::string &relativePath,
                              std::optional<TwoWaySync::Resolution> resolution)
{
    // Works on a copy so that assign can compare old with new and stay silent when nothing
    // changed. No resolution erases the decision, and erasing an absent path does nothing.
    TwoWaySync::Resolutions resolutions = resolutions_;
    if (resolution)
        resolutions[relativePath] = *resolution;
    else
        resolutions.erase(relativePath);
    setResolutions(std::move(resolutions));
}

// -- Plans and counts --

void SyncModel::noteUnread(const SyncDeletionBlocks &blocks)
{
    // Both planners read this flag when called, so it must be set before planning for the block to
    // take effect.
    assign(found_.deletionsBlocked, blocks.blockDeletions(), Field::deletionsBlocked);
    QStringList sentences;
    if (blocks.unreadCount > 0)
        sentences << CountWords::counted(
                         "SyncModel", static_cast<std::int64_t>(blocks.unreadCount),
                         "%1 folder could not be read: %2. Nothing is planned for deletion, "
                         "because a folder that was not read looks like one that is empty.",
                         "%1 folders could not be read, starting with %2. Nothing is planned for "
                         "deletion, because a folder that was not read looks like one that is "
                         "empty.")
                         .arg(QString::fromStdString(blocks.firstUnread));
    for (const QString &side : blocks.emptiedSides)
        sentences << tr("%1 holds none of the files it had after the last run, so nothing is planned for "
                        "deletion.")
                         .arg(side);
    // Without a sentence the earlier message stays. The explicit optional gives assign the same
    // type for the member and the value.
    if (!sentences.isEmpty())
        assign(message_, std::optional(sentences.join(QLatin1Char(' '))), Field::message);
}

void SyncModel::planOneWay()
{
    if (!found_.scanned)
        return;
    // The lists were filled for the current direction, since changing it clears `scanned`; their
    // paths therefore match source() and destination().
    const SyncPlanning::OneWayLists lists{found_.sourceFiles,        found_.destinationFiles,
                                          found_.sourceDirectories,  found_.destinationDirectories,
                                          found_.sourceSkipped,      source().place.path(),
                                          destination().place.path()};
    assign(found_.plan, SyncPlanning::oneWay(lists, options_, found_.deletionsBlocked), Field::plan);
}

void SyncModel::planBothWays()
{
    // `scanned` does not tell which mode was scanned, so the mode is checked as well.
    if (!found_.scanned || mode_ != Mode::bothWays)
        return;
    const SyncPlanning::BothWaysLists lists{found_.leftFiles,    found_.rightFiles, found_.leftSkipped,
                                            found_.rightSkipped, found_.baseline,   left_.place.path(),
                                            right_.place.path()};
    adoptBothWaysPlan(SyncPlanning::bothWays(lists, bothWaysOptions_, found_.deletionsBlocked));
}

void SyncModel::adoptBothWaysPlan(std::vector<TwoWaySync::Entry> plan)
{
    // Stored first because the loop below reads the new plan from found_; `plan` has been moved
    // from by then.
    assign(found_.bothWaysPlan, std::move(plan), Field::bothWaysPlan);
    TwoWaySync::Resolutions kept;
    for (const TwoWaySync::Entry &entry : found_.bothWaysPlan) {
        // Matches by path alone. With decisions for a and b and a new plan holding only b, the
        // decision for a is dropped.
        if (const auto found = resolutions_.find(entry.relativePath); found != resolutions_.end())
            kept.insert(*found);
    }
    setResolutions(std::move(kept));
}

SyncModel::OneWayCounts SyncModel::oneWayCounts() const
{
    // The cache holds only as long as found_.plan is changed through assign; a direct write would
    // leave old counts here.
    if (oneWayCounts_)
        return *oneWayCounts_;
    OneWayCounts counts;
    for (const SyncPlan::Entry &entry : found_.plan) {
        switch (entry.action) {
        case SyncPlan::Action::create:
        // Folders count with new files: two files and one folder to make give 3 created.
        case SyncPlan::Action::createDirectory:
            ++counts.created;
            break;
        case SyncPlan::Action::replace:
            ++counts.changed;
            break;
        case SyncPlan::Action::removeFromDestination:
            ++counts.removed;
            break;
        case SyncPlan::Action::skip:
            ++counts.matching;
            break;
        }
    }
    oneWayCounts_ = counts;
    return counts;
}

SyncModel::BothWaysCounts SyncModel::bothWaysCounts() const
{
    if (bothWaysCounts_)
        return *bothWaysCounts_;
    BothWaysCounts counts;
    // Takes the plan together with the decisions, which is why assign drops these counts when
    // either changes.
    TwoWaySync::visitWork(found_.bothWaysPlan, resolutions_, [&](TwoWaySync::WorkList list, const auto &) {
        switch (list) {
        case TwoWaySync::WorkList::copiesToRight:
            ++counts.toRight;
            break;
        case TwoWaySync::WorkList::copiesToLeft:
            ++counts.toLeft;
            break;
        case TwoWaySync::WorkList::removalsFromRight:
        case TwoWaySync::WorkList::removalsFromLeft:
            ++counts.removed;
            break;
        }
    });
    // Conflicts are counted from the plan itself, so a decided one still counts as a conflict. Of
    // three conflicts, one resolved to a copy, one set to skip and one untouched, conflicts is 3
    // and undecided 2.
    for (const TwoWaySync::Entry &entry : found_.bothWaysPlan) {
        if (entry.action.kind != TwoWaySync::Action::Kind::conflict)
            continue;
        ++counts.conflicts;
        const auto found = resolutions_.find(entry.relativePath);
        // An explicit skip counts as undecided, just like no decision.
        if (found == resolutions_.end() || found->second == TwoWaySync::Resolution::skip)
            ++counts.undecided;
    }
    bothWaysCounts_ = counts;
    return counts;
}

} // namespace corvane
