#pragma once

// Transfers between the panes, and of files from outside them into a pane: the one way a transfer reaches the
// queue, the copy or move staged for the user's confirmation and carried out by one of three roads (copies
// beside themselves, a move by renaming, the queue), Copy, Cut and Paste through the desktop clipboard, files
// dropped or pasted from other programs, names and details copied as text, and files of this computer staged
// for a saved server.
//
// Lives on the GUI thread; every member is called there and returns at once. What went wrong is said through
// said(), which the application model puts in its messages. The models given must outlive the controller.
// Observation: a setter stores silently an equal value and otherwise emits changed(field) once the new value
// is in place.

#include "Corvane/Pane/Clipboard.h"
#include "Corvane/Pane/PendingTransfer.h"
#include "Corvane/Pane/TouchedFolder.h"
#include "Corvane/Shared/AppMessage.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>
#include <string>
#include <vector>

namespace corvane {

class CommandRegistry;
class ConnectionModel;
class ConnectionProfile;
class DiagnosticsModel;
class PaneSides;
class Preferences;
class QueueModel;
class ServersController;
class TransferActivity;
struct IntentError;

class TransfersController : public QObject {
    Q_OBJECT
public:
    enum class Field {
        pendingTransfer,
        clipboard,
    };
    Q_ENUM(Field)

    struct Models {
        PaneSides &sides;
        Preferences &preferences;
        ConnectionModel &connections;
        QueueModel &queue;
        DiagnosticsModel &diagnostics;
        TransferActivity &activity;
        ServersController &servers;
    };
    explicit TransfersController(Models models, QObject *parent = nullptr);
    ~TransfersController() override;

    // -- The queue (TransfersController.cpp) --
    // The one way a transfer between the panes (or of files from outside them into a pane) reaches the
    // queue: `sources` from `source` (this computer when none) into `folder` of `destination` (its folder
    // when none) under `policy` (the default one when none). Each pane's profile is read once, here. Records
    // "queueing <n> source(s)", enqueues through the queue model (whose notice tells what went wrong), then
    // reloads the destination keeping its entries and brings the transfer activity up to date. When the user
    // wants it, "Transfer finished" is posted once the job has settled, with the counts of that moment.
    // Finishes on the GUI thread once the job has been started (or nothing was queued); never fails.
    QFuture<void> queueTransfer(std::vector<std::string> sources, PaneModel *source, PaneModel &destination,
                                std::optional<std::string> folder, TransferOperation operation,
                                std::optional<ConflictPolicy> policy);

    // -- Staged transfers (TransfersPending.cpp) --
    // The copy or move waiting for the user's confirmation; at most one.
    const std::optional<PendingTransfer> &pendingTransfer() const { return pendingTransfer_; }
    void setPendingTransfer(std::optional<PendingTransfer> transfer);
    // Stages a copy or move of the focused pane's targets into the other side's current folder for the user
    // to confirm, replacing a record still waiting; nothing without targets (the parent row, an empty
    // folder). The policy is the default one; names already in the destination's loaded listing are noted.
    // Refused with a notice when the destination is an archive or a move would take from one
    // (archiveRefusal); otherwise what cannot be done is found at confirmation, except the entries no path
    // can be made of, which are left out with a notice (noteUnnamedEntries).
    void requestTransfer(TransferOperation operation);
    // A notice that the entries named are left out of a command: their names hold a line break or another
    // control character, so no path is made of them to pass on. Nothing for none.
    void noteUnnamedEntries(const std::vector<std::string> &names);
    // The confirmation sheet's answer, with the policy chosen there. Takes the waiting record (nothing when
    // none waits) and empties the field; when a pane shows another server than at staging, or has been
    // closed, the notice says so and nothing is transferred; otherwise performPendingTransfer carries it
    // out under `policy`. Finishes on the GUI thread once that is done (or at once); never fails.
    QFuture<void> confirmPendingTransfer(ConflictPolicy policy);
    // Carries out a confirmed record by one of three roads: a move is a rename when both panes show one
    // place (this computer, or one server) whose back-end can rename, refused there when it cannot or has
    // not said, and queued as a move between places; of a copy, the items that lie in the recorded folder
    // of the same place are copied beside themselves (duplicateInFolder) and the rest queued. Finishes on
    // the GUI thread when done; failures are said.
    QFuture<void> performPendingTransfer(PendingTransfer pending, ConflictPolicy policy);
    // Copies each of `paths` (items of `folder`) beside itself under the next free name, one after another,
    // names taken without regard to case among those `pane` lists and those given before; then the side
    // opposite `pane` is listed again. Refused when `pane` has left `folder` (a notice) or shows a server
    // or an archive (a failure); the items that could not be copied are listed in the failure alert.
    QFuture<void> duplicateInFolder(std::vector<std::string> paths, PaneModel &pane, std::string folder);
    // Opens the profile as ServersController::openProfile does and stages a copy of `paths` from the left
    // side's current tab into the server folder the right side's current tab then shows, for the user to
    // confirm. Gives none when staged, else why not: notLocalFiles (a path that is not absolute, or names no
    // existing file or folder of this computer; checked before anything else), leftPaneIsRemote, sheetOpen
    // (before or after connecting), notConnected.
    QFuture<std::optional<IntentError>> sendFilesToServer(std::vector<std::string> paths,
                                                          const ConnectionProfile &profile);

    // -- Clipboard and drops (TransfersClipboard.cpp) --
    // The items of the last Copy or Cut that had any; kept until the next one.
    const std::optional<Clipboard> &clipboard() const { return clipboard_; }
    // Whether the desktop clipboard still holds what the last Copy or Cut wrote: only then is clipboard()
    // pasted (and not what another program or this one wrote since). Reads the clipboard.
    bool clipboardIsCurrent() const;
    // Copy (copy) and Cut (move): the focused pane's targets on the desktop clipboard (file URLs for desktop
    // file managers, or the server paths as text) and in clipboard(), with a notice of their number.
    // Nothing without targets.
    void copyToClipboard(TransferOperation operation);
    // Paste into the focused pane: stages clipboard() for confirmation while it is current (a cut into the
    // folder its items lie in gives a notice instead); otherwise the local files on the desktop clipboard
    // are received as a drop. Finishes on the GUI thread once staged or queued; never fails.
    QFuture<void> paste();
    // Files from outside the panes (a drop, or a paste from another program) copied through the queue
    // under the default policy into `folder` of `pane` (its folder when none). Refused when the pane no
    // longer shows `expectedLocation` (the drop folder when none). On this computer, items already in the
    // drop folder, the folder itself and folders holding it are left out silently; only local file URLs
    // count. Finishes on the GUI thread once queued (or at once); never fails.
    QFuture<void> receiveDrop(const QList<QUrl> &urls, PaneModel &pane,
                              std::optional<std::string> folder = std::nullopt,
                              std::optional<std::string> expectedLocation = std::nullopt);
    // The focused pane's targets on the desktop clipboard as plain text, one a line with control characters
    // as "?": their names or full paths. Without targets nothing changes; otherwise clipboard() is emptied,
    // since the desktop clipboard no longer holds its items.
    enum class CopiedText { names, paths };
    void copyNamesOrPaths(CopiedText text);
    // The targets as the tab-separated table of SelectionText::table, with its header line or without;
    // like copyNamesOrPaths otherwise.
    enum class HeaderLine { included, left };
    void copyDetails(HeaderLine header);

    // -- Its commands (TransfersCommands.cpp) --
    // Registers Copy, Move, the clipboard's commands, Copy Names, Copy Paths and Copy Here, owned as
    // "transfers".
    void registerCommands(CommandRegistry &registry);

signals:
    void changed(corvane::TransfersController::Field field);
    void said(corvane::AppMessage kind, const QString &text);
    // An enqueue made folders in `folders` (its job's destination, and the destination pane's folder when
    // that is another), or may have: for the one refresh of folders that transfers touched.
    void destinationChanged(const std::vector<corvane::TouchedFolder> &folders);

private:
    // Copy Here under another name: one entry gets the name sheet; several are each copied beside
    // themselves under the first free name ("<name> 2.<extension>"), as a copy onto their own folder is.
    void copyInPlace();
    // Says the text `operation` comes to, if any, as a failure and then finishes.
    QFuture<void> alertOnFailure(QFuture<std::optional<std::string>> operation);
    // Puts `text` alone on the desktop clipboard as plain text and empties clipboard(), whose items it no
    // longer holds.
    void replaceClipboardWithText(const std::string &text);

    PaneSides &sides_;
    Preferences &preferences_;
    ConnectionModel &connections_;
    QueueModel &queue_;
    DiagnosticsModel &diagnostics_;
    TransferActivity &activity_;
    ServersController &servers_;
    std::optional<PendingTransfer> pendingTransfer_;
    std::optional<Clipboard> clipboard_;
};

} // namespace corvane
