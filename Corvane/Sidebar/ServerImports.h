#pragma once

// The sidebar's flows that carry saved servers in and out of the application: importing servers from a file
// or from pasted text through the import preview, and exporting every saved server. The work is the profiles
// model's; failures and outcomes go into its message line.
//
// It owns no data beyond the slots of the dialog that is wanted (an import or export) and the import preview
// it holds; each is set by an action and cleared by its dialog as it closes. Its dialogs are window-modal
// over the view it is given. GUI thread only.

#include "Corvane/Threads/Background.h"
#include "TransferCore/Assistant/TextAssistant.h"
#include "TransferCore/Profiles/ProfileImportPreview.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QFileDialog;
class QWidget;

namespace corvane {

class ImportPreviewView;
class ProfilesModel;

class ServerImports final : public QObject {
    Q_OBJECT
public:
    // Where "Import from Text…" gets its assistant (none: the item is not offered).
    using AssistantMaker = std::function<std::unique_ptr<TextAssistant>()>;

    // `profiles` must outlive it; its dialogs are children of `view`, which owns it.
    ServerImports(ProfilesModel &profiles, QWidget &view, AssistantMaker makeAssistant);

    void setAssistantMaker(AssistantMaker maker) { makeAssistant_ = std::move(maker); }
    // Whether an assistant is there to read pasted text now.
    bool canImportText() const { return makeAssistant_ && makeAssistant_(); }

    // The slots of the wanted dialogs.
    bool isExporting() const { return isExporting_; }
    bool isImporting() const { return isImporting_; }
    bool isImportingText() const { return isImportingText_; }
    // The preview of an import, held while its sheet is open.
    const std::optional<ProfileImportPreview> &importPreview() const { return importPreview_; }
    // The dialogs while they are open.
    QFileDialog *importPanel() const;
    QFileDialog *exportPanel() const;
    QDialog *textImportSheet() const;
    ImportPreviewView *importPreviewSheet() const;

    // The file panel of "Import…"; a chosen file goes to importFile.
    void chooseImportFile();
    // Reads `path` off the GUI thread (Corvane/Profiles/ImportFile.h) and has the profiles model preview it;
    // a preview opens its sheet, a refusal goes into the profiles model's message.
    void importFile(const QString &path);
    // The sheet of "Import from Text…"; the servers it finds open their preview once it has closed.
    void importFromText();
    // Holds `preview` and opens its sheet in place of one already open. Accepting saves the chosen profiles
    // through the profiles model and then closes the sheet; closing it any other way drops the preview.
    void showImportPreview(ProfileImportPreview preview);
    void clearImportPreview();
    // The save panel of "Export…", offering every saved server (filter or not) as they are now.
    void exportAll();

signals:
    // A slot of the wanted dialogs changed.
    void stateChanged();

private:
    ProfilesModel &profiles_;
    QWidget &view_;
    AssistantMaker makeAssistant_;
    QPointer<QFileDialog> importPanel_;
    QPointer<QFileDialog> exportPanel_;
    QPointer<QDialog> textImportSheet_;
    QPointer<ImportPreviewView> previewSheet_;
    // Numbers the import previews, so that an import ending late closes only its own sheet.
    Generation previews_;
    bool isExporting_ = false;
    bool isImporting_ = false;
    bool isImportingText_ = false;
    // What the pasted-text sheet found, until it closes.
    std::optional<ProfileImportPreview> textImport_;
    std::optional<ProfileImportPreview> importPreview_;
};

} // namespace corvane
