#pragma once

// The application-wide dialogs of the main window, opened by the models and never by the window: a command
// sets a request flag or stores a model object (a trigger) in the window requests, and the window shows
// the matching sheet while it stays set.
//
// - Sheets: one table of rows (trigger, sheet, what closing clears), in the order they are attached, made by
//   the composition root (sheetRows in Corvane/App/SheetRows.h), each row reaching what its sheet needs. One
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
class PreviewModel;

// A sheet of the table.
struct SheetRow {
    const char *name;
    // The window requests' field of the trigger; none for a trigger another model keeps.
    std::optional<WindowRequests::Field> field;
    // What the trigger holds now, as a key: none while its sheet is not wanted. A sheet belongs to the key it
    // was built for.
    std::function<std::optional<QString>()> trigger;
    // Builds the sheet on `window`, around what the trigger holds now.
    std::function<QDialog *(QWidget *window)> make;
    // Empties the trigger.
    std::function<void()> clear;
    // For a trigger another model keeps: calls `update` (on `context`) whenever the trigger may have changed.
    std::function<void(QObject *context, std::function<void()> update)> follow = {};
};

// What the sheets reach: the requests, the messages and the preview they show and clear themselves, and the
// rows of the table. They must outlive the sheets.
struct SheetsModels {
    WindowRequests &requests;
    AppMessages &messages;
    PreviewModel &preview;
    std::vector<SheetRow> rows;
};

class MainWindowSheets : public QObject {
    Q_OBJECT
public:
    using Row = SheetRow;

    MainWindowSheets(const SheetsModels &models, QWidget &window, std::vector<Row> rows);
    MainWindowSheets(const SheetsModels &models, QWidget &window)
        : MainWindowSheets(models, window, models.rows)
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
