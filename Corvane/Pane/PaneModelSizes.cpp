// Folder sizes in a pane: the visible folders are measured one after another on the background helper, on
// command or, for a folder on this computer while "browser.measureLocalFolders" is on, automatically. Each
// size is stored by entry name as soon as it is known (directorySizes); only at the end of a run do the
// complete ones enter the size order (sortableSizes).
//
// Automatic measuring never leaves the volume of the pane's folder and never measures a network or FUSE
// file system. Asking which volume a path lies on touches the disk, so that test runs in the background
// before a measurement starts; the decision is taken again when its answer arrives.

#include "Corvane/Pane/PaneModel.h"

#include "Corvane/Preferences/Preferences.h"
#include "LocalFS/VolumeNumbers.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/UnicodeText.h"

#include <set>

namespace corvane {
namespace {

// The deepest level below a measured folder that is listed.
constexpr int measuringDepth = 64;

} // namespace

std::vector<PaneModel::FolderToMeasure> PaneModel::chooseFolders(bool onlyUnmeasured) const
{
    std::vector<FolderToMeasure> folders;
    for (const RemoteEntry &entry : visibleEntries().entries) {
        if (entry.kind != RemoteEntry::Kind::directory)
            continue;
        if (onlyUnmeasured && directorySizes_.contains(entry.name))
            continue;
        if (flatTitle_) {
            const auto found = flatPaths_.find(entry.name);
            if (found != flatPaths_.end())
                folders.push_back({entry.name, found->second});
        } else if (!PathSafety::checkName(entry.name)) {
            const std::string separator = location_.ends_with('/') ? "" : "/";
            folders.push_back({entry.name, location_ + separator + entry.name});
        }
    }
    return folders;
}

void PaneModel::calculateSizes(bool onlyUnmeasured)
{
    std::vector<FolderToMeasure> folders = chooseFolders(onlyUnmeasured);
    if (!folders.empty())
        startMeasuring(std::move(folders), [](const std::string &) { return true; });
}

bool PaneModel::wantsAutomaticMeasuring() const
{
    return !isRemote_ && !flatTitle_ && !isMeasuring_ && !automaticSizesStopped_ &&
           defaults_.boolValue(PreferenceKeys::measuresLocalFolders);
}

void PaneModel::measureAutomaticallyIfWanted()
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
    const std::int64_t ticket = volumeCheck_.advance();
    const std::string root = location_ + "/";
    runInBackground(
        this,
        [location = location_, root, candidates = std::move(candidates)](std::stop_token) {
            OnVolume found{VolumeNumbers::localVolumeNumber(location), {}};
            if (found.volume) {
                for (const FolderToMeasure &folder : candidates) {
                    if (VolumeNumbers::staysOnVolume(folder.path, root, *found.volume))
                        found.paths.insert(folder.path);
                }
            }
            return found;
        },
        [this, ticket, asked = location_, root](const Outcome<OnVolume> &outcome) {
            if (!volumeCheck_.isCurrent(ticket) || !outcome.succeeded() || !outcome.value().volume ||
                !canonicallyEqual(location_, asked) || !wantsAutomaticMeasuring())
                return;
            // The listing may have moved on meanwhile: measure what is still there and was found on the
            // volume.
            std::vector<FolderToMeasure> folders;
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
            setMeasuringIsAutomatic(isMeasuring_);
        });
}

void PaneModel::startMeasuring(std::vector<FolderToMeasure> folders,
                               DirectorySizer::DescendsInto descendsInto)
{
    measurement_.requestStop();
    setIsMeasuring(true);
    setMeasuringIsAutomatic(false);

    using Measured = std::pair<std::string, DirectorySize>;
    measurement_ = runInBackgroundWithParts<Measured>(
        this,
        [service = service_, folders = std::move(folders), descendsInto = std::move(descendsInto)](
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
            directorySizes_[measured.first] = measured.second;
            emit changed(Field::directorySizes);
        },
        [this](const Outcome<void> &) { measurementEnded(); });
    emit changed(Field::measurement);
}

void PaneModel::measurementEnded()
{
    setIsMeasuring(false);
    SortableSizes sortable = sortableSizes_;
    for (const auto &[name, size] : directorySizes_) {
        if (size.isExact())
            sortable[name] = size.bytes;
    }
    setSortableSizes(std::move(sortable));
    measureAutomaticallyIfWanted();
}

void PaneModel::stopMeasuring()
{
    volumeCheck_.advance();
    if (measurement_.isValid()) {
        measurement_.requestStop();
        measurement_ = {};
        emit changed(Field::measurement);
    }
    setIsMeasuring(false);
}

void PaneModel::keepSizesOfUnchangedFolders(const Content &oldContent)
{
    if (oldContent.kind != Content::Kind::entries || content_.kind != Content::Kind::entries) {
        setDirectorySizes({});
        setSortableSizes({});
        return;
    }
    std::map<std::string, const RemoteEntry *> before;
    for (const RemoteEntry &entry : oldContent.entries)
        before.emplace(entry.name, &entry); // the first entry of a name counts
    std::set<std::string> unchanged;
    for (const RemoteEntry &entry : content_.entries) {
        if (entry.kind != RemoteEntry::Kind::directory)
            continue;
        const auto found = before.find(entry.name);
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

void PaneModel::measuringSettingChanged(bool on)
{
    if (on) {
        setAutomaticSizesStopped(false);
        measureAutomaticallyIfWanted();
        return;
    }
    volumeCheck_.advance();
    if (measuringIsAutomatic_) {
        measurement_.requestStop();
        measurement_ = {};
        emit changed(Field::measurement);
        setIsMeasuring(false);
    }
}

} // namespace corvane
