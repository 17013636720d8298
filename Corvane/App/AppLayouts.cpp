// The application model's services of where the panes are: the folder a pane opens on a chosen volume, a
// folder in a new tab, and marking the names of a pasted or read list.

#include "Corvane/App/AppMessages.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Volumes/VolumeChoice.h"
#include "TransferCore/Listing/SelectionText.h"

#include <QStringList>

#include <algorithm>

namespace corvane {

std::string AppModel::folderToOpenOnVolume(const VolumesModel::Volume &volume, const PaneModel &pane) const
{
    const PaneModel &other = sides_->paneOpposite(pane);
    const VolumeChoice::OtherPane place{other.location(), other.isRemote(),
                                        other.beforeArchive().has_value()};
    return VolumeChoice::folderToOpen(volume, pane.location(), place, volumes_->volumes());
}

QFuture<void> AppModel::openFolderInNewTab(const std::string &path)
{
    return sides_->focusedTabs().openInNewTab(path);
}

void AppModel::selectListedNames(std::string_view text)
{
    PaneModel &pane = sides_->focusedPane();
    const std::vector<std::string> missing = pane.selectNames(SelectionText::names(text));
    const auto selected = static_cast<qlonglong>(pane.cursor().marks.size());
    if (missing.empty()) {
        messages_->setMessage(AppMessage::notice, tr("%1 item(s) selected.").arg(selected));
        return;
    }
    QStringList shown;
    for (std::size_t index = 0; index < std::min<std::size_t>(missing.size(), 3); ++index)
        shown.push_back(QString::fromStdString(missing[index]));
    messages_->setMessage(AppMessage::notice,
                          tr("%1 item(s) selected. %2 name(s) are not in this folder: %3")
                              .arg(QString::number(selected), QString::number(missing.size()),
                                   shown.join(QStringLiteral(", "))));
}

} // namespace corvane
