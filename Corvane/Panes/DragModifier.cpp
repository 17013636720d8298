/*
 * Turns mouse movement on a listing's viewport into file drags, as an event filter that sees
 * events before the view does. A press notes the position and the entry's name, a move far enough
 * away starts the drag, and a release runs the held click unless a drag has dropped it. rowDrag()
 * decides what an entry can offer: its URL on this computer, a promised file from a server, or
 * nothing. startDrag() tries URLs first, then the promise, and hands the result to a start
 * function, by default the shared drag source.
 */
#include "Corvane/Panes/DragModifier.h"

#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Panes/FileDragSource.h"
#include "Corvane/Viewer/PromisedFileMimeData.h"
#include "Corvane/Widgets/FileIcon.h"

#include <QAbstractItemView>
#include <QMimeData>
#include <QMouseEvent>

#include <utility>

namespace corvane {

DragModifier::DragModifier(QAbstractItemView &rows, PaneListingModel &listing, RowAt rowAt, QObject *parent)
    : QObject(parent), viewport_(rows.viewport()), listing_(listing), rowAt_(std::move(rowAt)),
      start_([](const QList<QUrl> &urls, const Uuid &pane, QWidget *source) {
          FileDragSource::shared().beginDrag(urls, pane, source);
      }),
      startPromise_([](std::unique_ptr<QMimeData> data, const Uuid &pane, QWidget *source) {
          // The cast relies on startDrag(), which comes here only after dragURLs() found nothing,
          // when dragData() can return promised data or null. The name is read before the data is
          // moved away.
          const auto *promised = static_cast<const PromisedFileMimeData *>(data.get());
          const QIcon icon =
              FileIcon::placeholder(RemoteEntry::Kind::file, QString::fromStdString(promised->entry().name));
          FileDragSource::shared().beginDrag(std::move(data), {icon}, pane, source);
      })
{
    viewport_->installEventFilter(this);
}

bool DragModifier::isDrag(const QPoint &pressed, const QPoint &now)
{
    const QPoint moved = now - pressed;
    // Comparing squares spares the root, and a move of exactly the minimum distance counts: (3, 4)
    // gives 25, enough for a minimum of 5.
    return QPoint::dotProduct(moved, moved) >= minimumDistance * minimumDistance;
}

RowDrag DragModifier::rowDrag(const RemoteEntry &entry, const std::optional<std::string> &path,
                              bool paneIsRemote)
{
    if (!path)
        return RowDrag::none;
    switch (entry.kind) {
    case RemoteEntry::Kind::file:
        return paneIsRemote ? RowDrag::promisedFile : RowDrag::files;
    case RemoteEntry::Kind::directory:
        return paneIsRemote ? RowDrag::none : RowDrag::files;
    case RemoteEntry::Kind::symlink:
    case RemoteEntry::Kind::other:
        return RowDrag::none;
    }
    return RowDrag::none;
}

std::optional<QList<QUrl>> DragModifier::dragURLs(const PaneListingModel &listing, int row)
{
    // startDrag() passes on the result of rowOf() unchecked, so a row outside the listing has to
    // end here.
    if (row < 0 || row >= listing.rowCount())
        return std::nullopt;
    const RemoteEntry &entry = listing.entry(row);
    const PaneModel &pane = listing.pane();
    const std::optional<std::string> path = pane.fullPath(entry);
    // A server file is offered only as a promised file, which this source does not make: it starts nothing.
    if (rowDrag(entry, path, pane.isRemote()) != RowDrag::files)
        return std::nullopt;
    // The path is present here, because rowDrag() answers `none` without one.
    return listing.dragUrls(row, PaneListingModel::entryUrl(entry, *path));
}

// Tries a promised file first, which needs promises, a server's file and the pane's service.
// Everything else falls through to the URLs, where a server's entry yields null.
std::unique_ptr<QMimeData> DragModifier::dragData(const PaneListingModel &listing, int row,
                                                  const std::optional<Promises> &promises, QWidget *source)
{
    if (promises && row >= 0 && row < listing.rowCount()) {
        const RemoteEntry &entry = listing.entry(row);
        const PaneModel &pane = listing.pane();
        const std::optional<std::string> path = pane.fullPath(entry);
        if (rowDrag(entry, path, pane.isRemote()) == RowDrag::promisedFile && pane.service()) {
            auto data = std::make_unique<PromisedFileMimeData>(entry, *path, pane.service(), promises->folder,
                                                               promises->report, source);
            markAsPaneDrag(*data, pane.id());
            return data;
        }
    }
    const auto urls = dragURLs(listing, row);
    if (!urls)
        return nullptr;
    return std::unique_ptr<QMimeData>(FileDragSource::dragData(*urls, listing.pane().id()));
}

bool DragModifier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != viewport_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // A new press forgets the last one; the listing's own handling of this press comes after this and
        // may hold its click.
        heldClick_ = nullptr;
        pressedAt_.reset();
        const auto &mouse = static_cast<const QMouseEvent &>(*event);
        const QPoint at = mouse.position().toPoint();
        if (mouse.button() != Qt::LeftButton)
            break;
        // A press beside the rows leaves pressedAt_ empty, so the moves after it start nothing.
        if (const auto row = rowAt_(viewport_->mapToGlobal(at))) {
            pressedAt_ = at;
            pressedName_ = listing_.entry(*row).name;
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        // The second press of a double click opens; it drags nothing.
        heldClick_ = nullptr;
        pressedAt_.reset();
        break;
    case QEvent::MouseMove: {
        const auto &mouse = static_cast<const QMouseEvent &>(*event);
        // A move without the left button means the release went elsewhere, and the old press must
        // not start a drag.
        if (!(mouse.buttons() & Qt::LeftButton))
            pressedAt_.reset();
        if (!pressedAt_ || !isDrag(*pressedAt_, mouse.position().toPoint()))
            break;
        startDrag();
        // The drag may have outlived this object: nothing of it is touched after the drag.
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<const QMouseEvent &>(*event).button() != Qt::LeftButton)
            break;
        pressedAt_.reset();
        // The click is taken out before it runs, so events it causes cannot run it a second time.
        if (auto click = std::exchange(heldClick_, nullptr))
            click();
        break;
    default:
        break;
    }
    return false;
}

void DragModifier::startDrag()
{
    // Cleared first, so further moves of the same press cannot start another drag.
    pressedAt_.reset();
    // The listing may have changed since the press: the entry pressed is looked up by its name.
    const int row = listing_.rowOf(std::exchange(pressedName_, std::string()));
    const Uuid pane = listing_.pane().id();
    if (const auto urls = dragURLs(listing_, row)) {
        // The click is dropped only once there is something to drag, and before the drag begins.
        // For a row that offers nothing, such as a server's folder, it stays and runs at the
        // release.
        heldClick_ = nullptr;
        start_(*urls, pane, viewport_);
        return;
    }
    if (!promises_)
        return;
    auto data = dragData(listing_, row, promises_, viewport_);
    if (!data)
        return;
    heldClick_ = nullptr;
    startPromise_(std::move(data), pane, viewport_);
}

} // namespace corvane
