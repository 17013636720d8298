/*
 * Collects touched folders in a set, lets a restartable timer decide when a burst is over, then
 * takes the set and walks the tabs, reloading those that match. foldersTouched turns one finished
 * transfer into the folders that note accepts; refresh runs only from the timer.
 */
#include "Corvane/Pane/FolderRefresh.h"

#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PanesInTurn.h"
#include "TransferCore/PathText.h"
#include "TransferCore/SideKey.h"

namespace corvane {

FolderRefresh::FolderRefresh(AllTabs tabs, QObject *parent) : QObject(parent), tabs_(std::move(tabs))
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(quietTime);
    connect(&timer_, &QTimer::timeout, this, &FolderRefresh::refresh);
}

std::vector<TouchedFolder>
FolderRefresh::foldersTouched(const std::optional<std::pair<std::string, std::string>> &sides,
                              const std::string &sourcePath, const std::string &targetPath,
                              TransferOperation operation)
{
    std::vector<TouchedFolder> folders{
        {sides ? std::optional(sides->second) : std::nullopt, PathText::folderOf(targetPath)}};
    if (operation == TransferOperation::move)
        folders.push_back(
            {sides ? std::optional(sides->first) : std::nullopt, PathText::folderOf(sourcePath)});
    return folders;
}

void FolderRefresh::note(const std::vector<TouchedFolder> &folders)
{
    bool added = false;
    // insert stands before `||`, so a folder is inserted even when an earlier one was already new.
    for (const TouchedFolder &folder : folders)
        added = changedFolders_.insert(folder).second || added;
    if (added)
        emit changed(Field::changedFolders);
    // Starting a running timer restarts it, also when no folder was new.
    timer_.start();
    emit changed(Field::refreshAfterChange);
}

void FolderRefresh::refresh()
{
    std::set<TouchedFolder> taken;
    // Swapping empties the member before any tab is listed, so later notes gather for the next
    // refresh.
    taken.swap(changedFolders_);
    ++refreshCount_;
    emit changed(Field::refreshAfterChange);
    if (taken.empty())
        return;
    emit changed(Field::changedFolders);
    inTurn(this, tabs_(), [taken](PaneModel &tab) -> std::optional<QFuture<void>> {
        const std::string side = sideKey(tab.profile() ? std::optional(tab.profile()->id()) : std::nullopt);
        // A folder noted without a side matches by path alone, on either side.
        if (tab.flat().title() ||
            !(taken.contains({side, tab.location()}) || taken.contains({std::nullopt, tab.location()})))
            return std::nullopt;
        return tab.navigation().reload(true);
    });
}

} // namespace corvane
