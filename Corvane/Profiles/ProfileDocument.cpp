#include "Corvane/Profiles/ProfileDocument.h"

#include "Corvane/Background.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QSaveFile>

namespace corvane {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("ProfileDocument", text);
}

} // namespace

std::optional<QString> ProfileDocument::write(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(data_) != data_.size()) {
        const QString failure = file.errorString();
        file.cancelWriting();
        return failure;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

ProfileDocument::SavePanel ProfileDocument::serverExport()
{
    return {translated("Export servers"), QStringLiteral("Corvane servers.json"), translated("JSON (*.json)"),
            QStringLiteral("json")};
}

QFileDialog *ProfileDocument::offer(QWidget *parent, const SavePanel &panel,
                                    std::function<void(std::optional<QString>)> written) const
{
    auto *dialog = new QFileDialog(parent, panel.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(panel.nameFilter);
    dialog->setDefaultSuffix(panel.defaultSuffix);
    dialog->selectFile(panel.suggestedName);
    QObject::connect(dialog, &QFileDialog::fileSelected, parent,
                     [parent, document = *this, written = std::move(written)](const QString &path) {
                         if (path.isEmpty())
                             return;
                         runInBackground(
                             parent, [document, path](std::stop_token) { return document.write(path); },
                             [written](const Outcome<std::optional<QString>> &outcome) {
                                 written(outcome.succeeded()
                                             ? outcome.value()
                                             : QString::fromStdString(outcome.error().message()));
                             });
                     });
    dialog->open();
    return dialog;
}

} // namespace corvane
