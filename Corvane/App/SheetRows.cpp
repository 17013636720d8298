/*
 * Describes each sheet of the main window as a row of functions: one gives a key while the sheet
 * is wanted and nothing otherwise, one builds the dialog, and one puts the trigger back. A row
 * triggered by the window's requests names the field concerned; the others name none and bring a
 * further function that subscribes to the model they follow. Keys are fixed words for plain flags
 * and ids for triggers that can be replaced by another of their kind. Three groups of rows are
 * joined into one list, whose order is the order of attaching.
 */
#include "Corvane/App/SheetRows.h"

#include "Corvane/App/AppModel.h"
#include "Corvane/FileTools/ChecksumSheet.h"
#include "Corvane/FileTools/CompareSheet.h"
#include "Corvane/FileTools/SearchSheet.h"
#include "Corvane/Keyboard/KeyReferenceSheet.h"
#include "Corvane/MainWindow/HotlistHost.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Panes/TabLayoutsController.h"
#include "Corvane/Profiles/HotlistSheet.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/RemoteEdit/RemoteEditController.h"
#include "Corvane/RemoteEdit/RemoteEditModel.h"
#include "Corvane/RemoteEdit/RemoteEditSheet.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/UnfinishedFailure.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Sheets/NameSheet.h"
#include "Corvane/Sheets/TransferConfirmSheet.h"
#include "Corvane/Sync/SyncController.h"
#include "Corvane/Sync/SyncModel.h"
#include "Corvane/Sync/SyncSheet.h"
#include "Corvane/Viewer/ViewerSheet.h"
#include "Corvane/Volumes/DrivesSheet.h"
#include "Corvane/Volumes/PanePlacesController.h"
#include "Corvane/Volumes/VolumesModel.h"
#include "Corvane/WhatsNew/WhatsNewModel.h"
#include "Corvane/WhatsNew/WhatsNewSheet.h"

#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <iterator>

namespace corvane {

namespace {

// The volumes as last read, the one holding the focused pane's folder marked; a chosen volume opens in the
// pane that has the focus when it is chosen.
QDialog *makeDrivesSheet(AppModel &model, QWidget *window)
{
    // The folder may lie on none of the known volumes; the sheet then gets no name to mark.
    const auto here = model.volumes().volumeContaining(model.sides().focusedPane().location());
    return new DrivesSheet(
        model.volumes().volumes(), here ? std::optional(here->name) : std::nullopt,
        [&sides = model.sides(), &places = model.panePlaces()](const VolumesModel::Volume &volume) {
            PaneModel &pane = sides.focusedPane();
            // The folder to open is worked out from the volume and the pane together, so the pane
            // is looked up first and used for both calls.
            pane.navigation().navigate(places.folderToOpenOnVolume(volume, pane));
        },
        window);
}

// "Save these tabs": the layout is saved under the typed name once the sheet has closed; saving reports
// through the application's messages, never to the sheet.
QDialog *makeTabSetNameSheet(TabLayoutsController &tabLayouts, QWidget *window)
{
    // The function passed here returns nothing for every text, so it objects to no name, an empty
    // one included.
    auto *sheet = new NameSheet(
        NameSheet::tr("Save these tabs"), NameSheet::tr("Save"), QString(),
        [](const QString &) -> std::optional<QString> { return std::nullopt; }, window);
    // The sheet is captured as a plain pointer, which holds because the sheet itself sends the
    // signal. The controller is the context, so nothing is saved once it is gone.
    QObject::connect(sheet, &QDialog::accepted, &tabLayouts, [&tabLayouts, sheet] {
        tabLayouts.saveTabSet(sheet->nameEdit()->text().toStdString());
    });
    return sheet;
}

// What the application brings up itself: release notes, the hotlist, the drives, a transfer to confirm, the
// files being edited.
std::vector<SheetRow> applicationRows(AppModel *app)
{
    // The functions capture the pointer to the model and ask it anew at each call, so a row made
    // early still sees the later state. Nothing read from the model may be stored in a row
    // instead, or its sheet would follow an old value.
    return {
        {"whatsNew", std::nullopt,
         [app]() -> std::optional<QString> {
             // With no releases there is no key, which is also the state that the closing function
             // of this row restores by setting an empty list.
             const auto &releases = app->whatsNew().releases();
             if (releases.empty())
                 return std::nullopt;
             // A new list of releases is a new sheet: the key spells the versions, each after its length.
             QString key = QStringLiteral("whatsNew");
             // Versions "1.2" and "1.3.1" give "whatsNew 3:1.2 5:1.3.1". The lengths keep
             // different lists apart: without them the single version "1 2" and the two versions
             // "1" and "2" would both spell "whatsNew 1 2".
             for (const ReleaseNotes::Release &release : releases)
                 key += QStringLiteral(" %1:%2")
                            .arg(release.version.size())
                            .arg(QString::fromStdString(release.version));
             return key;
         },
         [app](QWidget *window) -> QDialog * { return new WhatsNewSheet(app->whatsNew(), window); },
         [app] { app->whatsNew().setReleases({}); },
         [app](QObject *context, std::function<void()> update) {
             // This signal is about the releases alone, so the update is connected directly,
             // without the filter on fields that the other two subscriptions of this group need.
             QObject::connect(&app->whatsNew(), &WhatsNewModel::releasesChanged, context, std::move(update));
         }},
        {"hotlist", WindowRequests::Field::hotlistRequest,
         [app]() -> std::optional<QString> {
             // The request is a plain flag, so its key is a fixed word: it tells that the sheet is
             // wanted, but not one request from the next.
             return app->requests().hotlistRequest() ? std::optional(QStringLiteral("hotlist"))
                                                     : std::nullopt;
         },
         [app](QWidget *window) -> QDialog * {
             return makeHotlistSheet(
                 {app->favorites(), app->profiles(), app->sides(), app->messages(), app->remoteEditing()},
                 window);
         },
         [app] { app->requests().setHotlistRequest(false); }},
        {"drives", WindowRequests::Field::drivesRequest,
         [app]() -> std::optional<QString> {
             return app->requests().drivesRequest() ? std::optional(QStringLiteral("drives")) : std::nullopt;
         },
         [app](QWidget *window) -> QDialog * { return makeDrivesSheet(*app, window); },
         [app] { app->requests().setDrivesRequest(false); }},
        {"pendingTransfer", std::nullopt,
         [app]() -> std::optional<QString> {
             if (!app->transfers().pendingTransfer())
                 return std::nullopt;
             // With the id as key, a transfer that replaces the pending one changes the key,
             // although a transfer is pending before and after.
             return QString::fromStdString(app->transfers().pendingTransfer()->id.toString());
         },
         [app](QWidget *window) -> QDialog * {
             // The pending transfer is dereferenced without a test, so this function may run only
             // while the key function of the row gives a key.
             return new TransferConfirmSheet(
                 *app->transfers().pendingTransfer(),
                 [app](ConflictPolicy policy) { app->transfers().confirmPendingTransfer(policy); }, window);
         },
         [app] { app->transfers().setPendingTransfer(std::nullopt); },
         [app](QObject *context, std::function<void()> update) {
             // The controller reports changes of all its fields through one signal. Only the
             // pending transfer decides about this sheet, so other changes are dropped before they
             // reach the update.
             QObject::connect(&app->transfers(), &TransfersController::changed, context,
                              [update = std::move(update)](TransfersController::Field field) {
                                  if (field == TransfersController::Field::pendingTransfer)
                                      update();
                              });
         }},
        {"remoteEdits", std::nullopt,
         [app]() -> std::optional<QString> {
             if (!app->remoteEditing().model().isShowing())
                 return std::nullopt;
             // One fixed key for as long as the list is showing: files that join or leave the
             // edits do not change it.
             return QStringLiteral("showing");
         },
         [app](QWidget *window) -> QDialog * {
             return new RemoteEditSheet(app->remoteEditing().model(), window);
         },
         [app] { app->remoteEditing().model().setShowing(false); },
         [app](QObject *context, std::function<void()> update) {
             // Passes on only the change of the showing flag; the model's other changes cannot
             // alter the key above.
             QObject::connect(&app->remoteEditing().model(), &RemoteEditModel::changed, context,
                              [update = std::move(update)](RemoteEditModel::Field field) {
                                  if (field == RemoteEditModel::Field::isShowing)
                                      update();
                              });
         }},
    };
}

// The tools' sheets: checksums, comparing, synchronising, the key reference.
std::vector<SheetRow> toolRows(AppModel *app)
{
    return {
        {"checksums", WindowRequests::Field::checksums,
         [app]() -> std::optional<QString> {
             if (!app->requests().checksums())
                 return std::nullopt;
             // The key is the id of the request's object and not a fixed word, so setting another
             // object without clearing the first still yields a new key. Comparing, synchronising,
             // searching and viewing follow the same rule.
             return QString::fromStdString(app->requests().checksums()->id().toString());
         },
         [app](QWidget *window) -> QDialog * {
             // The callback is given an optional failure; an empty one means that there is nothing
             // to report, and no message is touched.
             return new ChecksumSheet(
                 app->requests().checksums(),
                 [app](std::optional<QString> failure) {
                     // The files were hashed: only the checksum file could not be written.
                     if (failure)
                         UnfinishedFailure::report(app->messages(), *failure);
                 },
                 window);
         },
         [app] { app->requests().setChecksums(nullptr); }},
        {"compare", WindowRequests::Field::compare,
         [app]() -> std::optional<QString> {
             if (!app->requests().compare())
                 return std::nullopt;
             return QString::fromStdString(app->requests().compare()->id().toString());
         },
         [app](QWidget *window) -> QDialog * { return new CompareSheet(app->requests().compare(), window); },
         [app] { app->requests().setCompare(nullptr); }},
        {"sync", WindowRequests::Field::sync,
         [app]() -> std::optional<QString> {
             if (!app->requests().sync())
                 return std::nullopt;
             return QString::fromStdString(app->requests().sync()->id().toString());
         },
         [app](QWidget *window) -> QDialog * {
             // The sheet can end in two kinds of work, a list of plan entries or work in both
             // directions, and each has its own call on the sync controller. Both pass on the
             // number left out unchanged.
             return new SyncSheet(
                 app->requests().sync(),
                 [app](std::vector<SyncPlan::Entry> entries, std::int64_t leftOut) {
                     // The entries arrive by value and are moved on, so a long plan is not copied
                     // again on its way to the controller.
                     app->sync().runSyncPlan(std::move(entries), leftOut);
                 },
                 [app](TwoWaySync::Work work, std::int64_t leftOut) {
                     app->sync().runBothWays(std::move(work), leftOut);
                 },
                 {}, window);
         },
         [app] { app->requests().setSync(nullptr); }},
        {"keyReference", WindowRequests::Field::keyReferenceRequest,
         [app]() -> std::optional<QString> {
             // Here the key depends on the flag alone; the shortcuts are read when the sheet is
             // built, so changing them does not change the key.
             return app->requests().keyReferenceRequest() ? std::optional(QStringLiteral("keyReference"))
                                                          : std::nullopt;
         },
         [app](QWidget *window) -> QDialog * { return makeKeyReferenceSheet(app->shortcuts(), window); },
         [app] { app->requests().setKeyReferenceRequest(false); }},
    };
}

// Searching, viewing a file, naming a set of tabs.
std::vector<SheetRow> browsingRows(AppModel *app)
{
    return {
        {"search", WindowRequests::Field::search,
         [app]() -> std::optional<QString> {
             if (!app->requests().search())
                 return std::nullopt;
             return QString::fromStdString(app->requests().search()->id().toString());
         },
         [app](QWidget *window) -> QDialog * {
             const std::shared_ptr<SearchModel> &search = app->requests().search();
             // Results go to the pane that the search itself names, not to the one focused when
             // they arrive. That pane may be gone by then, so it is held through a QPointer and
             // the results are dropped without it.
             return new SearchSheet(
                 search,
                 [pane = QPointer<PaneModel>(search->pane())](const std::vector<TreeWalk::Found> &found) {
                     if (pane)
                         pane->flat().showFoundItems(found, SearchSheet::tr("Search results").toStdString());
                 },
                 {}, window);
         },
         [app] { app->requests().setSearch(nullptr); }},
        {"viewer", WindowRequests::Field::viewer,
         [app]() -> std::optional<QString> {
             if (!app->requests().viewer())
                 return std::nullopt;
             // A viewer for another file has another id if it is another object, so the key
             // follows the object and not the file's name.
             return QString::fromStdString(app->requests().viewer()->id().toString());
         },
         [app](QWidget *window) -> QDialog * { return new ViewerSheet(app->requests().viewer(), window); },
         [app] { app->requests().setViewer(nullptr); }},
        {"namingTabSet", WindowRequests::Field::isNamingTabSet,
         [app]() -> std::optional<QString> {
             return app->requests().isNamingTabSet() ? std::optional(QStringLiteral("namingTabSet"))
                                                     : std::nullopt;
         },
         [app](QWidget *window) -> QDialog * { return makeTabSetNameSheet(app->tabLayouts(), window); },
         [app] { app->requests().setIsNamingTabSet(false); }},
    };
}

} // namespace

std::vector<SheetRow> sheetRows(AppModel &model)
{
    // Each sheet that comes to the application takes its row here, in the order sheets are attached.
    AppModel *app = &model;
    std::vector<SheetRow> rows = applicationRows(app);
    // Each row is moved out of the temporary list and appended, which spares copying its functions
    // and keeps the order within the group. Five rows, then four, then three make twelve, from
    // "whatsNew" to "namingTabSet".
    std::ranges::move(toolRows(app), std::back_inserter(rows));
    std::ranges::move(browsingRows(app), std::back_inserter(rows));
    return rows;
}

} // namespace corvane
