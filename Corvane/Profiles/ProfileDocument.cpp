/*
 * Loads a document's bytes from a regular file and saves them through a file that replaces the
 * target only on success. For saving, offer() opens a panel described by a SavePanel, and the
 * chosen path goes through writeInBackground() to write(), whose result comes back to the caller's
 * function. fileDialogChooser() wraps the same panel as a function that only reports the path and
 * writes nothing.
 */
#include "Corvane/Profiles/ProfileDocument.h"

#include "Corvane/Threads/Background.h"
#include "TransferCore/LocalFiles/FileDescriptor.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QSaveFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("ProfileDocument", text);
}

} // namespace

ProfileDocument ProfileDocument::read(const QString &path)
{
    // A non-blocking open, then a look at what was opened: a pipe or device put at the path is never read.
    const FileDescriptor opened(
        open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat kind {};
    if (!opened.isOpen() || fstat(opened.get(), &kind) != 0 || !S_ISREG(kind.st_mode))
        return {};
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(opened.get(), buffer, sizeof buffer);
        // A signal can interrupt a read before any byte arrives; that is retried, while any other
        // error drops what was gathered, so no partial document is returned.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {};
        // Zero marks the end of the file and is the only successful way out. A file of 100000
        // bytes may arrive as 65536, then 34464, then 0.
        if (got == 0)
            return ProfileDocument(std::move(data));
        data.append(buffer, got);
    }
}

std::optional<QString> ProfileDocument::write(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(data_) != data_.size()) {
        // cancelWriting() sets an error of its own, so the message of the failed write is copied
        // first.
        const QString failure = file.errorString();
        file.cancelWriting();
        return failure;
    }
    // Until this succeeds, a file already at the path keeps its old content. Buffered bytes may
    // fail to reach the disk only now, so the result counts as much as that of write().
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

ProfileDocument::SavePanel ProfileDocument::serverExport()
{
    return {translated("Export servers"), QStringLiteral("Corvane servers.json"), translated("JSON (*.json)"),
            QStringLiteral("json")};
}

ProfileDocument::SavePanel ProfileDocument::diagnosticsExport()
{
    return {translated("Save diagnostics"), QStringLiteral("Corvane diagnostics.txt"),
            translated("Plain text (*.txt)"), QStringLiteral("txt")};
}

void ProfileDocument::writeInBackground(QObject *receiver, const QString &path,
                                        std::function<void(std::optional<QString>)> written) const
{
    // The task holds its own copies of the document and the path, so this object may go away
    // before the write ends.
    runInBackground(
        receiver, [document = *this, path](std::stop_token) { return document.write(path); },
        [written = std::move(written)](const Outcome<std::optional<QString>> &outcome) {
            // Two failures end up as one text: the message write() returned, or the error of a
            // task that did not complete. An empty optional means saved.
            written(outcome.succeeded() ? outcome.value()
                                        : QString::fromStdString(outcome.error().message()));
        });
}

namespace {

QFileDialog *savePanel(QWidget *parent, const ProfileDocument::SavePanel &panel)
{
    auto *dialog = new QFileDialog(parent, panel.title);
    // The dialog deletes itself once closed, so callers may use the pointer only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(panel.nameFilter);
    // Added when the typed name has no suffix: "backup" becomes "backup.json" for a server export.
    dialog->setDefaultSuffix(panel.defaultSuffix);
    dialog->selectFile(panel.suggestedName);
    return dialog;
}

} // namespace

ProfileDocument::Chooser ProfileDocument::fileDialogChooser()
{
    return [](QWidget *parent, const SavePanel &panel, std::function<void(std::optional<QString>)> closed) {
        QFileDialog *dialog = savePanel(parent, panel);
        // finished comes for both accepting and cancelling, so `closed` hears of either. The
        // result is tested because a cancelled dialog can still have a file selected. The parent
        // is the connection's context and must not be null.
        QObject::connect(
            dialog, &QDialog::finished, parent, [dialog, closed = std::move(closed)](int result) {
                const QString path = dialog->selectedFiles().value(0);
                closed(result == QDialog::Accepted && !path.isEmpty() ? std::optional(path) : std::nullopt);
            });
        dialog->open();
    };
}

QFileDialog *ProfileDocument::offer(QWidget *parent, const SavePanel &panel,
                                    std::function<void(std::optional<QString>)> written) const
{
    QFileDialog *dialog = savePanel(parent, panel);
    // fileSelected comes only on acceptance, so cancelling never calls `written`. The document is
    // copied because open() returns before the user has chosen.
    QObject::connect(dialog, &QFileDialog::fileSelected, parent,
                     [parent, document = *this, written = std::move(written)](const QString &path) {
                         if (!path.isEmpty())
                             document.writeInBackground(parent, path, written);
                     });
    dialog->open();
    return dialog;
}

} // namespace corvane
