// Only the body takes drops: drags over the listing's layouts reach it, and the layout under the pointer
// decides. In the full layout the folder row under the pointer is the target (folderRow); in the brief and
// thumbnail layouts the cell under the pointer is, through its CellDrop. Anything else drops into the pane's
// folder.

#include "Corvane/Panes/PaneViewDrops.h"

#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneRequests.h"
#include "Corvane/Panes/FileDragSource.h"
#include "Corvane/Panes/PaneListingArea.h"
#include "Corvane/Threads/Background.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPointer>

namespace corvane {
namespace {

QString qt(const std::string &text)
{
    return QString::fromStdString(text);
}

// Every drop is a copy, whatever the modifiers held and whatever the source proposed.
void acceptAsCopy(QDropEvent &event)
{
    event.setDropAction(Qt::CopyAction);
    event.accept();
}

} // namespace

PaneViewDrops::PaneViewDrops(PaneModel &pane, PaneRequests &requests, QWidget &view, QWidget &body,
                             PaneListingArea &listing)
    : QObject(&view), pane_(pane), requests_(requests), view_(view), body_(body), listing_(listing)
{}

void PaneViewDrops::setDropTarget(std::optional<QString> name)
{
    dropTarget_ = std::move(name);
    listing_.setDropTarget(dropTarget_);
}

std::optional<RemoteEntry> PaneViewDrops::folderRow(const QPoint &globalPosition) const
{
    if (pane_.display().viewMode() != PaneViewMode::full || pane_.flat().title() || pane_.beforeArchive())
        return std::nullopt;
    const auto row = listing_.entryRowAt(globalPosition);
    const auto &entries = pane_.entries().visibleEntries().entries;
    if (!row || *row >= static_cast<int>(entries.size()))
        return std::nullopt;
    const RemoteEntry &entry = entries[static_cast<std::size_t>(*row)];
    if (entry.kind != RemoteEntry::Kind::directory)
        return std::nullopt;
    return entry;
}

PaneViewDrops::CellDrop PaneViewDrops::makeCellDrop(const RemoteEntry &entry)
{
    CellDrop cell;
    if (entry.kind == RemoteEntry::Kind::directory && !pane_.flat().title() && !pane_.beforeArchive())
        cell.folder = pane_.fullPath(entry);
    const QString name = qt(entry.name);
    cell.isTargeted = [this, name] { return dropTarget_ == name; };
    cell.setTargeted = [this, name](bool targeted) {
        if (targeted)
            setDropTarget(name);
        else if (dropTarget_ == name)
            setDropTarget(std::nullopt);
    };
    cell.accept = [this](const QMimeData &data, const std::string &folder) {
        return acceptDrop(data, folder);
    };
    return cell;
}

bool PaneViewDrops::refusesDrop(const QMimeData &data, const QObject *source) const
{
    if (pane_.entries().content().kind == PaneContent::Kind::failed)
        return true;
    const auto *sourceWidget = qobject_cast<const QWidget *>(source);
    const bool fromHere = sourceWidget && (sourceWidget == &view_ || view_.isAncestorOf(sourceWidget));
    return fromHere || isFromSamePane(pane_.id(), data);
}

bool PaneViewDrops::acceptDrop(const QMimeData &data, const std::string &folder, const QObject *source)
{
    if (refusesDrop(data, source))
        return false;
    // The drop's data lives only as long as the drop event: everything is read now.
    const std::string location = pane_.location();
    QList<QUrl> fileURLs = dragPasteboardFileURLs(data);
    std::optional<DroppedContents> contents;
    if (fileURLs.isEmpty())
        contents = takeDroppedContents(data);
    // The copy is handed over once the contents are a file; it is the pane's, so it goes with the pane.
    runInBackground(
        &pane_,
        [fileURLs = std::move(fileURLs), contents = std::move(contents)](std::stop_token) {
            return droppedURLs(fileURLs, contents);
        },
        [pane = QPointer<PaneModel>(&pane_), requests = &requests_, folder,
         location](Outcome<QList<QUrl>> urls) {
            if (pane && urls.succeeded())
                emit requests->dropReceived(urls.value(), pane, folder, location);
        });
    return true;
}

void PaneViewDrops::hover(const std::optional<RemoteEntry> &row)
{
    if (pane_.display().viewMode() != PaneViewMode::full)
        return;
    std::optional<QString> name;
    if (row)
        name = qt(row->name);
    if (name != dropTarget_)
        setDropTarget(std::move(name));
}

void PaneViewDrops::dragOver(const QPoint &globalPosition)
{
    if (pane_.display().viewMode() == PaneViewMode::full) {
        hover(folderRow(globalPosition));
        return;
    }
    // Brief and thumbnails: the cell under the pointer is a target of its own when it is a folder.
    std::optional<CellDrop> cell;
    std::optional<QString> name;
    if (const auto row = listing_.entryRowAt(globalPosition)) {
        const RemoteEntry &entry = pane_.entries().visibleEntries().entries[static_cast<std::size_t>(*row)];
        cell = makeCellDrop(entry);
        if (cell->folder)
            name = qt(entry.name);
    }
    if (targetedCell_ && targetedCell_ != name && dropTarget_ == targetedCell_)
        setDropTarget(std::nullopt);
    targetedCell_ = name;
    if (name && !cell->isTargeted())
        cell->setTargeted(true);
}

void PaneViewDrops::dragLeft()
{
    hover(std::nullopt);
    if (targetedCell_ && dropTarget_ == targetedCell_)
        setDropTarget(std::nullopt);
    targetedCell_.reset();
}

bool PaneViewDrops::dropAt(const QMimeData &data, const QPoint &globalPosition, const QObject *source)
{
    if (pane_.display().viewMode() == PaneViewMode::full) {
        const auto row = folderRow(globalPosition);
        hover(std::nullopt);
        std::optional<std::string> into;
        if (row)
            into = pane_.fullPath(*row);
        return acceptDrop(data, into.value_or(pane_.location()), source);
    }
    std::optional<std::string> into;
    if (const auto row = listing_.entryRowAt(globalPosition))
        into = makeCellDrop(pane_.entries().visibleEntries().entries[static_cast<std::size_t>(*row)]).folder;
    dragLeft();
    return acceptDrop(data, into.value_or(pane_.location()), source);
}

bool PaneViewDrops::handleDragEvent(QEvent *event)
{
    if (event->type() == QEvent::DragLeave) {
        dragLeft();
        return true;
    }
    auto &drop = static_cast<QDropEvent &>(*event);
    const QPoint globalPosition = body_.mapToGlobal(drop.position().toPoint());
    if (!drop.mimeData() || refusesDrop(*drop.mimeData(), drop.source())) {
        dragLeft();
        drop.ignore();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        if (dropAt(*drop.mimeData(), globalPosition, drop.source()))
            acceptAsCopy(drop);
        else
            drop.ignore();
        return true;
    }
    dragOver(globalPosition);
    acceptAsCopy(drop);
    return true;
}

} // namespace corvane
