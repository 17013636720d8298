/*
 * Keeps the window's dialogs in line with the state of the models. Each row of a table pairs a
 * trigger, which gives a key while its sheet is wanted, with functions that make the sheet and
 * clear the trigger. updateSheets opens the first wanted row when no sheet is open, and
 * sheetFinished clears the trigger and looks again, so further requests wait their turn. The quick
 * look window, the preview question and the failure alert stand outside the table, each with its
 * own update method. Closing a dialog changes a model, and the models' signals lead back to the
 * update methods.
 */
#include "Corvane/MainWindow/MainWindowSheets.h"

#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Panes/TabLayoutsController.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/RemoteEdit/RemoteEditController.h"
#include "Corvane/RemoteEdit/RemoteEditModel.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Volumes/PanePlacesController.h"
#include "Corvane/Volumes/VolumesModel.h"

#include "Corvane/FileTools/ChecksumSheet.h"
#include "Corvane/FileTools/CompareSheet.h"
#include "Corvane/FileTools/SearchSheet.h"
#include "Corvane/Interaction/InteractionPresenter.h"
#include "Corvane/Keyboard/KeyReferenceSheet.h"
#include "Corvane/MainWindow/HotlistHost.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Preview/PreviewModel.h"
#include "Corvane/Preview/PreviewQuestion.h"
#include "Corvane/Preview/QuickLookWindow.h"
#include "Corvane/Profiles/HotlistSheet.h"
#include "Corvane/RemoteEdit/RemoteEditSheet.h"
#include "Corvane/Shared/UnfinishedFailure.h"
#include "Corvane/Sheets/NameSheet.h"
#include "Corvane/Sheets/TransferConfirmSheet.h"
#include "Corvane/Sync/SyncController.h"
#include "Corvane/Sync/SyncModel.h"
#include "Corvane/Sync/SyncSheet.h"
#include "Corvane/Viewer/ViewerSheet.h"
#include "Corvane/Volumes/DrivesSheet.h"
#include "Corvane/WhatsNew/WhatsNewModel.h"
#include "Corvane/WhatsNew/WhatsNewSheet.h"
#include "Corvane/Widgets/PromptParts.h"

#include <QLineEdit>
#include <QTimer>

namespace corvane {

namespace {

// The volumes as last read, the one holding the focused pane's folder marked; a chosen volume opens in the
// pane that has the focus when it is chosen.
QDialog *makeDrivesSheet(const SheetsModels &models, QWidget *window)
{
    // When no known volume holds the folder, the sheet gets no name to mark. The mark is worked
    // out once, here, and does not follow later navigation.
    const auto here = models.volumes.volumeContaining(models.sides.focusedPane().location());
    return new DrivesSheet(
        models.volumes.volumes(), here ? std::optional(here->name) : std::nullopt,
        [&sides = models.sides, &places = models.panePlaces](const VolumesModel::Volume &volume) {
            // The focused pane is looked up at the moment of choosing, not when the sheet is made,
            // so no reference to a pane is kept that a closed tab could leave dangling.
            PaneModel &pane = sides.focusedPane();
            pane.navigation().navigate(places.folderToOpenOnVolume(volume, pane));
        },
        window);
}

// "Save these tabs": the layout is saved under the typed name once the sheet has closed; saving reports
// through the application's messages, never to the sheet.
QDialog *makeTabSetNameSheet(TabLayoutsController &tabLayouts, QWidget *window)
{
    auto *sheet = new NameSheet(
        NameSheet::tr("Save these tabs"), NameSheet::tr("Save"), QString(),
        [](const QString &) -> std::optional<QString> { return std::nullopt; }, window);
    // The typed name can still be read here because updateSheets and sheetFinished remove a sheet
    // with deleteLater, not at once. With tabLayouts as the receiver, the connection ends if that
    // controller goes first.
    QObject::connect(sheet, &QDialog::accepted, &tabLayouts, [&tabLayouts, sheet] {
        tabLayouts.saveTabSet(sheet->nameEdit()->text().toStdString());
    });
    return sheet;
}

// What the application brings up itself: release notes, the hotlist, the drives, a transfer to confirm, the
// files being edited.
std::vector<MainWindowSheets::Row> applicationRows(const std::shared_ptr<const SheetsModels> &app)
{
    // The order within this list is a priority: when several triggers are set and no sheet is
    // open, the earlier row opens first. A row without a WindowRequests field must bring a follow
    // function as its last member, or nothing would call updateSheets when its trigger changes.
    return {
        {"whatsNew", std::nullopt,
         [app]() -> std::optional<QString> {
             const auto &releases = app->whatsNew.releases();
             if (releases.empty())
                 return std::nullopt;
             // A new list of releases is a new sheet: the key spells the versions, each after its length.
             QString key = QStringLiteral("whatsNew");
             // Versions 1.2 and 1.10 give "whatsNew 3:1.2 4:1.10". The lengths keep two different
             // lists from spelling the same key, even if a version held a space or a colon.
             for (const ReleaseNotes::Release &release : releases)
                 key += QStringLiteral(" %1:%2")
                            .arg(release.version.size())
                            .arg(QString::fromStdString(release.version));
             return key;
         },
         [app](QWidget *window) -> QDialog * { return new WhatsNewSheet(app->whatsNew, window); },
         [app] { app->whatsNew.setReleases({}); },
         [app](QObject *context, std::function<void()> update) {
             QObject::connect(&app->whatsNew, &WhatsNewModel::releasesChanged, context, std::move(update));
         }},
        {"hotlist", WindowRequests::Field::hotlistRequest,
         [app]() -> std::optional<QString> {
             return app->requests.hotlistRequest() ? std::optional(QStringLiteral("hotlist")) : std::nullopt;
         },
         [app](QWidget *window) -> QDialog * {
             return makeHotlistSheet(
                 {app->favorites, app->profiles, app->sides, app->messages, app->remoteEditing}, window);
         },
         [app] { app->requests.setHotlistRequest(false); }},
        {"drives", WindowRequests::Field::drivesRequest,
         [app]() -> std::optional<QString> {
             return app->requests.drivesRequest() ? std::optional(QStringLiteral("drives")) : std::nullopt;
         },
         [app](QWidget *window) -> QDialog * { return makeDrivesSheet(*app, window); },
         [app] { app->requests.setDrivesRequest(false); }},
        {"pendingTransfer", std::nullopt,
         [app]() -> std::optional<QString> {
             if (!app->transfers.pendingTransfer())
                 return std::nullopt;
             // The transfer's own id is the key, so a pending transfer replaced by another makes
             // updateSheets drop the open sheet and make one for the new transfer, instead of
             // leaving the old details on show.
             return QString::fromStdString(app->transfers.pendingTransfer()->id.toString());
         },
         [app](QWidget *window) -> QDialog * {
             // The dereference relies on updateSheets calling make straight after the trigger gave
             // a key, with nothing in between that could empty the pending transfer. Anyone
             // calling make elsewhere must check the trigger first.
             return new TransferConfirmSheet(
                 *app->transfers.pendingTransfer(),
                 [app](ConflictPolicy policy) { app->transfers.confirmPendingTransfer(policy); }, window);
         },
         [app] { app->transfers.setPendingTransfer(std::nullopt); },
         [app](QObject *context, std::function<void()> update) {
             // The controller reports many kinds of change through one signal; only a change of
             // the pending transfer concerns the sheet. The connection belongs to the context
             // object and ends with it.
             QObject::connect(&app->transfers, &TransfersController::changed, context,
                              [update = std::move(update)](TransfersController::Field field) {
                                  if (field == TransfersController::Field::pendingTransfer)
                                      update();
                              });
         }},
        {"remoteEdits", std::nullopt,
         [app]() -> std::optional<QString> {
             if (!app->remoteEditing.model().isShowing())
                 return std::nullopt;
             // A fixed key: while the flag stays set the same sheet stays open, however the list
             // of edited files changes. The model itself is handed to the sheet.
             return QStringLiteral("showing");
         },
         [app](QWidget *window) -> QDialog * {
             return new RemoteEditSheet(app->remoteEditing.model(), window);
         },
         [app] { app->remoteEditing.model().setShowing(false); },
         [app](QObject *context, std::function<void()> update) {
             QObject::connect(&app->remoteEditing.model(), &RemoteEditModel::changed, context,
                              [update = std::move(update)](RemoteEditModel::Field field) {
                                  if (field == RemoteEditModel::Field::isShowing)
                                      update();
                              });
         }},
    };
}

// The tools' sheets: checksums, comparing, synchronising, the key reference.
std::vector<MainWindowSheets::Row> toolRows(const std::shared_ptr<const SheetsModels> &app)
{
    // All these rows name a WindowRequests field, so the constructor's single connection serves
    // them and they need no follow function. Those that carry a model use its id as key, so a
    // second request of the same kind replaces the open sheet.
    return {
        {"checksums", WindowRequests::Field::checksums,
         [app]() -> std::optional<QString> {
             if (!app->requests.checksums())
                 return std::nullopt;
             return QString::fromStdString(app->requests.checksums()->id().toString());
         },
         [app](QWidget *window) -> QDialog * {
             return new ChecksumSheet(
                 app->requests.checksums(),
                 [app](std::optional<QString> failure) {
                     // The files were hashed: only the checksum file could not be written.
                     if (failure)
                         UnfinishedFailure::report(app->messages, *failure);
                 },
                 window);
         },
         [app] { app->requests.setChecksums(nullptr); }},
        {"compare", WindowRequests::Field::compare,
         [app]() -> std::optional<QString> {
             if (!app->requests.compare())
                 return std::nullopt;
             return QString::fromStdString(app->requests.compare()->id().toString());
         },
         [app](QWidget *window) -> QDialog * { return new CompareSheet(app->requests.compare(), window); },
         [app] { app->requests.setCompare(nullptr); }},
        {"sync", WindowRequests::Field::sync,
         [app]() -> std::optional<QString> {
             if (!app->requests.sync())
                 return std::nullopt;
             return QString::fromStdString(app->requests.sync()->id().toString());
         },
         [app](QWidget *window) -> QDialog * {
             // The sheet can end in two kinds of work, a list of entries to run or a two-way job.
             // Each is moved on to the sync controller together with the count left out, so the
             // sheet keeps no part in the run.
             return new SyncSheet(
                 app->requests.sync(),
                 [app](std::vector<SyncPlan::Entry> entries, std::int64_t leftOut) {
                     app->sync.runSyncPlan(std::move(entries), leftOut);
                 },
                 [app](TwoWaySync::Work work, std::int64_t leftOut) {
                     app->sync.runBothWays(std::move(work), leftOut);
                 },
                 {}, window);
         },
         [app] { app->requests.setSync(nullptr); }},
        {"keyReference", WindowRequests::Field::keyReferenceRequest,
         [app]() -> std::optional<QString> {
             return app->requests.keyReferenceRequest() ? std::optional(QStringLiteral("keyReference"))
                                                        : std::nullopt;
         },
         [app](QWidget *window) -> QDialog * { return makeKeyReferenceSheet(app->shortcuts, window); },
         [app] { app->requests.setKeyReferenceRequest(false); }},
    };
}

// Searching, viewing a file, naming a set of tabs.
std::vector<MainWindowSheets::Row> browsingRows(const std::shared_ptr<const SheetsModels> &app)
{
    return {
        {"search", WindowRequests::Field::search,
         [app]() -> std::optional<QString> {
             if (!app->requests.search())
                 return std::nullopt;
             return QString::fromStdString(app->requests.search()->id().toString());
         },
         [app](QWidget *window) -> QDialog * {
             const std::shared_ptr<SearchModel> &search = app->requests.search();
             return new SearchSheet(
                 search,
                 [pane = QPointer<PaneModel>(search->pane())](const std::vector<TreeWalk::Found> &found) {
                     if (pane)
                         pane->flat().showFoundItems(found, SearchSheet::tr("Search results").toStdString());
                 },
                 {}, window);
         },
         [app] { app->requests.setSearch(nullptr); }},
        {"viewer", WindowRequests::Field::viewer,
         [app]() -> std::optional<QString> {
             if (!app->requests.viewer())
                 return std::nullopt;
             return QString::fromStdString(app->requests.viewer()->id().toString());
         },
         [app](QWidget *window) -> QDialog * { return new ViewerSheet(app->requests.viewer(), window); },
         [app] { app->requests.setViewer(nullptr); }},
        {"namingTabSet", WindowRequests::Field::isNamingTabSet,
         [app]() -> std::optional<QString> {
             return app->requests.isNamingTabSet() ? std::optional(QStringLiteral("namingTabSet"))
                                                   : std::nullopt;
         },
         [app](QWidget *window) -> QDialog * { return makeTabSetNameSheet(app->tabLayouts, window); },
         [app] { app->requests.setIsNamingTabSet(false); }},
    };
}

} // namespace

// The rows of the three groups are joined in order of priority: application sheets, then tools,
// then browsing. If a viewer and the drives are both wanted while no sheet is open, the drives
// open first.
std::vector<MainWindowSheets::Row> MainWindowSheets::rows(const SheetsModels &models)
{
    // Each sheet that comes to the application takes its row here, in the order sheets are attached.
    // Shared by the rows, which outlive the call.
    const auto app = std::make_shared<const SheetsModels>(models);
    std::vector<Row> rows = applicationRows(app);
    std::ranges::move(toolRows(app), std::back_inserter(rows));
    std::ranges::move(browsingRows(app), std::back_inserter(rows));
    return rows;
}

// The table does not change after this, which lets sheetRow_ and the index held by a finished
// handler stay valid. The connections are made before the four first updates, so a change caused
// by one of those updates is heard too. Failures come after the sheets, so that an alert already
// due is placed over a sheet that has just opened.
MainWindowSheets::MainWindowSheets(const SheetsModels &models, QWidget &window, std::vector<Row> rows)
    : QObject(&window), models_(models), window_(window), rows_(std::move(rows))
{
    connect(&models_.requests, &WindowRequests::changed, this, [this](WindowRequests::Field field) {
        if (field == WindowRequests::Field::quickLookURL)
            updateQuickLook();
        else if (std::ranges::any_of(rows_, [field](const Row &row) { return row.field == field; }))
            updateSheets();
    });
    connect(&models_.messages, &AppMessages::changed, this, [this](AppMessage kind) {
        if (kind == AppMessage::operationFailure)
            updateFailure();
    });
    for (const Row &row : rows_)
        if (row.follow)
            row.follow(this, [this] { updateSheets(); });
    connect(&models_.preview, &PreviewModel::changed, this, [this](PreviewModel::Field field) {
        if (field == PreviewModel::Field::pendingConfirmation)
            updatePreviewQuestion();
    });
    updateQuickLook();
    updateSheets();
    updateFailure();
    updatePreviewQuestion();
}

MainWindowSheets::~MainWindowSheets() = default;

std::optional<const char *> MainWindowSheets::sheetRow() const
{
    if (!sheet_)
        return std::nullopt;
    return rows_[sheetRow_].name;
}

// Makes the open sheet agree with the triggers, with at most one sheet open. An open sheet whose
// key is unchanged stays, even when a row of higher priority becomes wanted: that one waits until
// sheetFinished calls here again. Calling this without a change does nothing, so it may be called
// for any doubtful event.
void MainWindowSheets::updateSheets()
{
    if (sheet_) {
        if (rows_[sheetRow_].trigger() == sheetKey_)
            return;
        // The model emptied or replaced the trigger: the sheet goes without clearing anything.
        QDialog *stale = sheet_;
        // Forgotten and disconnected before reject, since reject emits finished. Otherwise
        // sheetFinished would run inside this call and could open the next sheet before this
        // method reaches its own search.
        sheet_ = nullptr;
        disconnect(stale, &QDialog::finished, this, nullptr);
        stale->reject();
        stale->deleteLater();
    }
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const std::optional<QString> key = rows_[index].trigger();
        if (!key)
            continue;
        QDialog *made = rows_[index].make(&window_);
        made->setWindowModality(Qt::WindowModal);
        // The sheet, its row and its key are recorded together before open, so a change of the
        // models during opening finds a complete record to compare with.
        sheet_ = made;
        sheetRow_ = index;
        sheetKey_ = *key;
        // Row and key are captured by value: the handler judges the trigger against the key this
        // sheet was made for, not against whatever sheetKey_ holds by then.
        connect(made, &QDialog::finished, this, [this, index, key = *key] { sheetFinished(index, key); });
        made->open();
        return;
    }
}

// Runs when the user ends a sheet, whether by accepting or rejecting it. The deletion is deferred
// because the dialog is still emitting its signal.
void MainWindowSheets::sheetFinished(std::size_t row, const QString &key)
{
    if (QDialog *closed = sheet_) {
        // Emptied before clear below, which may signal a change and so enter updateSheets again.
        // That inner call then sees no open sheet and may open the next one; the call at the end
        // finds its key unchanged and leaves it alone.
        sheet_ = nullptr;
        closed->deleteLater();
    }
    // A trigger set to something else meanwhile is the next sheet's, not this one's.
    if (rows_[row].trigger() == key)
        rows_[row].clear();
    updateSheets();
}

// The window is made at the first address and then kept: without an address it is hidden, not
// destroyed. Closing it by hand only empties the request, so the model never claims a preview that
// is gone.
void MainWindowSheets::updateQuickLook()
{
    const std::optional<QUrl> &url = models_.requests.quickLookURL();
    if (!url) {
        if (quickLook_)
            quickLook_->hide();
        return;
    }
    if (!quickLook_) {
        quickLook_ = new QuickLookWindow(&window_);
        connect(quickLook_, &QuickLookWindow::closed, this,
                [this] { models_.requests.setQuickLookURL(std::nullopt); });
    }
    // A file already on show is not loaded again; one that was hidden is shown anew even if the
    // address is the same.
    if (quickLook_->url() != *url || !quickLook_->isVisible())
        quickLook_->showFile(*url);
}

// Replaces the question on show with the one now pending, if there is one. Each call takes a new
// turn number, and an answer counts only if it carries the current one.
void MainWindowSheets::updatePreviewQuestion()
{
    // Raised before the old box is closed, as closing may itself deliver an answer. If that box
    // was asked at turn 4, the number is now 5, and its late answer is ignored instead of being
    // taken for the new question.
    const std::int64_t turn = ++previewQuestionTurn_;
    if (QMessageBox *stale = previewQuestion_) {
        previewQuestion_ = nullptr;
        stale->close();
    }
    const auto &pending = models_.preview.pendingConfirmation();
    if (!pending)
        return;
    previewQuestion_ =
        askToDownloadForPreview(InteractionPresenter::sheetHost(&window_), pending->name, pending->size,
                                [self = QPointer<MainWindowSheets>(this), turn](bool download) {
                                    // self is null once this object has been destroyed while the
                                    // box was still open.
                                    if (!self || turn != self->previewQuestionTurn_)
                                        return;
                                    // The box is going by itself: the answer must not close it again.
                                    self->previewQuestion_ = nullptr;
                                    // Ends this turn before the model is told, so a second answer
                                    // from the same box is ignored. Answering may change the
                                    // pending question and call updatePreviewQuestion again, which
                                    // must find no old box to close.
                                    ++self->previewQuestionTurn_;
                                    self->models_.preview.answerConfirmation(download);
                                });
}

// Keeps one alert for the current failure. A new failure while the alert is open replaces its text
// instead of stacking a second box; a message emptied elsewhere closes it.
void MainWindowSheets::updateFailure()
{
    const std::optional<QString> &failure = models_.messages.operationFailure();
    if (!failure) {
        if (failureAlert_)
            failureAlert_->close();
        return;
    }
    if (!failureAlert_) {
        // Over the uppermost sheet, so that it is seen and answered first.
        failureAlert_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Corvane"), QString(),
                                        QMessageBox::Ok, InteractionPresenter::sheetHost(&window_));
        failureAlert_->setAttribute(Qt::WA_DeleteOnClose);
        failureAlert_->setTextFormat(Qt::PlainText);
        failureAlert_->setWindowModality(Qt::WindowModal);
        // Dismissing the alert is what answers the failure. Were the message left set, the handler
        // for destroyed below would put the alert up again.
        connect(failureAlert_, &QMessageBox::finished, this,
                [this] { models_.messages.setMessage(AppMessage::operationFailure, std::nullopt); });
        // A sheet that goes takes the alert standing on it along: one is put up again while the failure
        // is still unanswered.
        connect(failureAlert_, &QObject::destroyed, this,
                [this] { QTimer::singleShot(0, this, &MainWindowSheets::updateFailure); });
    }
    // The heading and the text are set on each call, not just for a new box, because the next
    // failure may be of the other kind.
    failureAlert_->setText(UnfinishedFailure::isShown(models_.messages) ? tr("The operation did not finish")
                                                                        : tr("The operation did not run"));
    PromptParts::setPlainInformativeText(*failureAlert_, *failure);
    failureAlert_->open();
    failureAlert_->raise();
}

} // namespace corvane
