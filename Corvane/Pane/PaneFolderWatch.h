#pragma once

// The folder of one pane as it is on its disk: the watcher of a folder on this computer, the refresh that
// follows what the watcher sees, and the free space of a server's folder. GUI thread only; the free space
// emits changed(field) only when it differs.

#include "Corvane/Pane/PaneWhereabouts.h"
#include "Corvane/Threads/Background.h"
#include "Platform/DirectoryWatcher.h"
#include "TransferCore/RemoteEntry.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class PaneEntries;
class PaneFlatView;
class PaneSelection;
class PaneSizes;
class UserDefaults;
struct PaneFactories;

class PaneFolderWatch : public QObject {
    Q_OBJECT
public:
    enum class Field { remoteFreeBytes };
    Q_ENUM(Field)

    // What a refresh after a disk change touches of the pane, and what it tells when the folder was listed.
    struct Parts {
        const PaneFlatView &flat;
        PaneEntries &entries;
        PaneSelection &selection;
        PaneSizes &sizes;
        std::function<void()> folderListed;
    };

    // Watches the folder `where` says. `defaults` holds "browser.watchFolders" and must outlive the pane; so
    // must `factories`.
    PaneFolderWatch(PaneWhereabouts where, Parts parts, UserDefaults &defaults,
                    const PaneFactories &factories, QObject *parent = nullptr);
    ~PaneFolderWatch() override;

    // Watches the pane's folder anew, when it is a folder on this computer (not a server, not an archive).
    void restart();
    bool hasWatcher() const { return watcher_ != nullptr; }
    // The watcher saw a change in the folder or directly inside it: lists the folder again in the background,
    // strictly, and replaces the entries only when they differ, keeping the cursor, the marks and the sizes
    // of unchanged folders. Ignored while "browser.watchFolders" is off, for a server pane, a flat listing, a
    // listing under way or failed, and while such a refresh already runs. Failures are silent.
    void refreshAfterDiskChange();
    bool isFollowingDisk() const { return isFollowingDisk_; }

    // The free space of a server pane's folder; none for any other pane.
    std::optional<std::int64_t> remoteFreeBytes() const { return remoteFreeBytes_; }
    void setRemoteFreeBytes(std::optional<std::int64_t> bytes);
    // Asks a server pane's service for the free space at its location; answers for a folder the pane has
    // left are dropped. Any other pane has none.
    void refreshRemoteFreeSpace();
    void shutDown();

signals:
    void changed(corvane::PaneFolderWatch::Field field);

private:
    void applyDiskListing(const std::string &listed, const Outcome<std::vector<RemoteEntry>> &outcome);

    const PaneWhereabouts where_;
    const Parts parts_;
    UserDefaults &defaults_;
    const PaneFactories &factories_;
    std::unique_ptr<DirectoryWatcher> watcher_;
    bool isFollowingDisk_ = false;
    std::optional<std::int64_t> remoteFreeBytes_;
};

} // namespace corvane
