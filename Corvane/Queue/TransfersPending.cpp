// Copies and moves between the panes: staging one for the confirmation sheet, and carrying it out once the
// user has confirmed it, by one of three roads (copies beside themselves, a move by renaming, the queue);
// files of this computer staged for a saved server.

#include "Corvane/Queue/TransfersController.h"

#include "Corvane/Pane/ArchiveRefusal.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneOperations.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Pane/PaneTexts.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Profiles/ServersController.h"
#include "Corvane/Shared/IntentError.h"
#include "Corvane/Shared/LocalFiles.h"
#include "Corvane/Threads/Background.h"
#include "Corvane/Threads/FutureSteps.h"
#include "TransferCore/Execution/ConflictResolver.h"
#include "TransferCore/Execution/MoveDecision.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/PathText.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/UnicodeText.h"

namespace corvane {

namespace {

// A copy of items beside themselves, one after another: the names given so far count as taken.
struct CopiesBeside {
    // Full paths, handled in this order; they are not changed during the run.
    std::vector<std::string> paths;
    // Index of the item to copy next; equal to paths.size() once all have been started.
    std::size_t next = 0;
    // Starts as the names the pane lists and grows by each name given out, because the pane's
    // listing is not read again between copies.
    std::vector<std::string> taken;
    // One line for each item that could not be copied, held back until the end so that the user
    // gets one message.
    QStringList failures;
    // Guarded, because the tab can be closed between two copies.
    QPointer<PaneModel> pane;
    std::string folder;
    // Finished on each way out of copyNextBeside that ends the run, so that duplicateInFolder's
    // caller can go on.
    std::shared_ptr<QPromise<void>> done;
};

// Handles one item and calls itself again from that item's completion, so the copies never
// overlap. The shared `run` carries the state from step to step and is kept alive by the pending
// callback.
void copyNextBeside(const QPointer<TransfersController> &app, PaneSides &sides,
                    const std::shared_ptr<CopiesBeside> &run)
{
    if (!app)
        return run->done->finish();
    if (!run->pane)
        return run->done->finish();
    // Also reached at once for an empty list. The failures are said only after the opposite side
    // has been listed again, and the future finishes last.
    if (run->next == run->paths.size()) {
        whenFinished(sides.paneOpposite(*run->pane).navigation().reload(true), app.data(), [app, run] {
            if (!run->failures.isEmpty())
                emit app->said(AppMessage::operationFailure, run->failures.join(QLatin1Char('\n')));
            run->done->finish();
        });
        return;
    }
    // The index moves on before the copy starts, so the completion finds the next item whether
    // this one succeeded or not.
    const std::string name = lastPathComponent(run->paths[run->next++]);
    std::string newName = ConflictResolver::freeName(name, run->taken);
    // Recorded before the outcome is known. If "a.txt" is given "a 2.txt", no later item of this
    // run can be given that name, even when the copy fails.
    run->taken.push_back(newName);
    whenResult(run->pane->operations().copyBeside(name, newName, run->folder), app.data(),
               [app, &sides, run, name](const Outcome<PaneOperations::OperationText> &outcome) {
                   // Failure comes in two forms: the operation ran and returned a text, or the
                   // outcome itself is an error with a message. An outcome that succeeded with no
                   // text is the one success.
                   const auto failure = outcome.succeeded() ? outcome.value() : outcome.error().message();
                   if (failure)
                       run->failures.push_back(
                           QString::fromStdString(PaneTexts::failureLine(name, *failure)));
                   // One failed item does not stop the rest.
                   copyNextBeside(app, sides, run);
               });
}

} // namespace

void TransfersController::requestTransfer(TransferOperation operation)
{
    PaneModel &source = sides_.focusedPane();
    std::vector<std::string> sources;
    std::vector<std::string> names;
    std::vector<std::string> unnamed;
    // Sources and names from the same entries, so that they stay in step.
    for (const RemoteEntry &entry : source.selection().targets()) {
        if (std::optional<std::string> path = source.fullPath(entry)) {
            sources.push_back(std::move(*path));
            names.push_back(entry.name);
        } else {
            unnamed.push_back(entry.name);
        }
    }
    // Said before the test for empty sources, so that the user learns why nothing is staged when
    // every target was left out.
    noteUnnamedEntries(unnamed);
    if (sources.empty())
        return;
    if (const std::optional<QString> refused = archiveRefusal(operation, &source, sides_.otherPane())) {
        emit said(AppMessage::notice, *refused);
        return;
    }
    PendingTransfer pending =
        PendingTransfer::staged(std::move(sources), std::move(names), operation, &source, sides_.otherPane(),
                                preferences_.defaultConflictPolicy());
    // Reads the names from the record, because the local `names` was moved into it just above.
    pending.hiddenLeftOut = hiddenItemsLeftOut(source, pending.names);
    setPendingTransfer(std::move(pending));
}

void TransfersController::noteUnnamedEntries(const std::vector<std::string> &names)
{
    if (names.empty())
        return;
    // A backslash is refused as a folder separator, a line break or another control character because no
    // other program or server could be handed the name safely: each group says its own reason.
    QStringList separated;
    // Also takes any name for which checkName gives no reason, since only the separator kind is
    // sorted out.
    QStringList controlled;
    for (const std::string &name : names) {
        const std::optional<UnsafeName> why = PathSafety::checkName(name);
        (why && why->kind == UnsafeName::Kind::separator ? separated : controlled)
            << tr("“%1”").arg(QString::fromStdString(displaySafe(name, LineFeeds::replaced)));
    }
    // Both groups go into one notice: names of both kinds give two sentences joined by a space,
    // names of one kind give one.
    QStringList sentences;
    if (!separated.isEmpty())
        sentences
            << tr("%1 left alone: a name that holds a backslash is not passed on to other programs or "
                  "servers, which would take the backslash as a folder separator. Rename it to copy, move "
                  "or view it.")
                   .arg(separated.join(QStringLiteral(", ")));
    if (!controlled.isEmpty())
        sentences
            << tr("%1 left alone: a name that holds a line break or another control character is not "
                  "passed on to other programs or servers. Rename it in a terminal to copy, move or view "
                  "it.")
                   .arg(controlled.join(QStringLiteral(", ")));
    emit said(AppMessage::notice, sentences.join(QLatin1Char(' ')));
}

QFuture<void> TransfersController::confirmPendingTransfer(ConflictPolicy policy)
{
    if (!pendingTransfer_)
        return QtFuture::makeReadyFuture();
    // Moving out of the value leaves the optional still holding a record, so the call below sees a
    // difference from none and emits the change. Clearing the field before the transfer starts
    // means that a second confirmation finds nothing to carry out.
    PendingTransfer pending = std::move(*pendingTransfer_);
    setPendingTransfer(std::nullopt);
    // A tab closed while the sheet was open counts as a pane that no longer shows what was staged.
    if (!pending.source || !pending.destination || profileIDOf(pending.source) != pending.sourceProfileID ||
        profileIDOf(pending.destination) != pending.destinationProfileID) {
        emit said(AppMessage::notice, tr("A pane was connected to another server while the confirmation was "
                                         "open, so nothing was transferred."));
        return QtFuture::makeReadyFuture();
    }
    return performPendingTransfer(std::move(pending), policy);
}

QFuture<void> TransfersController::performPendingTransfer(PendingTransfer pending, ConflictPolicy policy)
{
    if (!pending.source || !pending.destination)
        return QtFuture::makeReadyFuture();
    PaneModel &source = *pending.source;
    PaneModel &destination = *pending.destination;
    // Refers into `pending`, which lives only until this method returns; the callback that needs
    // the folder later captures its own copy.
    const std::string &folder = pending.destinationLocation;
    // Asked here as well as in requestTransfer, since paste stages a record without asking and a
    // pane may have entered an archive in the meantime.
    if (const std::optional<QString> refused = archiveRefusal(pending.operation, &source, destination)) {
        emit said(AppMessage::notice, *refused);
        return QtFuture::makeReadyFuture();
    }

    if (pending.operation == TransferOperation::move) {
        // The panes' servers of this moment; every item takes the same road.
        const SameLocation same =
            profileIDOf(&source) == profileIDOf(&destination) ? SameLocation::yes : SameLocation::no;
        // The source's capabilities are enough, because a rename is considered only when both
        // panes show the same place.
        const MoveDecision decision = MoveDecision::decide(same, source.operations().fetchCapabilities());
        switch (decision.kind) {
        case MoveDecision::Kind::transferThenRemoveSource:
            return queueTransfer(std::move(pending.sources), &source, destination, folder,
                                 TransferOperation::move, policy);
        case MoveDecision::Kind::refuse:
            emit said(AppMessage::operationFailure, QString::fromStdString(decision.reason));
            return QtFuture::makeReadyFuture();
        case MoveDecision::Kind::rename:
            break;
        }
        auto done = startedPromise();
        // alertOnFailure finishes after a failure too, so the destination is listed again in
        // either case. Its pane is tested once more because the tab can be closed during the
        // rename.
        whenFinished(alertOnFailure(source.operations().moveIntoFolder(pending.sources, folder)), this,
                     [this, done, target = pending.destination] {
                         if (!target)
                             return done->finish();
                         whenFinished(target->navigation().reload(true), this, [done] { done->finish(); });
                     });
        return done->future();
    }

    // A copy: the items that lie in the destination folder of the same place are copied beside themselves,
    // the others queued.
    std::vector<std::string> inPlace;
    // For a copy into /a within one place, /a/x.txt goes to `inPlace` and /b/y.txt to `remaining`.
    // Between two places everything is queued, even when the folder paths are equal.
    std::vector<std::string> remaining;
    for (std::string &path : pending.sources) {
        const bool beside =
            pending.sourceProfileID == pending.destinationProfileID && PathText::folderOf(path) == folder;
        (beside ? inPlace : remaining).push_back(std::move(path));
    }
    auto done = startedPromise();
    // Everything is captured by value, because this may run long after the method has returned. It
    // finishes `done` itself when nothing is left to queue or the destination's tab has been
    // closed.
    const auto queueRemaining = [this, done, remaining = std::move(remaining), source = pending.source,
                                 target = pending.destination, folder, policy] {
        if (remaining.empty() || !target)
            return done->finish();
        whenFinished(
            queueTransfer(remaining, source.data(), *target, folder, TransferOperation::copy, policy), this,
            [done] { done->finish(); });
    };
    // The copies beside themselves come first and the queue follows when they are done. A refusal
    // in duplicateInFolder finishes its future as well, so the remaining items are queued either
    // way.
    if (inPlace.empty())
        queueRemaining();
    else
        whenFinished(duplicateInFolder(std::move(inPlace), destination, folder), this, queueRemaining);
    return done->future();
}

// Turns an operation with a result into a plain future that finishes on success and failure alike.
// Callers can chain the next step but cannot see from it whether the operation worked.
QFuture<void> TransfersController::alertOnFailure(QFuture<PaneOperations::OperationText> operation)
{
    auto done = startedPromise();
    whenResult(operation, this, [this, done](const Outcome<PaneOperations::OperationText> &outcome) {
        if (const auto failure = outcome.succeeded() ? outcome.value() : outcome.error().message())
            emit said(AppMessage::operationFailure, QString::fromStdString(*failure));
        done->finish();
    });
    return done->future();
}

QFuture<void> TransfersController::duplicateInFolder(std::vector<std::string> paths, PaneModel &pane,
                                                     std::string folder)
{
    // Compared at the start only. The run keeps `folder` and passes it to each copy, so later
    // steps do not depend on where the pane has gone since.
    if (pane.location() != folder) {
        emit said(AppMessage::notice,
                  tr("The pane moved to another folder while the confirmation was open, so "
                     "nothing was copied."));
        return QtFuture::makeReadyFuture();
    }
    if (pane.profile() || pane.beforeArchive()) {
        emit said(AppMessage::operationFailure,
                  tr("Both panes show the same folder, so the copy would land on the original. Open another "
                     "folder in the other pane first."));
        return QtFuture::makeReadyFuture();
    }
    auto run = std::make_shared<CopiesBeside>();
    run->paths = std::move(paths);
    // A snapshot taken once. Without a loaded listing it starts empty, and then only the names
    // given out in this run count as taken.
    run->taken = pane.entries().listedNames().value_or(std::vector<std::string>());
    run->pane = &pane;
    run->folder = std::move(folder);
    run->done = startedPromise();
    // Makes the first step; the later ones follow from the completions, so this returns while
    // copies may still be running.
    copyNextBeside(this, sides_, run);
    return run->done->future();
}

QFuture<std::optional<IntentError>> TransfersController::sendFilesToServer(std::vector<std::string> paths,
                                                                           const ConnectionProfile &profile)
{
    auto done = startedPromise<std::optional<IntentError>>();
    // Every refusal goes through here, which adds the one result before finishing; a caller would
    // otherwise find a finished future without a value.
    const auto fail = [done](IntentError error) {
        done->addResult(std::optional<IntentError>(std::move(error)));
        done->finish();
    };
    // The disk is looked at in the background so that a slow one does not hold up the GUI thread.
    // The panes are read only in the continuation, once the paths have been accepted.
    runInBackground(
        this, [paths](std::stop_token) { return allFilesOnThisComputer(paths); },
        [this, paths, profile, done, fail](Outcome<bool> local) {
            // A check that itself failed is answered like a path that is not a local file.
            if (!local.succeeded() || !local.value())
                return fail({IntentError::Kind::notLocalFiles, {}});
            // Chosen before connecting and kept as a guarded pointer, since the tab can be closed
            // before the server answers.
            QPointer<PaneModel> source = &sides_.left().currentTab();
            if (source->profile())
                return fail({IntentError::Kind::leftPaneIsRemote, {}});
            // Tested before connecting so that no server is opened for a copy that could not be
            // staged, and again afterwards because the user may have staged something in the
            // meantime.
            if (pendingTransfer_)
                return fail({IntentError::Kind::sheetOpen, {}});
            whenFinished(servers_.openProfile(profile), this, [this, paths, profile, source, done, fail] {
                // Read only after openProfile has finished. That alone does not prove a
                // connection, so the tab must show a profile with the requested ID.
                PaneModel &destination = sides_.right().currentTab();
                if (!destination.profile() || destination.profile()->id() != profile.id())
                    return fail(IntentError::notConnected(profile.name));
                if (pendingTransfer_)
                    return fail({IntentError::Kind::sheetOpen, {}});
                sides_.setFocusedPaneIsLeft(true);
                std::vector<std::string> names;
                for (const std::string &path : paths)
                    names.push_back(lastPathComponent(path));
                // Unlike in requestTransfer, the paths come from the caller and need not be
                // targets of the left pane, or even lie in its folder.
                PendingTransfer staged =
                    PendingTransfer::staged(paths, std::move(names), TransferOperation::copy, source.data(),
                                            destination, preferences_.defaultConflictPolicy());
                staged.sourcesElsewhere = true;
                setPendingTransfer(std::move(staged));
                // An empty value means staged. The future finishes here and does not wait for the
                // user's confirmation.
                done->addResult(std::optional<IntentError>());
                done->finish();
            });
        });
    return done->future();
}

void TransfersController::setPendingTransfer(std::optional<PendingTransfer> transfer)
{
    // None against none is equal too, so emptying a field that is already empty emits nothing.
    if (transfer == pendingTransfer_)
        return;
    pendingTransfer_ = std::move(transfer);
    emit changed(Field::pendingTransfer);
}

} // namespace corvane
