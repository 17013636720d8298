/*
 * Returns the other pane's folder only when the volume found to contain it has the same path as
 * the chosen one; the early checks spare that search.
 */
#include "Corvane/Volumes/VolumeChoice.h"

#include "Corvane/Volumes/VolumesModel.h"

namespace corvane::VolumeChoice {

std::string folderToOpen(const MountedVolume &chosen, const std::string &location, const OtherPane &other,
                         const std::vector<MountedVolume> &volumes)
{
    if (other.isRemote || other.insideArchive || other.location == location)
        return chosen.path;
    const auto otherVolume = VolumesModel::volumeContaining(volumes, other.location);
    return otherVolume && otherVolume->path == chosen.path ? other.location : chosen.path;
}

} // namespace corvane::VolumeChoice
