// The sidebar's flows that change the set of saved servers or carry it out of the application: removing a
// server, importing servers from a file or from pasted text through the import preview, and exporting every
// saved server. The work is the profiles model's; failures and outcomes go into its message line.

#include "Corvane/Assistant/PasteSheets.h"
#include "Corvane/Profiles/ImportFile.h"
#include "Corvane/Profiles/ImportPreviewView.h"
#include "Corvane/Profiles/ProfileDocument.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Sidebar/SidebarView.h"
#include "Corvane/Threads/FutureSteps.h"
#include "Corvane/Widgets/PromptParts.h"
#include "TransferCore/Profiles/ProfileExport.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <exception>
#include <filesystem>
#include <utility>

namespace corvane {

QMessageBox *SidebarView::removalDialog() const
{
    return removalDialog_;
}

QFileDialog *SidebarView::importPanel() const
{
    return importPanel_;
}

QFileDialog *SidebarView::exportPanel() const
{
    return exportPanel_;
}

QDialog *SidebarView::textImportSheet() const
{
    return textImportSheet_;
}

ImportPreviewView *SidebarView::importPreviewSheet() const
{
    return previewSheet_;
}

void SidebarView::askToRemove(const ConnectionProfile &profile)
{
    if (removalDialog_) {
        removalDialog_->disconnect(this);
        removalDialog_->close();
    }
    deleting_ = profile;
    emit stateChanged();

    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(QStringLiteral("Corvane"));
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(tr("Remove %1?").arg(QString::fromStdString(profile.name)));
    PromptParts::setPlainInformativeText(
        *box, tr("Nothing on the server is changed. Only this computer's saved settings are removed."));
    QPushButton *withSecret =
        box->addButton(tr("Remove server and its saved password"), QMessageBox::DestructiveRole);
    QPushButton *keepingSecret =
        box->addButton(tr("Remove server, keep the password"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Neither removal is what Return does.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Whichever way the box closes, the slot is cleared at once; a removal runs on without the box.
    connect(box, &QMessageBox::finished, this, [this, box, withSecret, keepingSecret, profile] {
        const QAbstractButton *clicked = box->clickedButton();
        if (clicked == withSecret)
            profiles_.remove(profile, ProfilesModel::SavedSecret::remove);
        else if (clicked == keepingSecret)
            profiles_.remove(profile, ProfilesModel::SavedSecret::keep);
        clearDeleting();
    });
    removalDialog_ = box;
    box->open();
}

void SidebarView::chooseImportFile()
{
    isImporting_ = true;
    emit stateChanged();
    auto *panel = new QFileDialog(this, tr("Import servers"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    // The kinds of file the importer reads, and any file at all: the importer tells the formats apart by
    // their content, not their names.
    const QString anyFile = tr("All files (*)");
    panel->setNameFilters({tr("JSON (*.json)"), tr("XML (*.xml)"), tr("Property lists (*.plist)"),
                           tr("Plain text (*.txt *.conf *.config config)"),
                           tr("Cyberduck bookmarks (*.duck)"), anyFile});
    panel->selectNameFilter(anyFile);
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (!path.isEmpty())
            importFile(path);
    });
    connect(panel, &QDialog::finished, this, [this] {
        isImporting_ = false;
        emit stateChanged();
    });
    importPanel_ = panel;
    panel->open();
}

void SidebarView::importFile(const QString &path)
{
    runInBackground(
        this,
        [file = std::filesystem::path(QFile::encodeName(path).toStdString())](std::stop_token) {
            return ImportFile::read(file);
        },
        [this](Outcome<std::variant<QByteArray, QString>> read) {
            if (!read.succeeded()) {
                profiles_.setMessage(ImportFile::unreadableText());
                return;
            }
            if (const QString *refusal = std::get_if<QString>(&read.value())) {
                profiles_.setMessage(*refusal);
                return;
            }
            whenResult(profiles_.previewImport(std::get<QByteArray>(std::move(read.value()))), this,
                       [this](Outcome<ProfilesModel::ImportPreviewResult> previewed) {
                           if (!previewed.succeeded())
                               return; // the profiles model went away
                           if (auto *preview = std::get_if<ProfileImportPreview>(&previewed.value()))
                               showImportPreview(std::move(*preview));
                           else
                               profiles_.setMessage(std::get<QString>(previewed.value()));
                       });
        });
}

void SidebarView::importFromText()
{
    std::shared_ptr<const TextAssistant> assistant = makeAssistant_ ? makeAssistant_() : nullptr;
    if (!assistant)
        return; // nothing could read the text: the item is not offered then
    isImportingText_ = true;
    emit stateChanged();
    auto *sheet = new ServersPasteSheet(
        std::move(assistant), [this](const ProfileImportPreview &found) { textImport_ = found; }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The preview follows once the sheet has gone, whichever way it went.
    connect(sheet, &QDialog::finished, this, [this] {
        isImportingText_ = false;
        std::optional<ProfileImportPreview> found = std::exchange(textImport_, std::nullopt);
        emit stateChanged();
        if (found)
            showImportPreview(std::move(*found));
    });
    textImportSheet_ = sheet;
    sheet->open();
}

void SidebarView::showImportPreview(ProfileImportPreview preview)
{
    if (previewSheet_) {
        previewSheet_->disconnect(this);
        previewSheet_->done(QDialog::Rejected);
    }
    importPreview_ = preview;
    emit stateChanged();
    // Only the sheet of this preview is closed by what it started: an import that ends after the user has
    // opened another preview leaves that one alone.
    const std::int64_t ticket = previews_.advance();
    auto accept = [this, ticket](std::vector<ConnectionProfile> chosen) {
        // The sheet waits on a future of its own: a QFuture takes one continuation, and a second would
        // cancel the first.
        auto done = startedPromise();
        whenFinished(profiles_.importProfiles(std::move(chosen)), this, [this, ticket, done] {
            if (previews_.isCurrent(ticket))
                clearImportPreview();
            done->finish();
        });
        return done->future();
    };
    auto *sheet = new ImportPreviewView(
        std::move(preview), std::move(accept), [this] { clearImportPreview(); }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this, ticket] {
        if (previews_.isCurrent(ticket))
            clearImportPreview();
    });
    previewSheet_ = sheet;
    sheet->open();
}

void SidebarView::clearImportPreview()
{
    const QPointer<ImportPreviewView> sheet = std::exchange(previewSheet_, nullptr);
    if (importPreview_) {
        importPreview_.reset();
        emit stateChanged();
    }
    if (sheet && sheet->isVisible())
        sheet->done(QDialog::Rejected);
}

void SidebarView::exportAll()
{
    // Every saved server, whatever the filter shows, as the list stands now.
    QByteArray data;
    try {
        data = QByteArray::fromStdString(
            ProfileExport::encoded(ProfileExport::makeEntries(profiles_.profiles())));
    } catch (const std::exception &error) {
        // Text that is not valid UTF-8 cannot be written as JSON; an empty file would pass for an export.
        profiles_.setMessage(
            tr("The servers could not be exported: %1").arg(QString::fromUtf8(error.what())));
        return;
    }
    isExporting_ = true;
    emit stateChanged();
    QFileDialog *panel =
        ProfileDocument(std::move(data))
            .offer(this, ProfileDocument::serverExport(), [this](std::optional<QString> failure) {
                if (failure)
                    profiles_.setMessage(tr("The servers could not be exported: %1").arg(*failure));
            });
    connect(panel, &QDialog::finished, this, [this] {
        isExporting_ = false;
        emit stateChanged();
    });
    exportPanel_ = panel;
}

} // namespace corvane
