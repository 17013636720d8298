#include "Corvane/Pane/FolderRefresh.h"

#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PanesInTurn.h"
#include "TransferCore/PathText.h"

namespace corvane {

FolderRefresh::FolderRefresh(AllTabs tabs, QObject *parent) : QObject(parent), tabs_(std::move(tabs))
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(quietTime);
    connect(&timer_, &QTimer::timeout, this, &FolderRefresh::refresh);
}

std::vector<std::string> FolderRefresh::foldersTouched(const std::string &sourcePath,
                                                       const std::string &targetPath,
                                                       TransferOperation operation)
{
    std::vector<std::string> folders{PathText::folderOf(targetPath)};
    if (operation == TransferOperation::move)
        folders.push_back(PathText::folderOf(sourcePath));
    return folders;
}

void FolderRefresh::note(const std::vector<std::string> &folders)
{
    bool added = false;
    for (const std::string &folder : folders)
        added = changedFolders_.insert(folder).second || added;
    if (added)
        emit changed(Field::changedFolders);
    timer_.start();
    emit changed(Field::refreshAfterChange);
}

void FolderRefresh::refresh()
{
    std::unordered_set<std::string> taken;
    taken.swap(changedFolders_);
    ++refreshCount_;
    emit changed(Field::refreshAfterChange);
    if (taken.empty())
        return;
    emit changed(Field::changedFolders);
    inTurn(this, tabs_(), [taken](PaneModel &tab) -> std::optional<QFuture<void>> {
        if (tab.flat().title() || !taken.contains(tab.location()))
            return std::nullopt;
        return tab.navigation().reload(true);
    });
}

} // namespace corvane
