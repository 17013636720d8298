#include "Corvane/Sync/SyncModel.h"

#include "Corvane/PaneModel.h"
#include "TransferCore/Sync/SyncSafety.h"

#include <algorithm>

namespace corvane {

SyncModel::Side SyncModel::Side::of(const PaneModel &pane)
{
    return Side{pane.service(), pane.location(), pane.profile()};
}

std::string SyncModel::Side::key() const
{
    return profile ? profile->id().toString() : std::string("local");
}

QString SyncModel::Side::displayName() const
{
    return profile ? QString::fromStdString(profile->name) : SyncModel::tr("this computer");
}

SyncModel::SyncModel(PaneModel &left, PaneModel &right, std::shared_ptr<SyncBaselineStore> baselines,
                     QObject *parent)
    : QObject(parent), leftPane_(&left), rightPane_(&right), left_(Side::of(left)), right_(Side::of(right)),
      baselines_(std::move(baselines)),
      pair_(SyncPair::make(left_.key(), left_.location, right_.key(), right_.location)),
      scannedSides_{left_.key(), left_.location, right_.key(), right_.location}
{}

SyncModel::~SyncModel()
{
    if (scanStop_)
        scanStop_->request_stop();
}

std::array<std::string, 4> SyncModel::currentSides() const
{
    if (!leftPane_ || !rightPane_)
        return {};
    const Side left = Side::of(*leftPane_);
    const Side right = Side::of(*rightPane_);
    return {left.key(), left.location, right.key(), right.location};
}

// -- Settings --

void SyncModel::discardScan(bool bothModes)
{
    scanGeneration_.advance();
    assign(plan_, {}, Field::plan);
    if (bothModes) {
        assign(bothWaysPlan_, {}, Field::bothWaysPlan);
        assign(stale_, {}, Field::stale);
    }
    assign(scanned_, false, Field::scanned);
}

void SyncModel::setMode(Mode mode)
{
    assign(mode_, mode, Field::mode);
    discardScan(true);
}

void SyncModel::setDirection(Direction direction)
{
    assign(direction_, direction, Field::direction);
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
    TwoWaySync::Resolutions resolutions = resolutions_;
    if (resolution)
        resolutions[relativePath] = *resolution;
    else
        resolutions.erase(relativePath);
    setResolutions(std::move(resolutions));
}

// -- Plans and counts --

void SyncModel::noteUnread(const std::vector<const SkippedEntry *> &unread,
                           const std::vector<QString> &emptiedSides)
{
    assign(deletionsBlocked_, !unread.empty() || !emptiedSides.empty(), Field::deletionsBlocked);
    QStringList sentences;
    if (!unread.empty())
        sentences << tr("%1 folder(s) could not be read, starting with %2. Nothing is planned for deletion, "
                        "because a folder that was not read looks like one that is empty.")
                         .arg(unread.size())
                         .arg(QString::fromStdString(unread.front()->path));
    for (const QString &side : emptiedSides)
        sentences << tr("%1 holds none of the files it had after the last run, so nothing is planned for "
                        "deletion.")
                         .arg(side);
    if (!sentences.isEmpty())
        assign(message_, std::optional(sentences.join(QLatin1Char(' '))), Field::message);
}

void SyncModel::planOneWay()
{
    if (!scanned_)
        return;
    SyncPlan::Options options = options_;
    options.removesExtras = options_.removesExtras && !deletionsBlocked_;
    assign(plan_,
           SyncPlan::plan(sourceFiles_, destinationFiles_, destination().location, sourceDirectories_,
                          destinationDirectories_, options),
           Field::plan);
}

void SyncModel::planBothWays()
{
    if (!scanned_ || mode_ != Mode::bothWays)
        return;
    TwoWaySync::Options options = bothWaysOptions_;
    options.propagatesDeletions = bothWaysOptions_.propagatesDeletions && !deletionsBlocked_;
    options.deletionsBlocked = bothWaysOptions_.deletionsBlocked || deletionsBlocked_;
    std::vector<TwoWaySync::Entry> plan =
        TwoWaySync::plan(leftFiles_, rightFiles_, left_.location, right_.location, baseline_, options);
    SyncSafety::keepSkippedFiles(plan, leftSkipped_, rightSkipped_);
    assign(bothWaysPlan_, std::move(plan), Field::bothWaysPlan);

    TwoWaySync::Resolutions kept;
    for (const TwoWaySync::Entry &entry : bothWaysPlan_) {
        if (const auto found = resolutions_.find(entry.relativePath); found != resolutions_.end())
            kept.insert(*found);
    }
    setResolutions(std::move(kept));
}

SyncModel::OneWayCounts SyncModel::oneWayCounts() const
{
    OneWayCounts counts;
    for (const SyncPlan::Entry &entry : plan_) {
        switch (entry.action) {
        case SyncPlan::Action::create:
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
    return counts;
}

SyncModel::BothWaysCounts SyncModel::bothWaysCounts() const
{
    const TwoWaySync::Work work = TwoWaySync::work(bothWaysPlan_, resolutions_);
    BothWaysCounts counts;
    counts.toRight = static_cast<std::int64_t>(work.copiesToRight.size());
    counts.toLeft = static_cast<std::int64_t>(work.copiesToLeft.size());
    counts.removed = static_cast<std::int64_t>(work.removalsFromRight.size() + work.removalsFromLeft.size());
    for (const TwoWaySync::Entry &entry : bothWaysPlan_) {
        if (entry.action.kind != TwoWaySync::Action::Kind::conflict)
            continue;
        ++counts.conflicts;
        const auto found = resolutions_.find(entry.relativePath);
        if (found == resolutions_.end() || found->second == TwoWaySync::Resolution::skip)
            ++counts.undecided;
    }
    return counts;
}

bool SyncModel::hasChanges() const
{
    return std::ranges::any_of(
        plan_, [](const SyncPlan::Entry &entry) { return entry.action != SyncPlan::Action::skip; });
}

} // namespace corvane
