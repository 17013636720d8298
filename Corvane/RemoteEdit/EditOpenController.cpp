#include "Corvane/RemoteEdit/EditOpenController.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Pane/PaneArchive.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Preview/PreviewModel.h"
#include "Corvane/RemoteEdit/RemoteEditModel.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Threads/FutureSteps.h"
#include "Platform/DesktopOpen.h"
#include "TransferCore/Execution/OpenDisposition.h"
#include "TransferCore/Execution/RunnableNames.h"
#include "TransferCore/Listing/ListingCursor.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/PathText.h"

#include <QFile>

#include <sys/stat.h>

namespace corvane {

namespace {

constexpr std::uint16_t executeBits = 0111;

QString refusalText()
{
    return EditOpenController::tr("That file would be run rather than opened, so Corvane will not open it.");
}

QString revealedText()
{
    return EditOpenController::tr(
        "Corvane opens documents, source files, pictures and media itself. This file is shown in "
        "the file manager instead.");
}

QString notStartedText()
{
    return EditOpenController::tr("The file could not be opened: xdg-open could not be started.");
}

QString localText(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The one file the pane targets, and its full path: none for marks of several entries, the parent row, a
// folder or link, or a name that is no safe file name.
std::optional<std::pair<RemoteEntry, std::string>> singleFile(const PaneModel &pane)
{
    if (!pane.selection().hasSingleTarget())
        return std::nullopt;
    const std::vector<RemoteEntry> targets = pane.selection().targets();
    if (targets.empty() || targets.front().kind != RemoteEntry::Kind::file)
        return std::nullopt;
    std::optional<std::string> path = PathSafety::childPath(pane.location(), targets.front().name);
    if (!path)
        return std::nullopt;
    return std::pair(targets.front(), std::move(*path));
}

// Whether the open command shows `entry` in the pane itself: a folder, an archive file outside an archive,
// any entry of a flat listing (the pane goes to its place).
bool opensInPane(const PaneModel &pane, const RemoteEntry &entry)
{
    if (entry.leadsToFolder() || pane.flat().title())
        return true;
    return entry.kind == RemoteEntry::Kind::file && !pane.beforeArchive() && isBrowsableArchive(entry.name);
}

// What became of a file of this computer given to the open command.
enum class Handover {
    opened,     // xdg-open has it
    notStarted, // xdg-open could not be started
    previewed,  // not a plain document: the preview shows it instead
};

// Looks at `path` once more, without following a link, and hands it to xdg-open only when it is a regular
// file that nobody may execute and whose name is not a runnable one. Blocks: background helper only.
Handover handOver(const std::string &path)
{
    struct stat attributes {};
    if (::lstat(path.c_str(), &attributes) != 0 || !S_ISREG(attributes.st_mode) ||
        (attributes.st_mode & executeBits) || isRunnableName(PathText::lastComponent(path)))
        return Handover::previewed;
    return DesktopOpen::open(localText(path)) ? Handover::opened : Handover::notStarted;
}

} // namespace

EditOpenController::EditOpenController(PaneSides &sides, WindowRequests &requests, PreviewModel &preview,
                                       RemoteEditModel &remoteEdits, QObject *parent)
    : QObject(parent), sides_(sides), requests_(requests), preview_(preview), remoteEdits_(remoteEdits)
{}

EditOpenController::~EditOpenController() = default;

std::optional<QString> EditOpenController::editItem()
{
    PaneModel &pane = sides_.focusedPane();
    if (pane.isRemote() && !pane.profile())
        return std::nullopt;
    const auto file = singleFile(pane);
    if (!file)
        return std::nullopt;
    const auto &[entry, path] = *file;
    if (isRunnableName(entry.name))
        return refusalText();

    if (pane.isRemote()) {
        startRemoteEdit(*pane.profile(), entry.name, path);
        return std::nullopt;
    }

    return openLocalEntry(entry, path);
}

void EditOpenController::startRemoteEdit(const ConnectionProfile &profile, const std::string &name,
                                         const std::string &path)
{
    // A second press while the copy is still coming leaves the first start, and what it says, alone.
    if (remoteEdits_.isStarting(profile.id(), path))
        return;
    const QString file = QString::fromStdString(name);
    const QString server = QString::fromStdString(profile.name);
    const QString fetching = tr("Fetching %1 from %2 to open it in your editor…").arg(file, server);
    emit said(AppMessage::notice, fetching);
    // The server's permission bits say nothing here: the working copy is opened by its name only.
    whenResult(remoteEdits_.start(profile, path), this,
               [this, fetching, file, server](Outcome<std::optional<QString>> outcome) {
                   if (!outcome.succeeded() || outcome.value()) {
                       emit withdrawn(AppMessage::notice, fetching);
                       if (outcome.succeeded())
                           emit said(AppMessage::operationFailure, *outcome.value());
                       return;
                   }
                   emit said(AppMessage::notice,
                             tr("%1 from %2 is open in your editor. Each save sends it back; File › Files "
                                "Being Edited on Servers… lists it.")
                                 .arg(file, server));
               });
}

std::optional<QString> EditOpenController::openLocalEntry(const RemoteEntry &entry, const std::string &path)
{
    if (entry.kind == RemoteEntry::Kind::directory) {
        if (!DesktopOpen::open(localText(path)))
            return notStartedText();
        return std::nullopt;
    }
    if (isRunnableName(entry.name) || (entry.permissions && (*entry.permissions & executeBits)))
        return refusalText();
    // The disk has the last word: a file made runnable since it was listed is refused all the same.
    runInBackground(
        this,
        [path, bus = desktopBus()](std::stop_token) -> std::optional<QString> {
            struct stat attributes {};
            if (::stat(path.c_str(), &attributes) == 0 && (attributes.st_mode & executeBits))
                return refusalText();
            return DesktopOpen::openLocalFile(localText(path), bus) ? std::nullopt
                                                                    : std::optional(revealedText());
        },
        [this](Outcome<std::optional<QString>> outcome) {
            if (outcome.succeeded() && outcome.value())
                emit said(AppMessage::operationFailure, *outcome.value());
        });
    if (openDispositionForName(entry.name) == OpenDisposition::reveal)
        return revealedText();
    return std::nullopt;
}

QFuture<bool> EditOpenController::openLocalFile(const std::string &path)
{
    auto done = startedPromise<bool>();
    runInBackground(
        this,
        [path, bus = desktopBus()](std::stop_token) {
            return DesktopOpen::openLocalFile(localText(path), bus);
        },
        [done](const Outcome<bool> &outcome) {
            done->addResult(outcome.succeeded() ? outcome.value() : false);
            done->finish();
        });
    return done->future();
}

QFuture<void> EditOpenController::previewRemoteFile(PaneModel &pane, const RemoteEntry &entry)
{
    const std::int64_t request = ++previewRequest_;
    auto done = startedPromise();
    const std::optional<std::string> path = pane.fullPath(entry);
    if (!path || !pane.service()) {
        requests_.setQuickLookURL(std::nullopt);
        done->finish();
        return done->future();
    }
    const QString origin = pane.profile() ? QString::fromStdString(pane.profile()->id().toString())
                                          : QString::fromStdString(pane.location());
    whenResult(preview_.localCopy(entry, *path, origin, pane.service()), this,
               [this, request, done, name = QString::fromStdString(lastPathComponent(entry.name))](
                   Outcome<std::optional<QUrl>> outcome) {
                   // A newer preview was asked for meanwhile: this one is no longer wanted.
                   if (request != previewRequest_)
                       return done->finish();
                   std::optional<QUrl> copy = outcome.succeeded() ? outcome.value() : std::nullopt;
                   // The copy's name is the cache's: the fragment carries the file's own for the window.
                   if (copy)
                       copy->setFragment(name, QUrl::DecodedMode);
                   requests_.setQuickLookURL(std::move(copy));
                   done->finish();
               });
    return done->future();
}

void EditOpenController::openItem()
{
    PaneModel &pane = sides_.focusedPane();
    if (pane.selection().isOnParentRow()) {
        pane.navigation().goToEnclosingFolder();
        return;
    }
    if (!pane.selection().hasSingleTarget())
        return;
    const std::vector<RemoteEntry> targets = pane.selection().targets();
    if (targets.empty())
        return;
    const RemoteEntry &entry = targets.front();
    if (opensInPane(pane, entry)) {
        pane.navigation().open(entry);
        return;
    }
    const std::vector<std::string> paths = pane.selection().targetPaths();
    if (entry.kind != RemoteEntry::Kind::file || !isOnLocalDisk(pane) || paths.empty()) {
        previewItem();
        return;
    }
    runInBackground(
        this, [path = paths.front()](std::stop_token) { return handOver(path); },
        [this, path = paths.front()](const Outcome<Handover> &outcome) {
            switch (outcome.succeeded() ? outcome.value() : Handover::opened) {
            case Handover::opened:
                return;
            case Handover::notStarted:
                emit said(AppMessage::operationFailure, notStartedText());
                return;
            case Handover::previewed:
                // A program is never started from here: it is only shown.
                ++previewRequest_;
                requests_.setQuickLookURL(QUrl::fromLocalFile(localText(path)));
                return;
            }
        });
}

void EditOpenController::previewItem()
{
    PaneModel &pane = sides_.focusedPane();
    const std::vector<RemoteEntry> targets = pane.selection().targets();
    const std::vector<std::string> paths = pane.selection().targetPaths();
    if (targets.empty() || paths.empty() || targets.front().kind != RemoteEntry::Kind::file)
        return;
    if (!isOnLocalDisk(pane)) {
        previewRemoteFile(pane, targets.front());
        return;
    }
    ++previewRequest_;
    requests_.setQuickLookURL(QUrl::fromLocalFile(localText(paths.front())));
}

QDBusConnection EditOpenController::desktopBus() const
{
    return desktopBus_ ? *desktopBus_ : QDBusConnection::sessionBus();
}

void EditOpenController::setDesktopBus(QDBusConnection bus)
{
    desktopBus_ = std::move(bus);
}

void EditOpenController::registerCommands(CommandRegistry &registry, AppMessages &messages)
{
    constexpr const char *owner = "edit and open";
    registry.add(AppCommand::edit, owner,
                 [this, &messages] { messages.setMessage(AppMessage::operationFailure, editItem()); });
    registry.add(AppCommand::openItem, owner, [this] { openItem(); });
    registry.add(AppCommand::preview, owner, [this] { previewItem(); });
}

} // namespace corvane
