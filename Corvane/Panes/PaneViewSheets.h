#pragma once

// The sheets, deletion confirmations and failure alert of one pane view, and the requests of its pane that
// open them (see PaneView.h for what each does). Dialogs open window-modal on the view's window. The
// sheets, the failure alert and the permanent confirmation belong to the view and go with it
// (closeOwnDialogs); the delete confirmation outlives it. A result that arrives after the view went is shown
// in the application's failure alert instead. GUI thread only.

#include "Corvane/Pane/PaneTypes.h"
#include "Corvane/Threads/Background.h"
#include "TransferCore/RemoteEntry.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QMessageBox;
class QWidget;

namespace corvane {

class CommandRegistry;
class MaskSheet;
class PaneModel;
class PaneRequests;
class PaneSides;

class PaneViewSheets : public QObject {
    Q_OBJECT
public:
    // The sheet open on the pane: which one, and the entries it was opened for.
    struct Sheet {
        enum class Kind {
            copyHere,
            comment,
            rename,
            renameBatch,
            attributes,
            split,
            permissions,
            newFolder,
            newFile
        };
        Kind kind = Kind::newFolder;
        std::vector<RemoteEntry> entries;

        // Decides when a shown sheet is replaced: "rename-" and the entry's name, "attributes", "new", ...
        std::string id() const;
        friend bool operator==(const Sheet &, const Sheet &) = default;
    };

    // The Trash folder that serves a folder of this computer, or none: LocalTrash::trashFolderFor unless
    // replaced. Called on the background helper.
    using TrashLookup = std::function<std::optional<std::string>(const std::string &folder)>;

    // Opens its dialogs on `view`'s window; `focusListing` gives the view's listing the keyboard focus after
    // a delete was answered. `pane`, `sides`, `commands` and `view` must outlive it.
    PaneViewSheets(PaneModel &pane, PaneSides &sides, PaneRequests &requests, CommandRegistry &commands,
                   QWidget &view, std::function<void()> focusListing);
    ~PaneViewSheets() override;

    const std::optional<Sheet> &sheet() const { return sheet_; }
    void setSheet(std::optional<Sheet> sheet);
    const std::vector<RemoteEntry> &pendingPermanentDeletion() const { return pendingPermanentDeletion_; }
    void setPendingPermanentDeletion(std::vector<RemoteEntry> entries);
    const std::optional<QString> &operationFailure() const { return operationFailure_; }
    void setOperationFailure(std::optional<QString> message);
    void setTrashLookup(TrashLookup lookup);
    // The sheet a sheet request of `pane` asks for now, or none when the request's condition refuses it or
    // the request opens no sheet (a rename in the full layout).
    static std::optional<Sheet> sheetFor(PaneRequest request, const PaneModel &pane);
    // Serves one request of the pane: a sheet, the mask sheet, a confirmation or the failure alert.
    void serveRequest(PaneRequest request);

    // The dialogs while they show.
    QDialog *sheetDialog() const { return sheetDialog_; }
    MaskSheet *maskSheet() const;
    QMessageBox *deleteConfirmation() const { return deleteConfirmation_; }
    QMessageBox *permanentDeleteConfirmation() const { return permanentConfirmation_; }
    QMessageBox *failureAlert() const { return failureAlert_; }

private:
    void showSheet();
    void openSheetDialog(QDialog *dialog, const std::string &id);
    QDialog *makeSheetDialog(const Sheet &sheet, const QString &comment);
    QDialog *makeNameSheet(const Sheet &sheet);
    QDialog *makeBatchRenameSheet(const Sheet &sheet);
    QDialog *makeAttributeSheet(const Sheet &sheet);
    void showMaskSheet();
    void askToDelete();
    void showPermanentDeletion();
    void showFailure();
    void closeOwnDialogs();
    QWidget *window() const;

    PaneModel &pane_;
    PaneSides &sides_;
    PaneRequests &requests_;
    CommandRegistry &commands_;
    QWidget &view_;
    const std::function<void()> focusListing_;
    std::optional<Sheet> sheet_;
    std::vector<RemoteEntry> pendingPermanentDeletion_;
    std::optional<QString> operationFailure_;
    TrashLookup trashLookup_;
    Generation sheetTurn_; // the sheet dialog's: a comment read for a sheet gone since is dropped
    QPointer<QDialog> sheetDialog_;
    QPointer<MaskSheet> maskSheet_;
    QPointer<QMessageBox> deleteConfirmation_;
    QPointer<QMessageBox> permanentConfirmation_;
    QPointer<QMessageBox> failureAlert_;
};

} // namespace corvane
