// Choosing the folders to measure, the automatic rule with its background volume test, one measurement run,
// and what is kept when the listing changes.

#include "Corvane/Pane/PaneSizes.h"

#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/StoredValue.h"
#include "Corvane/Preferences/Preferences.h"
#include "LocalFS/VolumeNumbers.h"
#include "Platform/UserDefaults.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/UnicodeText.h"

#include <set>

namespace corvane {
namespace {

// The deepest level below a measured folder that is listed.
constexpr int measuringDepth = 64;

} // namespace

PaneSizes::PaneSizes(PaneWhereabouts where, const PaneFlatView &flat, const PaneEntries &entries,
                     UserDefaults &defaults, QObject *parent)
    : QObject(parent), where_(std::move(where)), flat_(flat), entries_(entries), defaults_(defaults)
{}

void PaneSizes::setDirectorySizes(DirectorySizes sizes)
{
    if (StoredValue::store(directorySizes_, std::move(sizes)))
        emit changed(Field::directorySizes);
}

void PaneSizes::setSortableSizes(SortableSizes sizes)
{
    const bool differs = StoredValue::store(sortableSizes_, std::move(sizes));
    // Advanced for equal sizes too, and before the signal, so a listener that reads version() sees
    // the new count.
    ++version_;
    if (differs)
        emit changed(Field::sortableSizes);
}

void PaneSizes::setIsMeasuring(bool measuring)
{
    if (StoredValue::store(isMeasuring_, measuring))
        emit changed(Field::isMeasuring);
}

void PaneSizes::setMeasuringIsAutomatic(bool automatic)
{
    if (StoredValue::store(measuringIsAutomatic_, automatic))
        emit changed(Field::measuringIsAutomatic);
}

void PaneSizes::setAutomaticSizesStopped(bool stopped)
{
    if (StoredValue::store(automaticSizesStopped_, stopped))
        emit changed(Field::automaticSizesStopped);
}

// The name is the key a size is stored under, the path is what is measured. The order of the
// visible entries becomes the order of measuring.
std::vector<PaneSizes::FolderToMeasure> PaneSizes::chooseFolders(bool onlyUnmeasured) const
{
    std::vector<FolderToMeasure> folders;
    const PaneFlatView &flat = flat_;
    const std::string &location = where_.location();
    for (const RemoteEntry &entry : entries_.visibleEntries().entries) {
        if (entry.kind != RemoteEntry::Kind::directory)
            continue;
        if (onlyUnmeasured && directorySizes_.contains(entry.name))
            continue;
        if (flat.title()) {
            const auto found = flat.paths().find(entry.name);
            if (found != flat.paths().end())
                folders.push_back({entry.name, found->second});
        } else if (!PathSafety::checkName(entry.name)) {
            // A root location already ends in a slash: "/" and "docs" give "/docs", while "/srv"
            // and "docs" give "/srv/docs".
            const std::string separator = location.ends_with('/') ? "" : "/";
            folders.push_back({entry.name, location + separator + entry.name});
        }
    }
    return folders;
}

void PaneSizes::calculate(bool onlyUnmeasured)
{
    std::vector<FolderToMeasure> folders = chooseFolders(onlyUnmeasured);
    // With nothing to measure, a running measurement is left alone. The rule accepts every path,
    // so unlike the automatic run this one may cross volumes.
    if (!folders.empty())
        startMeasuring(std::move(folders), [](const std::string &) { return true; });
}

// Asked before the volume test and again when its answer arrives. The isMeasuring_ test lets a
// measurement started on command in between go on undisturbed.
bool PaneSizes::wantsAutomaticMeasuring() const
{
    return !where_.onServer() && !flat_.title() && !isMeasuring_ && !automaticSizesStopped_ &&
           defaults_.boolValue(PreferenceKeys::measuresLocalFolders);
}

void PaneSizes::measureAutomaticallyIfWanted()
{
    if (!wantsAutomaticMeasuring())
        return;
    std::vector<FolderToMeasure> candidates = chooseFolders(true);
    if (candidates.empty())
        return;

    struct OnVolume {
        std::optional<std::int64_t> volume; // none: not a local volume, or unreadable
        std::set<std::string> paths;        // of the candidates on that volume
    };
    // Makes the answer of an earlier volume test stale, so only the latest one can start a
    // measurement.
    const std::int64_t ticket = volumeCheck_.advance();
    const std::string root = where_.location() + "/";
    // The first function runs off the GUI thread and therefore works on copies of the location and
    // the candidates; the second uses the members again on the GUI thread.
    runInBackground(
        this,
        [location = where_.location(), root, candidates = std::move(candidates)](std::stop_token) {
            OnVolume found{VolumeNumbers::localVolumeNumber(location), {}};
            if (found.volume) {
                for (const FolderToMeasure &folder : candidates) {
                    if (VolumeNumbers::staysOnVolume(folder.path, root, *found.volume))
                        found.paths.insert(folder.path);
                }
            }
            return found;
        },
        [this, ticket, asked = where_.location(), root](const Outcome<OnVolume> &outcome) {
            // The answer is dropped after a newer test or a stop, a failure, a folder on no local
            // volume, a move to another location, or when the setting or a running measurement now
            // forbids it.
            if (!volumeCheck_.isCurrent(ticket) || !outcome.succeeded() || !outcome.value().volume ||
                !canonicallyEqual(where_.location(), asked) || !wantsAutomaticMeasuring())
                return;
            // The listing may have moved on meanwhile: measure what is still there and was found on the
            // volume.
            std::vector<FolderToMeasure> folders;
            // With a and b found on the volume and the listing now holding b and c, only b is
            // measured, since c was not tested.
            for (FolderToMeasure &folder : chooseFolders(true)) {
                if (outcome.value().paths.contains(folder.path))
                    folders.push_back(std::move(folder));
            }
            if (folders.empty())
                return;
            const std::int64_t volume = *outcome.value().volume;
            startMeasuring(std::move(folders), [root, volume](const std::string &path) {
                return VolumeNumbers::staysOnVolume(path, root, volume);
            });
            // Has to follow startMeasuring, which clears the flag for every run.
            setMeasuringIsAutomatic(isMeasuring_);
        });
}

void PaneSizes::startMeasuring(std::vector<FolderToMeasure> folders,
                               DirectorySizer::DescendsInto descendsInto)
{
    measurement_.requestStop();
    setIsMeasuring(true);
    setMeasuringIsAutomatic(false);

    using Measured = std::pair<std::string, DirectorySize>;
    measurement_ = runInBackgroundWithParts<Measured>(
        this,
        [service = where_.service(), folders = std::move(folders), descendsInto = std::move(descendsInto)](
            std::stop_token stop, const std::function<void(Measured)> &post) {
            const DirectorySizer sizer(*service, measuringDepth, descendsInto);
            for (const FolderToMeasure &folder : folders) {
                if (stop.stop_requested())
                    return;
                DirectorySize size = sizer.measure(folder.path, stop);
                // A measurement cut short by the stop is no answer; one posted after it is dropped anyway.
                if (stop.stop_requested())
                    return;
                post({folder.name, size});
            }
        },
        [this](Measured measured) {
            // A full recalculation overwrites the old sizes one by one; folders not reached yet
            // keep theirs.
            directorySizes_[measured.first] = measured.second;
            emit changed(Field::directorySizes);
        },
        [this](const Outcome<void> &) { measurementEnded(); });
}

void PaneSizes::measurementEnded()
{
    // Cleared first, because measureAutomaticallyIfWanted below refuses while a measurement is
    // marked as running.
    setIsMeasuring(false);
    // Starts from the present size order, so a folder without an exact new size keeps its earlier
    // value. With only docs in it at 10, an exact 25 for docs and an inexact size for src give
    // docs 25 and still no src.
    SortableSizes sortable = sortableSizes_;
    for (const auto &[name, size] : directorySizes_) {
        if (size.isExact())
            sortable[name] = size.bytes;
    }
    setSortableSizes(std::move(sortable));
    // Picks up folders that came into view during the run; those with a stored size are not chosen
    // again.
    measureAutomaticallyIfWanted();
}

void PaneSizes::stopMeasuring()
{
    // Also cancels an automatic run still waiting for its volume test, which has no measurement to
    // stop yet.
    volumeCheck_.advance();
    if (measurement_.isValid()) {
        measurement_.requestStop();
        measurement_ = {};
    }
    setIsMeasuring(false);
}

void PaneSizes::reset()
{
    // The order matters: the rule at the end needs isMeasuring_ and automaticSizesStopped_ to be
    // false, and the emptied sizes let folders measured before count as unmeasured.
    stopMeasuring();
    setAutomaticSizesStopped(false);
    setDirectorySizes({});
    setSortableSizes({});
    measureAutomaticallyIfWanted();
}

void PaneSizes::shutDown()
{
    stopMeasuring();
}

void PaneSizes::keepSizesOfUnchangedFolders(const PaneContent &oldContent)
{
    const PaneContent &content = entries_.content();
    // Sizes are carried over only between two entry listings; another kind on either side leaves
    // nothing to compare.
    if (oldContent.kind != PaneContent::Kind::entries || content.kind != PaneContent::Kind::entries) {
        setDirectorySizes({});
        setSortableSizes({});
        return;
    }
    std::map<std::string, const RemoteEntry *> before;
    for (const RemoteEntry &entry : oldContent.entries)
        before.emplace(entry.name, &entry); // the first entry of a name counts
    std::set<std::string> unchanged;
    for (const RemoteEntry &entry : content.entries) {
        if (entry.kind != RemoteEntry::Kind::directory)
            continue;
        const auto found = before.find(entry.name);
        // Whole entries are compared. With folder a unchanged, b altered and c new, only the sizes
        // of a survive; those of a removed folder go too.
        if (found != before.end() && *found->second == entry)
            unchanged.insert(entry.name);
    }
    DirectorySizes sizes;
    for (const auto &[name, size] : directorySizes_) {
        if (unchanged.contains(name))
            sizes.emplace(name, size);
    }
    SortableSizes sortable;
    for (const auto &[name, bytes] : sortableSizes_) {
        if (unchanged.contains(name))
            sortable.emplace(name, bytes);
    }
    setDirectorySizes(std::move(sizes));
    setSortableSizes(std::move(sortable));
}

void PaneSizes::measuringSettingChanged(bool on)
{
    if (on) {
        setAutomaticSizesStopped(false);
        measureAutomaticallyIfWanted();
        return;
    }
    // A volume test may still be under way although no measurement has started.
    volumeCheck_.advance();
    // A run started on command has this flag false and goes on after the setting is switched off.
    if (measuringIsAutomatic_) {
        measurement_.requestStop();
        measurement_ = {};
        setIsMeasuring(false);
    }
}

} // namespace corvane
