#pragma once

// What a pane's parts read of where the pane is: its place (this computer or a server, and the folder), the
// service it lists through, whether it shows the inside of an archive, and the full path of a shown entry.
// The pane gives each part that needs them; each is read when asked, so it is always the pane's of now.

#include "TransferCore/FileService.h"
#include "TransferCore/Place.h"
#include "TransferCore/RemoteEntry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

struct PaneWhereabouts {
    std::function<const Place &()> place;
    std::function<const std::shared_ptr<FileService> &()> service;
    std::function<bool()> showsArchive;
    // None for a name that is no safe child of the folder.
    std::function<std::optional<std::string>(const RemoteEntry &entry)> fullPath;

    const std::string &location() const { return place().path(); }
    bool onServer() const { return !place().isThisMachine(); }
};

} // namespace corvane
