#pragma once

// Where the panes go: the folder a pane opens on a chosen volume, a folder in a new tab of the focused side,
// and the names of a pasted or read list marked in the focused pane.
//
// Lives on the GUI thread; every member is called there and returns at once. Its notices are said through
// said(), which the application model puts in its messages. The models given must outlive the controller.

#include "Corvane/Shared/AppMessage.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <string>
#include <string_view>

namespace corvane {

class PaneModel;
class PaneSides;
class VolumesModel;
struct MountedVolume;

class PanePlacesController : public QObject {
    Q_OBJECT
public:
    PanePlacesController(PaneSides &sides, VolumesModel &volumes, QObject *parent = nullptr);

    // The folder `pane` should open for a chosen volume (VolumeChoice::folderToOpen, with the side opposite
    // `pane` and the volumes as last read): the other side's folder when that pane is on this computer,
    // outside an archive, at another folder than `pane` and on the same volume; else the volume's own path.
    std::string folderToOpenOnVolume(const MountedVolume &volume, const PaneModel &pane) const;
    // Opens `path` of the focused side's selected tab's service in a new tab of that side, which becomes
    // its selected tab. Finishes once the new tab is listed.
    QFuture<void> openFolderInNewTab(const std::string &path);
    // Marks, in the focused pane, the names listed in `text` (SelectionText::names) and says the notice
    // "<n> items selected." or, when some are not there, "<n> items selected. <m> names are not in this
    // folder: " and the first three of them in sorted order (each count in its singular where it is one).
    void selectListedNames(std::string_view text);

signals:
    void said(corvane::AppMessage kind, const QString &text);

private:
    PaneSides &sides_;
    VolumesModel &volumes_;
};

} // namespace corvane
