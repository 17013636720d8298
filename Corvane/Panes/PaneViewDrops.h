#pragma once

// The pane view as a drop target: which folder a drop goes to, which folder the drag highlights, and the
// hand-over of the dropped files to the application.
//
// The body takes drops of files and file contents, always as a copy whatever the modifiers: onto a folder row
// under the pointer in the full layout (one that is neither a flat listing nor inside an archive) or a folder
// cell in the others, into that folder; anywhere else into the pane's folder. While a drag hovers such a
// folder, `dropTarget` names it, and the listing fills its background. GUI thread only.

#include "TransferCore/RemoteEntry.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QEvent;
class QMimeData;
class QPoint;
class QWidget;

namespace corvane {

class PaneRequests;
class PaneListingArea;
class PaneModel;

class PaneViewDrops : public QObject {
    Q_OBJECT
public:
    // The drop target of one entry cell of the brief and thumbnail layouts.
    struct CellDrop {
        // The full path of the folder the cell stands for; none for a cell that takes no drop of its own.
        std::optional<std::string> folder;
        // Whether a drag hovers the cell: true while the drop target names its entry. Setting it true names
        // the entry; setting it false clears the drop target only while it still names this entry.
        std::function<bool()> isTargeted;
        std::function<void(bool)> setTargeted;
        // acceptDrop into `folder`.
        std::function<bool(const QMimeData &, const std::string &folder)> accept;
    };

    // `view` is the pane's view, `body` the widget that takes the drops and `listing` the listing in it; they
    // and `pane` and `requests` must outlive the drops.
    PaneViewDrops(PaneModel &pane, PaneRequests &requests, QWidget &view, QWidget &body,
                  PaneListingArea &listing);

    const std::optional<QString> &dropTarget() const { return dropTarget_; }
    void setDropTarget(std::optional<QString> name);
    // The folder row of the full layout at `globalPosition`; none in the other layouts, a flat listing or an
    // archive, and over "..", files and empty space.
    std::optional<RemoteEntry> folderRow(const QPoint &globalPosition) const;
    CellDrop makeCellDrop(const RemoteEntry &entry);
    // Takes the drop of `data` into `folder`, or refuses it (false) while the pane shows a failed listing or
    // when the drag came from this very pane (`source` is the drag's source object in this process, if
    // any). Reads what it needs of `data` at once; then hands the dropped files over to be copied (the
    // requests' dropReceived, answered by the transfers) with the pane's folder of now, after writing dropped
    // contents to a file on a worker.
    bool acceptDrop(const QMimeData &data, const std::string &folder, const QObject *source = nullptr);
    // A drag entering, moving over, leaving or dropping on the body; always taken.
    bool handleDragEvent(QEvent *event);

private:
    bool refusesDrop(const QMimeData &data, const QObject *source) const;
    void hover(const std::optional<RemoteEntry> &row);
    void dragOver(const QPoint &globalPosition);
    void dragLeft();
    bool dropAt(const QMimeData &data, const QPoint &globalPosition, const QObject *source);

    PaneModel &pane_;
    PaneRequests &requests_;
    QWidget &view_;
    QWidget &body_;
    PaneListingArea &listing_;
    std::optional<QString> dropTarget_;
    std::optional<QString> targetedCell_; // the cell whose targeted state was last set
};

} // namespace corvane
