#include "Corvane/Sidebar/ServerImports.h"

#include "Corvane/Assistant/PasteSheets.h"
#include "Corvane/Profiles/ImportFile.h"
#include "Corvane/Profiles/ImportPreviewView.h"
#include "Corvane/Profiles/ProfileDocument.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Threads/FutureSteps.h"
#include "TransferCore/Profiles/ProfileExport.h"

#include <QFile>
#include <QFileDialog>

#include <exception>
#include <filesystem>
#include <utility>

namespace corvane {

ServerImports::ServerImports(ProfilesModel &profiles, QWidget &view, AssistantMaker makeAssistant)
    : QObject(&view), profiles_(profiles), view_(view), makeAssistant_(std::move(makeAssistant))
{}

QFileDialog *ServerImports::importPanel() const
{
    return importPanel_;
}

QFileDialog *ServerImports::exportPanel() const
{
    return exportPanel_;
}

QDialog *ServerImports::textImportSheet() const
{
    return textImportSheet_;
}

ImportPreviewView *ServerImports::importPreviewSheet() const
{
    return previewSheet_;
}

void ServerImports::chooseImportFile()
{
    isImporting_ = true;
    emit stateChanged();
    auto *panel = new QFileDialog(&view_, tr("Import servers"));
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

void ServerImports::importFile(const QString &path)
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

void ServerImports::importFromText()
{
    std::shared_ptr<const TextAssistant> assistant = makeAssistant_ ? makeAssistant_() : nullptr;
    if (!assistant)
        return; // nothing could read the text: the item is not offered then
    isImportingText_ = true;
    emit stateChanged();
    auto *sheet = new ServersPasteSheet(
        std::move(assistant), [this](const ProfileImportPreview &found) { textImport_ = found; }, &view_);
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

void ServerImports::showImportPreview(ProfileImportPreview preview)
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
        std::move(preview), std::move(accept), [this] { clearImportPreview(); }, &view_);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this, ticket] {
        if (previews_.isCurrent(ticket))
            clearImportPreview();
    });
    previewSheet_ = sheet;
    sheet->open();
}

void ServerImports::clearImportPreview()
{
    const QPointer<ImportPreviewView> sheet = std::exchange(previewSheet_, nullptr);
    if (importPreview_) {
        importPreview_.reset();
        emit stateChanged();
    }
    if (sheet && sheet->isVisible())
        sheet->done(QDialog::Rejected);
}

void ServerImports::exportAll()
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
            .offer(&view_, ProfileDocument::serverExport(), [this](std::optional<QString> failure) {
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
