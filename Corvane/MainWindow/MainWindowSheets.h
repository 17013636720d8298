#pragma once

// The application-wide dialogs of the main window, opened by the models and never by the window: a command
// sets a request flag or stores a model object (a trigger) in the window requests, and the window shows
// the matching sheet while it stays set.
//
// - Sheets: one table of rows (trigger, sheet, what closing clears), in the order they are attached. One
//   sheet shows at a time: the first row whose trigger is set. However a sheet closes (its buttons, Escape,
//   the window's own means), its trigger is cleared, unless the trigger has meanwhile been set to something
//   else; a trigger cleared or replaced by the model closes its sheet, and a replaced one opens the sheet
//   afresh. Each sheet is built anew every time it shows, with fresh state of its own.
// - The preview window stands in for the system's quick preview: it shows the file while the application
//   window requests' quickLookURL is set, and closing it sets that to none.
// - The preview question: while the preview model's pendingConfirmation holds a file, "Download this file to
//   preview it?" asks whether to fetch it; the answer (no for any way the box closes) goes to
//   answerConfirmation. A question the model replaces or withdraws takes its box away without answering.
// - The failure alert "The operation did not run", with the operation failure as its message: it shows while
//   that message is set, a new message replaces the one shown, "OK" or any other close clears it, and it
//   stands over whatever sheet is uppermost.
//
// Sheets are window-modal dialogs opened with open() (no nested event loop). GUI thread only.

#include "Corvane/Preview/QuickLookWindow.h"
#include "Corvane/Shared/WindowRequests.h"

#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace corvane {

class AppMessages;
class FavoritesController;
class PanePlacesController;
class PaneSides;
class PreviewModel;
class ProfilesModel;
class RemoteEditController;
class ShortcutsModel;
class SyncController;
class TabLayoutsController;
class TransfersController;
class VolumesModel;
class WhatsNewModel;

// What the sheets reach: the triggers they follow and clear, and what their answers act on. They must outlive
// the sheets.
struct SheetsModels {
    WhatsNewModel &whatsNew;
    WindowRequests &requests;
    AppMessages &messages;
    PreviewModel &preview;
    PaneSides &sides;
    VolumesModel &volumes;
    PanePlacesController &panePlaces;
    TransfersController &transfers;
    RemoteEditController &remoteEditing;
    FavoritesController &favorites;
    ProfilesModel &profiles;
    SyncController &sync;
    ShortcutsModel &shortcuts;
    TabLayoutsController &tabLayouts;
};

class MainWindowSheets : public QObject {
    Q_OBJECT
public:
    struct Row {
        const char *name;
        // The window requests' field of the trigger; none for a trigger another model keeps.
        std::optional<WindowRequests::Field> field;
        // What the trigger holds now, as a key: none while its sheet is not wanted. A sheet belongs to the
        // key it was built for.
        std::function<std::optional<QString>()> trigger;
        // Builds the sheet on `window`, around what the trigger holds now.
        std::function<QDialog *(QWidget *window)> make;
        // Empties the trigger.
        std::function<void()> clear;
        // For a trigger another model keeps: calls `update` (on `context`) whenever the trigger may have
        // changed.
        std::function<void(QObject *context, std::function<void()> update)> follow = {};
    };

    // The rows of the application's sheets, in their order.
    static std::vector<Row> rows(const SheetsModels &models);

    MainWindowSheets(const SheetsModels &models, QWidget &window, std::vector<Row> rows);
    MainWindowSheets(const SheetsModels &models, QWidget &window)
        : MainWindowSheets(models, window, rows(models))
    {}
    ~MainWindowSheets() override;

    // The sheet showing now and the name of its row; null and none when no sheet shows.
    QDialog *sheet() const { return sheet_; }
    std::optional<const char *> sheetRow() const;
    // The failure alert, while it shows.
    QMessageBox *failureAlert() const { return failureAlert_; }
    // The preview question, while it shows.
    QMessageBox *previewQuestion() const { return previewQuestion_; }
    // The preview window, once a file has been previewed.
    QuickLookWindow *quickLook() const { return quickLook_; }

private:
    void updateSheets();
    void sheetFinished(std::size_t row, const QString &key);
    void updateQuickLook();
    void updatePreviewQuestion();
    void updateFailure();

    SheetsModels models_;
    QWidget &window_;
    std::vector<Row> rows_;
    QPointer<QDialog> sheet_;
    std::size_t sheetRow_ = 0;
    QString sheetKey_;
    QPointer<QuickLookWindow> quickLook_;
    QPointer<QMessageBox> failureAlert_;
    QPointer<QMessageBox> previewQuestion_;
    // Raised whenever the preview question shown goes, so that its box's late answer is dropped.
    std::int64_t previewQuestionTurn_ = 0;
};

} // namespace corvane
