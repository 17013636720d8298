/*
 * Connects the two sides of panes with the mounted volumes. It gathers the state of the opposite
 * pane for VolumeChoice, passes new tabs on to the focused side, and turns the outcome of marking
 * a list of names into a notice sent through said(). It keeps references to the sides and the
 * volumes and no state of its own.
 */
#include "Corvane/Volumes/PanePlacesController.h"

#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Shared/CountWords.h"
#include "Corvane/Volumes/VolumeChoice.h"
#include "Corvane/Volumes/VolumesModel.h"
#include "TransferCore/Listing/SelectionText.h"

#include <QStringList>

#include <algorithm>

namespace corvane {

PanePlacesController::PanePlacesController(PaneSides &sides, VolumesModel &volumes, QObject *parent)
    : QObject(parent), sides_(sides), volumes_(volumes)
{}

std::string PanePlacesController::folderToOpenOnVolume(const MountedVolume &volume,
                                                       const PaneModel &pane) const
{
    const PaneModel &other = sides_.paneOpposite(pane);
    // A pane with a beforeArchive() value counts as being inside an archive, which rules its
    // folder out as a target.
    const VolumeChoice::OtherPane place{other.location(), other.isRemote(),
                                        other.beforeArchive().has_value()};
    return VolumeChoice::folderToOpen(volume, pane.location(), place, volumes_.volumes());
}

QFuture<void> PanePlacesController::openFolderInNewTab(const std::string &path)
{
    return sides_.focusedTabs().openInNewTab(path);
}

void PanePlacesController::selectListedNames(std::string_view text)
{
    PaneModel &pane = sides_.focusedPane();
    const std::vector<std::string> missing = pane.marks().selectNames(SelectionText::names(text));
    // Read after selectNames(), so the number is of the marks the pane then holds, not of the
    // names in the text.
    const auto selected = static_cast<qlonglong>(pane.selection().cursor().marks.size());
    if (missing.empty()) {
        emit said(AppMessage::notice, CountWords::counted("PanePlacesController", selected,
                                                          "%1 item selected.", "%1 items selected."));
        return;
    }
    QStringList shown;
    // At most three names are shown while the count tells of all: with 5 missing, indexes 0 to 2
    // are listed and the sentence says 5.
    for (std::size_t index = 0; index < std::min<std::size_t>(missing.size(), 3); ++index)
        shown.push_back(QString::fromStdString(missing[index]));
    // The names go in for %2 after the count has replaced %1, and arg() applies to the second
    // sentence alone.
    emit said(
        AppMessage::notice,
        CountWords::counted("PanePlacesController", selected, "%1 item selected.", "%1 items selected.") +
            QLatin1Char(' ') +
            CountWords::counted("PanePlacesController", static_cast<std::int64_t>(missing.size()),
                                "%1 name is not in this folder: %2", "%1 names are not in this folder: %2")
                .arg(shown.join(QStringLiteral(", "))));
}

} // namespace corvane
