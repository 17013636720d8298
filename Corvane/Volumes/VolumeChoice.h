#pragma once

// The folder a pane opens when the user picks a mounted volume for it (its volumes menu, the drives sheet).
// Normally the volume's own path; but when the other pane already shows a folder of this computer on that
// volume, that folder, so that picking the volume the other pane is on lines both panes up. Every doubtful
// case (the other pane on a server or inside an archive, both panes at the same folder, a volume list that
// does not know the other pane's folder) falls back to the volume's own path. Paths compare as exact texts.
// Pure; any thread.

#include "Platform/Mounts.h"

#include <string>
#include <vector>

namespace corvane::VolumeChoice {

// What the choice reads of the other pane.
struct OtherPane {
    std::string location;
    bool isRemote = false;      // shows a server
    bool insideArchive = false; // shows the inside of an archive
};

// The folder to open for `chosen` in a pane at `location`, while the other pane is as `other` says and
// `volumes` are the mounted volumes as last read.
std::string folderToOpen(const MountedVolume &chosen, const std::string &location, const OtherPane &other,
                         const std::vector<MountedVolume> &volumes);

} // namespace corvane::VolumeChoice
