/*
 * Turns the pane's requests into dialogs and sends their answers back as operations on that pane.
 * serveRequest picks the dialog, and sheetFor decides from the current targets whether a sheet may
 * open; setSheet, setPendingPermanentDeletion and setOperationFailure each store a state and then
 * bring its dialog in line with it. Callbacks hold guarded pointers, since the pane or this object
 * can go while an operation runs. Single-entry operations hand their failure back to the sheet
 * that started them, while multi-entry ones go through `report`. Replacing a dialog clears its
 * pointer and disconnects it first, so the old one's closing can't touch the new state.
 */
#include "Corvane/Panes/PaneViewSheets.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/FileTools/SplitSheet.h"
#include "Corvane/Pane/PaneAttributes.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneOperations.h"
#include "Corvane/Pane/PaneRequests.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneViewState.h"
#include "Corvane/Panes/PaneAlerts.h"
#include "Corvane/Sheets/AttributeSheet.h"
#include "Corvane/Sheets/CommentSheet.h"
#include "Corvane/Sheets/MaskSheet.h"
#include "Corvane/Sheets/NameSheet.h"
#include "Corvane/Sheets/PermissionsSheet.h"
#include "Corvane/Sheets/RenameSheet.h"
#include "LocalFS/FinderComment.h"
#include "LocalFS/LocalTrash.h"
#include "TransferCore/Listing/SelectionMask.h"

#include <QMessageBox>

namespace corvane {
namespace {

using Kind = PaneViewSheets::Sheet::Kind;
using Failure = std::optional<QString>;

QString qt(const std::string &text)
{
    return QString::fromStdString(text);
}

// An operation's text is its error message: no text means success and becomes an empty Failure.
Failure toFailure(const PaneOperations::OperationText &text)
{
    return text ? Failure(qt(*text)) : std::nullopt;
}

// Starts `operation` on the pane while it still exists; its text comes back as the sheet's failure. Without
// the pane the future is cancelled, and the sheet shows nothing.
template <typename Operation> QFuture<Failure> awaited(const QPointer<PaneModel> &pane, Operation operation)
{
    if (!pane)
        return {};
    // The operation is called before this function returns, so callers may pass lambdas that
    // capture by reference. The continuation can run much later and therefore captures nothing.
    return operation(*pane).then([](const PaneOperations::OperationText &text) { return toFailure(text); });
}

// Where a multi-entry operation's result goes: the view's failure alert while the view is there, else the
// application's, so that a failure still reaches the user.
void report(const QPointer<PaneViewSheets> &view, PaneRequests &requests, Failure failure)
{
    // A success is passed on too: an empty failure given to the view closes an alert still showing
    // from an earlier operation. Without the view only a real failure is worth a signal.
    if (view)
        view->setOperationFailure(std::move(failure));
    else if (failure)
        emit requests.failureReported(*failure);
}

// Runs `operation` on the pane while it exists and reports its text as `report` does, once it ends.
template <typename Operation>
void runAndReport(const QPointer<PaneModel> &pane, const QPointer<PaneViewSheets> &view,
                  PaneRequests &requests, Operation operation)
{
    if (!pane)
        return;
    // The continuation is bound to `requests`, not to the view, so it still runs once the view has
    // gone and `report` can take the other route.
    operation(*pane).then(&requests, [view, requests = &requests](const PaneOperations::OperationText &text) {
        report(view, *requests, toFailure(text));
    });
}

} // namespace

// Being a child of `view`, this object is destroyed with it. The Trash lookup is the local disk's
// unless setTrashLookup replaces it.
PaneViewSheets::PaneViewSheets(PaneModel &pane, PaneSides &sides, PaneRequests &requests,
                               CommandRegistry &commands, QWidget &view, std::function<void()> focusListing)
    : QObject(&view), pane_(pane), sides_(sides), requests_(requests), commands_(commands), view_(view),
      focusListing_(std::move(focusListing)), trashLookup_(LocalTrash::trashFolderFor)
{}

PaneViewSheets::~PaneViewSheets()
{
    closeOwnDialogs();
}

QWidget *PaneViewSheets::window() const
{
    return view_.window();
}

// The identity that setSheet and the closing handler compare. Renaming "a.txt" gives
// "rename-a.txt", so a rename of "b.txt" is another sheet, while two batch renames share
// "rename-batch" whatever their entries are.
std::string PaneViewSheets::Sheet::id() const
{
    const std::string name = entries.empty() ? std::string() : entries.front().name;
    switch (kind) {
    case Kind::copyHere:
        return "copy-here-" + name;
    case Kind::comment:
        return "comment-" + name;
    case Kind::rename:
        return "rename-" + name;
    case Kind::renameBatch:
        return "rename-batch";
    case Kind::attributes:
        return "attributes";
    case Kind::split:
        return "split-" + name;
    case Kind::permissions:
        return "permissions-" + name;
    case Kind::newFolder:
        return "new";
    case Kind::newFile:
        return "new-file";
    }
    return {};
}

// Builds the sheet for a request from the targets of this moment, or gives none when the request's
// condition fails. It changes nothing on the pane; the entries are copied into the sheet, so later
// changes to the marks don't affect it.
std::optional<PaneViewSheets::Sheet> PaneViewSheets::sheetFor(PaneRequest request, const PaneModel &pane)
{
    using R = PaneRequest;
    const std::vector<RemoteEntry> targets = pane.selection().targets();
    const auto single = [&](Kind kind) -> std::optional<Sheet> {
        // The emptiness test guards front(), which must not be called on an empty vector.
        if (!pane.selection().hasSingleTarget() || targets.empty())
            return std::nullopt;
        return Sheet{kind, {targets.front()}};
    };
    const auto all = [&](Kind kind) -> std::optional<Sheet> {
        if (targets.empty())
            return std::nullopt;
        return Sheet{kind, targets};
    };
    switch (request) {
    case R::newFolder:
        return Sheet{Kind::newFolder, {}};
    case R::newFile:
        return Sheet{Kind::newFile, {}};
    case R::copyHere:
        return single(Kind::copyHere);
    case R::comment:
        // Comments are kept on this computer's files; an archive's entries are not files of their own.
        if (!isOnLocalDisk(pane))
            return std::nullopt;
        return single(Kind::comment);
    case R::rename:
        // In the full layout serveRequest starts the edit in the row itself, so there is no sheet
        // to make.
        if (pane.display().viewMode() == PaneViewMode::full)
            return std::nullopt;
        return single(Kind::rename);
    case R::renameBatch:
        return all(Kind::renameBatch);
    case R::attributes:
        return all(Kind::attributes);
    case R::split:
        // Only the first target counts here: with a file and a folder as targets in that order the
        // file is split, in the reverse order no sheet opens.
        if (targets.empty() || targets.front().kind != RemoteEntry::Kind::file)
            return std::nullopt;
        return Sheet{Kind::split, {targets.front()}};
    default:
        return std::nullopt;
    }
}

void PaneViewSheets::setTrashLookup(TrashLookup lookup)
{
    trashLookup_ = std::move(lookup);
}

void PaneViewSheets::serveRequest(PaneRequest request)
{
    using R = PaneRequest;
    switch (request) {
    case R::mask:
        showMaskSheet();
        return;
    case R::remove:
        askToDelete();
        return;
    case R::deletePermanently:
        // With no targets the pending list is left alone, so a confirmation that is already open
        // stays.
        if (std::vector<RemoteEntry> targets = pane_.selection().targets(); !targets.empty())
            setPendingPermanentDeletion(std::move(targets));
        return;
    case R::lockRefusal:
        setOperationFailure(PaneAlerts::lockNotice(pane_.location()));
        return;
    case R::rename:
        if (pane_.display().viewMode() == PaneViewMode::full) {
            // Inline renaming needs exactly one target; otherwise the request ends here, without
            // falling back to the rename sheet.
            if (pane_.selection().hasSingleTarget())
                pane_.viewState().setInlineRenameName(pane_.selection().targets().front().name);
            return;
        }
        break;
    default:
        break;
    }
    // A request that yields no sheet doesn't reach setSheet, so it can't close a sheet that is
    // already open.
    if (std::optional<Sheet> sheet = sheetFor(request, pane_))
        setSheet(std::move(sheet));
}

// -- The sheet --

void PaneViewSheets::setSheet(std::optional<Sheet> sheet)
{
    // Two values are the same when both are none or both have equal ids. The new value is stored
    // either way, but with the same identity the open dialog stays, along with what was typed in
    // it and the entries it was made with.
    const bool sameIdentity =
        sheet.has_value() == sheet_.has_value() && (!sheet || sheet->id() == sheet_->id());
    sheet_ = std::move(sheet);
    if (!sameIdentity)
        showSheet();
}

void PaneViewSheets::showSheet()
{
    // Each change of sheet takes a new turn, which makes a comment read still running for an
    // earlier sheet stale.
    const std::int64_t turn = sheetTurn_.advance();
    if (QDialog *stale = sheetDialog_) {
        sheetDialog_ = nullptr;
        // Disconnecting before reject() keeps the closing handler from running for a dialog that
        // is being replaced. That handler would also have deleted the dialog, so deleteLater() is
        // called here instead.
        disconnect(stale, nullptr, this, nullptr);
        stale->reject();
        stale->deleteLater();
    }
    if (!sheet_)
        return;
    const Sheet sheet = *sheet_;
    if (sheet.kind != Kind::comment) {
        openSheetDialog(makeSheetDialog(sheet, {}), sheet.id());
        return;
    }
    // The comment sheet starts with the comment the entry has, read from the disk first.
    runInBackground(
        this,
        [path = pane_.fullPath(sheet.entries.front())](std::stop_token) -> std::optional<std::string> {
            return path ? FinderComment::read(*path) : std::nullopt;
        },
        [this, turn, sheet](const Outcome<std::optional<std::string>> &outcome) {
            // The sheet may have been closed or replaced during the read; opening this dialog then
            // would show a sheet nobody asked for any more.
            if (!sheetTurn_.isCurrent(turn))
                return;
            // A failed read and an entry without a comment look alike: both open the sheet with an
            // empty text.
            const bool found = outcome.succeeded() && outcome.value();
            openSheetDialog(makeSheetDialog(sheet, found ? qt(*outcome.value()) : QString()), sheet.id());
        });
}

// Shows a sheet's dialog and takes over its cleanup. The id is passed in and kept, because
// `sheet_` may name another sheet by the time this dialog finishes.
void PaneViewSheets::openSheetDialog(QDialog *dialog, const std::string &id)
{
    sheetDialog_ = dialog;
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::finished, this, [this, dialog, id] {
        if (sheetDialog_ == dialog)
            sheetDialog_ = nullptr;
        dialog->deleteLater();
        // Only the dialog's own sheet is cleared, directly and not through setSheet, since the
        // dialog is already closing and needs no second round.
        if (sheet_ && sheet_->id() == id) {
            sheet_.reset();
            sheetTurn_.advance();
        }
    });
    dialog->open();
}

// Makes the dialog for a sheet, parented to the main window. `comment` matters only to the comment
// sheet. The confirm actions stay tied to the pane through guarded pointers, wherever the focus
// has moved since.
QDialog *PaneViewSheets::makeSheetDialog(const Sheet &sheet, const QString &comment)
{
    QWidget *window = this->window();
    const QPointer<PaneModel> pane(&pane_);
    const QPointer<PaneViewSheets> view(this);
    PaneRequests &requests = requests_;
    const RemoteEntry entry = sheet.entries.empty() ? RemoteEntry{} : sheet.entries.front();
    const QString name = qt(entry.name);
    switch (sheet.kind) {
    case Kind::newFolder:
    case Kind::newFile:
    case Kind::copyHere:
    case Kind::rename:
        return makeNameSheet(sheet);
    case Kind::comment:
        return new CommentSheet(name, comment, CommentSheet::savingTo(pane_.fullPath(entry)), window);
    case Kind::permissions:
        // An entry whose permissions are unknown starts from the sheet's default mode.
        return new PermissionsSheet(name, entry.permissions.value_or(PermissionsSheet::defaultMode),
                                    PermissionsSheet::AwaitedApply([pane, entry](std::uint16_t mode) {
                                        return awaited(pane, [&](PaneModel &p) {
                                            return p.operations().setPermissions(mode, entry);
                                        });
                                    }),
                                    window);
    case Kind::renameBatch:
        return makeBatchRenameSheet(sheet);
    case Kind::attributes:
        return makeAttributeSheet(sheet);
    case Kind::split:
        // The opposite pane is determined now, when the sheet opens, not when the split is
        // confirmed.
        return new SplitSheet(
            entry, pane_, sides_.paneOpposite(pane_),
            [view, requests = &requests](Failure failure) { report(view, *requests, std::move(failure)); },
            window);
    }
    return nullptr;
}

// The sheets that ask for one name: a new folder or file, a copy beside, a rename.
QDialog *PaneViewSheets::makeNameSheet(const Sheet &sheet)
{
    QWidget *window = this->window();
    const QPointer<PaneModel> pane(&pane_);
    CommandRegistry &commands = commands_;
    const RemoteEntry entry = sheet.entries.empty() ? RemoteEntry{} : sheet.entries.front();
    const QString name = qt(entry.name);
    switch (sheet.kind) {
    case Kind::newFolder:
        return new NameSheet(tr("New folder"), tr("Create"), QString(),
                             NameSheet::AwaitedConfirm([pane](const QString &typed) {
                                 return awaited(pane, [&](PaneModel &p) {
                                     return p.operations().makeFolder(typed.toStdString());
                                 });
                             }),
                             window);
    case Kind::newFile:
        // Once made, the new file (under the cursor by then) opens for editing; a refusal to open it is the
        // application's to show.
        return new NameSheet(
            tr("New file"), tr("Create"), QString(),
            NameSheet::AwaitedConfirm([pane, commands = &commands](const QString &typed) {
                return awaited(pane,
                               [&](PaneModel &p) { return p.operations().makeFile(typed.toStdString()); })
                    .then(commands, [commands](Failure failure) {
                        // Only a successful creation leads on to editing. The failure is returned
                        // unchanged so that the sheet still receives it, and if the pane was gone
                        // the cancelled future skips this step.
                        if (!failure)
                            commands->perform(AppCommand::edit);
                        return failure;
                    });
            }),
            window);
    case Kind::copyHere:
        return new NameSheet(tr("Copy here as"), tr("Copy"), name,
                             NameSheet::AwaitedConfirm([pane, entry](const QString &typed) {
                                 return awaited(pane, [&](PaneModel &p) {
                                     return p.operations().copyBeside(entry.name, typed.toStdString());
                                 });
                             }),
                             window);
    case Kind::rename:
        return new NameSheet(tr("Rename"), tr("Rename"), name,
                             NameSheet::AwaitedConfirm([pane, entry](const QString &typed) {
                                 return awaited(pane, [&](PaneModel &p) {
                                     return p.operations().rename(entry, typed.toStdString());
                                 });
                             }),
                             window);
    default:
        return nullptr;
    }
}

QDialog *PaneViewSheets::makeBatchRenameSheet(const Sheet &sheet)
{
    const QPointer<PaneModel> pane(&pane_);
    const QPointer<PaneViewSheets> view(this);
    PaneRequests &requests = requests_;
    // The plan works on the names and modification times from when the sheet was opened, not on
    // the listing at the time of confirming.
    std::vector<RenamePlan::Source> sources;
    for (const RemoteEntry &target : sheet.entries)
        sources.push_back({target.name, target.modifiedAt});
    // Every name of the folder counts as taken, hidden and filtered-out ones too.
    return new RenameSheet(
        std::move(sources), pane_.entries().listedNames().value_or(std::vector<std::string>{}),
        [pane, view, requests = &requests](std::vector<RenamePlan::Entry> entries) {
            // `entries` is captured by reference, which holds because runAndReport calls the
            // operation before it returns.
            runAndReport(pane, view, *requests,
                         [&](PaneModel &p) { return p.operations().renameBatch(entries); });
        },
        {}, this->window());
}

QDialog *PaneViewSheets::makeAttributeSheet(const Sheet &sheet)
{
    const QPointer<PaneModel> pane(&pane_);
    const QPointer<PaneViewSheets> view(this);
    PaneRequests &requests = requests_;
    std::vector<AttributeChange::Target> targets;
    // Paths are resolved while the sheet is made, so a pane that changes folder later doesn't
    // redirect the change to other files.
    for (const RemoteEntry &target : sheet.entries)
        targets.push_back({target, pane_.fullPath(target)});
    // The service, unlike the paths, is fetched from the pane each time it is asked for, and is
    // null once the pane has gone.
    return new AttributeSheet(
        std::move(targets),
        [pane]() -> std::shared_ptr<FileService> { return pane ? pane->service() : nullptr; }, pane_.place(),
        [pane, view, requests = &requests, entries = sheet.entries](AttributeChange change) {
            if (!pane)
                return;
            changeAttributes(*pane, std::move(change), entries)
                .then(requests, [view, requests](const std::vector<AttributeChange::Result> &results) {
                    report(view, *requests, PaneAlerts::attributeSummary(results));
                });
        },
        this->window());
}

// -- The mask sheet --

MaskSheet *PaneViewSheets::maskSheet() const
{
    return maskSheet_;
}

// Brings the mask sheet in line with the view state's mask request: an old sheet always goes, and
// a new one opens only while a request is set.
void PaneViewSheets::showMaskSheet()
{
    if (MaskSheet *stale = maskSheet_) {
        maskSheet_ = nullptr;
        // Without the disconnect and the cleared pointer, the old sheet's closing would wipe the
        // request that the new sheet is about to serve.
        disconnect(stale, nullptr, this, nullptr);
        stale->reject();
        stale->deleteLater();
    }
    const std::optional<PaneMaskRequest> request = pane_.viewState().maskRequest();
    if (!request)
        return;
    const bool selecting = *request == PaneMaskRequest::select;
    const QPointer<PaneModel> pane(&pane_);
    auto *sheet = new MaskSheet(
        selecting ? MaskSheet::Purpose::select : MaskSheet::Purpose::deselect,
        [pane](const QString &mask) -> std::int64_t {
            if (!pane)
                return 0;
            // The count covers visible names only; hidden and filtered-out entries are not in it.
            return static_cast<std::int64_t>(
                SelectionMask::matchingNames(mask.toStdString(), pane->entries().visibleEntries().names)
                    .size());
        },
        [pane, selecting](const QString &mask) {
            if (pane)
                pane->marks().applyMask(mask.toStdString(), selecting);
        },
        {}, window());
    maskSheet_ = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        sheet->deleteLater();
        if (maskSheet_ != sheet)
            return;
        // The pointer is cleared before the request, so if the change of view state leads back to
        // showMaskSheet, it finds neither a sheet to reject nor a request to serve.
        maskSheet_ = nullptr;
        pane_.viewState().setMaskRequest(std::nullopt);
    });
    sheet->open();
}

// -- Deleting --

void PaneViewSheets::askToDelete()
{
    // The entries are fixed when the question is asked. Changing the marks while the box is open
    // doesn't change what gets deleted.
    std::vector<RemoteEntry> entries = pane_.selection().targets();
    if (entries.empty())
        return;
    const QPointer<PaneModel> pane(&pane_);
    const QPointer<PaneViewSheets> view(this);
    PaneRequests *requests = &requests_;
    // This lambda may outlast the view, so it captures guarded pointers and copies, and not
    // `this`. The presentation only shapes the box; the answer calls moveToTrash in each case.
    const auto show = [pane, view, requests, entries](PaneAlerts::DeletePresentation presentation) {
        if (!view)
            return;
        // Parented to the window, the box outlives this view; its answer is taken on the application's side.
        QMessageBox *box = PaneAlerts::makeDeleteConfirmation(entries, presentation, view->window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        view->deleteConfirmation_ = box;
        // The context is `requests`, so the answer is still handled after the view has gone; with
        // `this` as context the connection would end with the view.
        QObject::connect(box, &QMessageBox::finished, requests, [pane, view, requests, entries, box] {
            // The focus goes back to the listing whatever the answer was, before the answer is
            // looked at.
            if (view)
                view->focusListing_();
            if (box->clickedButton() != PaneAlerts::deleteButton(*box))
                return;
            runAndReport(pane, view, *requests,
                         [&](PaneModel &p) { return p.operations().moveToTrash(entries); });
        });
        box->open();
    };
    if (!isOnLocalDisk(pane_)) {
        show(PaneAlerts::DeletePresentation::permanent);
        return;
    }
    // Which Trash serves the folder is a question for the disk: the box shows once it is answered.
    runInBackground(
        this,
        [lookup = trashLookup_, folder = pane_.location()](std::stop_token) {
            return lookup(folder).has_value();
        },
        [show](const Outcome<bool> &hasTrash) {
            // A lookup that failed counts as no Trash, so the box doesn't promise one that wasn't
            // found.
            show(PaneAlerts::deletePresentation(false, false, hasTrash.succeeded() && hasTrash.value()));
        });
}

// Stores the entries and shows the matching confirmation. A new list replaces an open box, and an
// empty list just closes it.
void PaneViewSheets::setPendingPermanentDeletion(std::vector<RemoteEntry> entries)
{
    pendingPermanentDeletion_ = std::move(entries);
    showPermanentDeletion();
}

void PaneViewSheets::showPermanentDeletion()
{
    if (QMessageBox *stale = permanentConfirmation_) {
        permanentConfirmation_ = nullptr;
        // Disconnected first, so that closing the old box can't count as an answer about the
        // entries that were just stored.
        disconnect(stale, nullptr, this, nullptr);
        stale->close();
    }
    if (pendingPermanentDeletion_.empty())
        return;
    QMessageBox *box = PaneAlerts::makePermanentDeleteConfirmation(pendingPermanentDeletion_, window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    permanentConfirmation_ = box;
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (permanentConfirmation_ != box)
            return;
        permanentConfirmation_ = nullptr;
        // The pending list is emptied before the button is checked, so cancelling clears it as
        // well. The local copy is what the deletion then works on.
        const std::vector<RemoteEntry> entries = std::exchange(pendingPermanentDeletion_, {});
        if (box->clickedButton() != PaneAlerts::deleteButton(*box))
            return;
        runAndReport(&pane_, this, requests_,
                     [&](PaneModel &p) { return p.operations().deletePermanently(entries); });
    });
    box->open();
}

// -- The failure alert --

void PaneViewSheets::setOperationFailure(std::optional<QString> message)
{
    // Setting none closes the alert. A new message while the alert is open replaces its text in
    // the same box, so only the latest failure is shown.
    operationFailure_ = std::move(message);
    showFailure();
}

void PaneViewSheets::showFailure()
{
    if (!operationFailure_) {
        if (QMessageBox *shown = failureAlert_) {
            // With the pointer cleared first, the handler below returns early when close() makes
            // the alert finish.
            failureAlert_ = nullptr;
            shown->close();
        }
        return;
    }
    if (!failureAlert_) {
        QMessageBox *alert = PaneAlerts::makeFailureAlert(window());
        alert->setAttribute(Qt::WA_DeleteOnClose);
        failureAlert_ = alert;
        connect(alert, &QMessageBox::finished, this, [this, alert] {
            if (failureAlert_ != alert)
                return;
            // When the user closes the alert, the stored message goes with it, so the state and
            // the screen agree and the next failure makes a fresh alert.
            failureAlert_ = nullptr;
            operationFailure_.reset();
        });
    }
    PaneAlerts::setFailureText(*failureAlert_, *operationFailure_);
    failureAlert_->open();
}

// These dialogs are children of the main window, not of the view, so Qt would not delete them
// along with it. The destructor calls this while the members are still alive; deleting a null
// pointer does nothing, so dialogs that aren't open need no check.
void PaneViewSheets::closeOwnDialogs()
{
    // The confirmation of a delete keeps going on its own; everything else was this view's.
    for (QWidget *dialog :
         std::initializer_list<QWidget *>{sheetDialog_, maskSheet_, permanentConfirmation_, failureAlert_})
        delete dialog;
}

} // namespace corvane
