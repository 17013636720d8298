// Copy, Cut and Paste through the desktop clipboard, files dropped or pasted from other programs, and the
// names, full paths or details of the focused pane's targets as plain text for other programs.

#include "Corvane/Queue/TransfersController.h"

#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Shared/CountWords.h"
#include "TransferCore/Listing/SelectionText.h"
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

bool TransfersController::clipboardIsCurrent() const
{
    return clipboard_ && ClipboardItems::holdsStamp(desktopClipboard().mimeData(), clipboard_->stamp);
}

void TransfersController::copyToClipboard(TransferOperation operation)
{
    PaneModel &pane = sides_.focusedPane();
    std::vector<std::string> paths = pane.selection().targetPaths();
    if (paths.empty())
        return;
    const Uuid stamp = Uuid::random();
    // Paths inside an archive name no file of this computer either: as file URLs they would point other
    // programs at whatever lies at that path on the disk.
    const auto place =
        !isOnLocalDisk(pane) ? ClipboardItems::Place::elsewhere : ClipboardItems::Place::thisComputer;
    desktopClipboard().setMimeData(ClipboardItems::contents(paths, place, operation, stamp).release());
    const auto count = static_cast<qsizetype>(paths.size());
    clipboard_ = Clipboard{std::move(paths), &pane, operation, stamp}; // a new stamp: always a change
    emit changed(Field::clipboard);
    if (operation == TransferOperation::move)
        emit said(AppMessage::notice,
                  CountWords::counted("TransfersController", count,
                                      "%1 item ready to move. Nothing has been removed yet — the source goes "
                                      "only after the copy is finished.",
                                      "%1 items ready to move. Nothing has been removed yet — the sources go "
                                      "only after the copy is finished."));
    else
        emit said(AppMessage::notice,
                  CountWords::counted("TransfersController", count, "%1 item copied.", "%1 items copied."));
}

QFuture<void> TransfersController::paste()
{
    PaneModel &target = sides_.focusedPane();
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
        emit said(AppMessage::notice, tr("Those items are already in this folder."));
        return QtFuture::makeReadyFuture();
    }
    std::vector<std::string> names;
    for (const std::string &path : items.paths)
        names.push_back(lastPathComponent(path));
    setPendingTransfer(PendingTransfer::staged(items.paths, std::move(names), items.operation,
                                               items.source.data(), target,
                                               preferences_.defaultConflictPolicy()));
    return QtFuture::makeReadyFuture();
}

QFuture<void> TransfersController::receiveDrop(const QList<QUrl> &urls, PaneModel &pane,
                                               std::optional<std::string> folder,
                                               std::optional<std::string> expectedLocation)
{
    const std::string destination = folder.value_or(pane.location());
    if (pane.location() != expectedLocation.value_or(destination)) {
        emit said(AppMessage::operationFailure,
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

void TransfersController::copyNamesOrPaths(CopiedText text)
{
    const PaneModel &pane = sides_.focusedPane();
    std::vector<std::string> items;
    for (RemoteEntry &entry : pane.selection().targets()) {
        if (text == CopiedText::names) {
            items.push_back(std::move(entry.name));
            continue;
        }
        // Only text comes of it: a name no operation would take (a control character in it) is still
        // copied, its path written out from the folder.
        std::optional<std::string> path = pane.fullPath(entry);
        items.push_back(path ? std::move(*path) : PathText::join(pane.location(), entry.name));
    }
    if (items.empty())
        return;
    replaceClipboardWithText(SelectionText::lines(items));
}

void TransfersController::copyDetails(HeaderLine header)
{
    const std::vector<RemoteEntry> targets = sides_.focusedPane().selection().targets();
    if (targets.empty())
        return;
    replaceClipboardWithText(SelectionText::table(targets, header == HeaderLine::included));
}

void TransfersController::replaceClipboardWithText(const std::string &text)
{
    desktopClipboard().setText(QString::fromStdString(text), QClipboard::Clipboard);
    if (!clipboard_)
        return;
    clipboard_.reset();
    emit changed(Field::clipboard);
}

} // namespace corvane
