#pragma once

// The rows of a pane's full list as a drag source: a press of the left button on an entry row and a move of
// at least 4 pixels drags the entry out of the pane, to the other pane or to any other program; a shorter
// move stays a click. Only the full list drags; brief and thumbnail cells do not.
//
// What a row drags depends on the row alone (rowDrag): files and folders of a pane on this computer go as
// what they are, file URLs (the row's own, or every marked entry in visible order when the row is marked),
// through FileDragSource, which also puts the pane's marker on the drag. A server file goes alone, marked or
// not, as a promised file (PromisedFileMimeData) that a drop fetches into the Promises folder through the
// pane's file service; until the pane's area is told where promises go (setPromises), such a row starts
// nothing. Server folders, symbolic links, other kinds and entries without a full path (in a flat listing)
// never drag.
//
// A press on a marked row may start a drag of all the marks, so its click must not replace the marks first:
// the listing hands such a click over (holdClick), and it runs at the release unless a drag started.
//
// GUI thread only.

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Viewer/PromisedFileFetch.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAbstractItemView;
class QMimeData;
class QWidget;

namespace corvane {

class PaneListingModel;

// How a row may be dragged.
enum class RowDrag {
    none,         // not at all
    files,        // as file URLs of this computer
    promisedFile, // as a file fetched from the server when the drag is dropped
};

class DragModifier : public QObject {
    Q_OBJECT
public:
    // Finds the row of the listing drawn at a position on the screen; none over ".." and empty space.
    using RowAt = std::function<std::optional<int>(const QPoint &globalPosition)>;
    // Runs a drag of `urls` out of the pane `pane` from `source`; returns when the drag has ended.
    using Start = std::function<void(const QList<QUrl> &urls, const Uuid &pane, QWidget *source)>;
    // Runs a drag of a promised server file (`data`, which it takes) out of the pane `pane` from `source`.
    using StartPromise =
        std::function<void(std::unique_ptr<QMimeData> data, const Uuid &pane, QWidget *source)>;
    // Where dragged server files are fetched to, and how a failed fetch is shown.
    struct Promises {
        std::filesystem::path folder;
        PromiseReport report;
    };

    // The least distance in pixels between the press and a move that starts a drag.
    static constexpr int minimumDistance = 4;

    // Watches the mouse in the viewport of `rows`, which shows the rows of `listing`. The listing must
    // outlive this object; the view may go first. Drags start through FileDragSource::shared().
    DragModifier(QAbstractItemView &rows, PaneListingModel &listing, RowAt rowAt, QObject *parent = nullptr);

    // Replaces the way drags start (for tests, which cannot let a real drag run).
    void setStart(Start start) { start_ = std::move(start); }
    void setStartPromise(StartPromise start) { startPromise_ = std::move(start); }
    // Lets server files drag, as promised files fetched into `promises.folder`.
    void setPromises(Promises promises) { promises_ = std::move(promises); }

    // Runs `click` when the left button comes up, unless a drag starts first or another press comes.
    void holdClick(std::function<void()> click) { heldClick_ = std::move(click); }

    // Whether a move from `pressed` to `now` is far enough to be a drag.
    static bool isDrag(const QPoint &pressed, const QPoint &now);
    // How the row of `entry`, whose full path is `path`, may be dragged out of a pane on a server
    // (`paneIsRemote`) or on this computer.
    static RowDrag rowDrag(const RemoteEntry &entry, const std::optional<std::string> &path,
                           bool paneIsRemote);
    // The file URLs a drag that starts on `row` of `listing` carries; none when that row starts no drag.
    static std::optional<QList<QUrl>> dragURLs(const PaneListingModel &listing, int row);
    // What that drag carries: the URLs and the marker of the listing's pane; for a server file, with
    // `promises`, its PromisedFileMimeData and the marker (its window over `source`). Null when the row
    // starts none.
    static std::unique_ptr<QMimeData> dragData(const PaneListingModel &listing, int row,
                                               const std::optional<Promises> &promises = std::nullopt,
                                               QWidget *source = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startDrag();

    // The viewport watched. The view itself is never asked for it again: the view's destruction is under
    // way by the time its viewport goes, with the viewport's last events still passing this filter.
    const QPointer<QWidget> viewport_;
    PaneListingModel &listing_;
    RowAt rowAt_;
    Start start_;
    StartPromise startPromise_;
    std::optional<Promises> promises_;
    std::function<void()> heldClick_;
    // The press that may become a drag: where it was, and the name of the entry pressed.
    std::optional<QPoint> pressedAt_;
    std::string pressedName_;
};

} // namespace corvane
