#pragma once

// The one refresh of folders that transfers touched. Every finished queue item names the folders it changed
// (the target's folder, and for a move the source's too), and an enqueue names the destination folder it
// made folders in; they are collected, and a quarter of a second after the last of a burst every tab of both
// sides that shows one of them is listed again, keeping its entries on screen until the new listing arrives.
// So thousands of small files landing in one folder cost one listing per tab showing it, not one per file.
//
// A tab matches by its side and its location's text: a tab of this computer and a server tab with the same
// path text are different folders, and only the one on the side the transfer changed is listed again. The
// text is compared as it is: no case folding, no trailing-slash or link handling. A tab showing a flat
// listing is left alone.
//
// Lives on the GUI thread; every member is called there. The quiet time is a single-shot timer on the
// monotonic clock that every new note starts again. Tabs are listed one after another; a note that arrives
// while they are being listed starts a new quiet time and leaves the listing going on.

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/TouchedFolder.h"
#include "TransferCore/TransferOperation.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

class FolderRefresh : public QObject {
    Q_OBJECT
public:
    enum class Field {
        changedFolders,
        refreshAfterChange,
    };
    Q_ENUM(Field)

    static constexpr std::chrono::milliseconds quietTime{250};

    // Every tab of both sides, left side first, each side in tab order, as they are when asked.
    using AllTabs = std::function<std::vector<QPointer<PaneModel>>()>;

    explicit FolderRefresh(AllTabs tabs, QObject *parent = nullptr);

    // The folders a finished item changed: the target's folder on the destination side, then, for a move
    // only, the source's folder on the source side. `sides`: the keys of the item's job's source and
    // destination (QueueModel::sidesOfJob); none when the job is no longer held. The last component is taken
    // off as text ("/c.txt" gives "/").
    static std::vector<TouchedFolder>
    foldersTouched(const std::optional<std::pair<std::string, std::string>> &sides,
                   const std::string &sourcePath, const std::string &targetPath, TransferOperation operation);

    // The folders noted since the last refresh; empty between refreshes.
    const std::set<TouchedFolder> &changedFolders() const { return changedFolders_; }
    // Whether a refresh waits for its quiet time to end.
    bool refreshIsPending() const { return timer_.isActive(); }
    // How many refreshes have taken their folders so far (each lists its matching tabs in turn).
    std::int64_t refreshCount() const { return refreshCount_; }

    // Adds `folders` and starts the quiet time again.
    void note(const std::vector<TouchedFolder> &folders);

signals:
    void changed(corvane::FolderRefresh::Field field);

private:
    void refresh();

    AllTabs tabs_;
    std::set<TouchedFolder> changedFolders_;
    QTimer timer_;
    std::int64_t refreshCount_ = 0;
};

} // namespace corvane
