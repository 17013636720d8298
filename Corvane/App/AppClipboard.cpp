// The application model's edit-style commands between the panes: Copy, Cut and Paste through the desktop
// clipboard, files dropped or pasted from other programs, Equalize, and Undo Rename.

#include "Corvane/App/AppMessages.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Settings/Preferences.h"
#include "TransferCore/PathText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>

namespace corvane {

namespace {

QClipboard &desktopClipboard()
{
    return *QGuiApplication::clipboard();
}

// Whether `folder` is `path` or lies inside it.
bool isOrLiesIn(const std::string &folder, const std::string &path)
{
    if (folder == path || path == "/")
        return true;
    return folder.size() > path.size() && folder.starts_with(path) && folder[path.size()] == '/';
}

} // namespace

bool AppModel::clipboardIsCurrent() const
{
    return clipboard_ && ClipboardItems::holdsStamp(desktopClipboard().mimeData(), clipboard_->stamp);
}

void AppModel::copyToClipboard(TransferOperation operation)
{
    PaneModel &pane = sides_->focusedPane();
    std::vector<std::string> paths = pane.targetPaths();
    if (paths.empty())
        return;
    const Uuid stamp = Uuid::random();
    // Paths inside an archive name no file of this computer either: as file URLs they would point other
    // programs at whatever lies at that path on the disk.
    const auto place = pane.isRemote() || pane.beforeArchive() ? ClipboardItems::Place::elsewhere
                                                               : ClipboardItems::Place::thisComputer;
    desktopClipboard().setMimeData(ClipboardItems::contents(paths, place, operation, stamp).release());
    const auto count = static_cast<qsizetype>(paths.size());
    clipboard_ = Clipboard{std::move(paths), &pane, operation, stamp}; // a new stamp: always a change
    emit changed(Field::clipboard);
    if (operation == TransferOperation::move)
        messages_->setMessage(AppMessage::notice,
                              tr("%1 item(s) ready to move. Nothing has been removed yet — the source goes "
                                 "only after the copy is finished.")
                                  .arg(count));
    else
        messages_->setMessage(AppMessage::notice, tr("%1 item(s) copied.").arg(count));
}

QFuture<void> AppModel::paste()
{
    PaneModel &target = sides_->focusedPane();
    if (!clipboardIsCurrent()) {
        const QList<QUrl> files = ClipboardItems::fileURLs(desktopClipboard().mimeData());
        if (files.isEmpty())
            return QtFuture::makeReadyFuture();
        return receiveDrop(files, target);
    }
    const Clipboard &items = *clipboard_;
    const bool alreadyHere = items.operation == TransferOperation::move &&
                             profileIDOf(items.source) == profileIDOf(&target) &&
                             std::ranges::all_of(items.paths, [&](const std::string &path) {
                                 return PathText::folderOf(path) == target.location();
                             });
    if (alreadyHere) {
        messages_->setMessage(AppMessage::notice, tr("Those items are already in this folder."));
        return QtFuture::makeReadyFuture();
    }
    std::vector<std::string> names;
    for (const std::string &path : items.paths)
        names.push_back(lastPathComponent(path));
    setPendingTransfer(PendingTransfer::staged(items.paths, std::move(names), items.operation,
                                               items.source.data(), target,
                                               preferences_->defaultConflictPolicy()));
    return QtFuture::makeReadyFuture();
}

QFuture<void> AppModel::receiveDrop(const QList<QUrl> &urls, PaneModel &pane,
                                    std::optional<std::string> folder,
                                    std::optional<std::string> expectedLocation)
{
    const std::string destination = folder.value_or(pane.location());
    if (pane.location() != expectedLocation.value_or(destination)) {
        messages_->setMessage(AppMessage::operationFailure,
                              tr("The pane moved to another folder before the dropped files "
                                 "arrived, so nothing was copied."));
        return QtFuture::makeReadyFuture();
    }
    std::vector<std::string> paths = ClipboardItems::localPaths(urls);
    // On this computer, items already in the folder, and the folder or one holding it (which would be
    // copied into itself), are left out; a server's folder is another place whatever its path.
    if (!pane.isRemote()) {
        const std::string into(PathText::withoutTrailingSlashes(destination));
        std::erase_if(paths, [&](const std::string &path) {
            return PathText::folderOf(path) == into || isOrLiesIn(into, path);
        });
    }
    if (paths.empty())
        return QtFuture::makeReadyFuture();
    return queueTransfer(std::move(paths), nullptr, pane, destination, TransferOperation::copy, std::nullopt);
}

QFuture<void> AppModel::equalizePanes()
{
    PaneModel &focused = sides_->focusedPane();
    PaneModel &other = sides_->otherPane();
    if (profileIDOf(&focused) != profileIDOf(&other))
        return QtFuture::makeReadyFuture();
    return other.navigate(focused.location());
}

QFuture<void> AppModel::undoLastRename()
{
    return alertOnFailure(sides_->focusedPane().undoLastRename());
}

} // namespace corvane
