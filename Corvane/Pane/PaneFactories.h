#pragma once

// What a pane gets from its owner to watch its folder, to show a folder tree and to reach its server again.

#include "Platform/DirectoryWatcher.h"
#include "TransferCore/FileService.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QFuture>

#include <functional>
#include <memory>
#include <string>

namespace corvane {

// The folder tree shown beside a pane's listing.
class PaneFolderTree {
public:
    virtual ~PaneFolderTree() = default;
    // Re-roots the tree at `location` when it differs from the root, cancelling loads in flight.
    virtual void resetRoot(const std::string &location) = 0;
    virtual void cancelLoads() = 0;
};

struct PaneFactories {
    // A watcher of the local folder `folder` that calls `changed` on the GUI thread, or none when the path
    // cannot be watched (no folder, no such path): DirectoryWatcher::make in the application.
    std::function<std::unique_ptr<DirectoryWatcher>(const std::string &folder, std::function<void()> changed)>
        watcher;
    // A folder tree rooted at `root`, or none.
    std::function<std::unique_ptr<PaneFolderTree>(const std::string &root)> tree;
    // The live connection of the server saved as `profile`, made anew when there is none (with the questions
    // of a connect), for a server pane whose connection dropped: ConnectionModel::liveService in the
    // application. Ends on the GUI thread; fails with a TransferError when no connection comes. None: such a
    // pane goes on listing through the connection it has.
    std::function<QFuture<std::shared_ptr<FileService>>(const ConnectionProfile &profile)> liveService;
    // Told on the GUI thread that a server pane's listing found the connection of `service`, which showed
    // the server saved as `profile`, dropped.
    std::function<void(const ConnectionProfile &profile, const std::shared_ptr<FileService> &service)>
        connectionDropped;
};

} // namespace corvane
