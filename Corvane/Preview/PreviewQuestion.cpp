/*
 * Asks whether a server file may be copied here for a preview and hands the yes or no to a
 * callback. The message is built from the file's name and size, then the box opens without
 * blocking the caller. Closing the box and destroying it both lead to the same one-shot answer.
 */
#include "Corvane/Preview/PreviewQuestion.h"

#include "Corvane/Widgets/PromptParts.h"
#include "TransferCore/Listing/ByteCountText.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace corvane {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("PreviewQuestion", text);
}

} // namespace

QString previewPromptMessage(const QString &name, std::optional<std::int64_t> size)
{
    if (!size)
        return translated(
            "The server did not report how large this file is. It has to be copied to this computer "
            "before it can be shown.");
    const QString bytes =
        QString::fromStdString(byteCountText(*size, QLocale().decimalPoint().toStdString()));
    // Both values go into one arg call, which replaces the markers in a single pass: a file named
    // "a%2.txt" keeps its "%2" instead of having the size put there.
    return translated("%1 is %2. It has to be copied to this computer before it can be shown.")
        .arg(name, bytes);
}

QMessageBox *askToDownloadForPreview(QWidget *parent, const QString &name, std::optional<std::int64_t> size,
                                     std::function<void(bool download)> answer)
{
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(QStringLiteral("Corvane"));
    box->setTextFormat(Qt::PlainText);
    box->setText(translated("Download this file to preview it?"));
    PromptParts::setPlainInformativeText(*box, previewPromptMessage(name, size));
    QPushButton *download = box->addButton(translated("Download and preview"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(translated("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(download);
    box->setEscapeButton(cancel);
    // The answer travels with the box: whichever way it goes, it is given once.
    auto pending = std::make_shared<std::function<void(bool)>>(std::move(answer));
    // The exchange empties the shared function before it runs, so a second call finds nothing to
    // do.
    const auto give = [pending](bool download) {
        if (auto once = std::exchange(*pending, nullptr))
            once(download);
    };
    // Anything but the download button, Escape included, counts as a no.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, download, give] { give(box->clickedButton() == download); });
    // Covers a box deleted without finishing, as when its parent goes. The box is half destroyed
    // by then, so the lambda touches the shared state alone.
    QObject::connect(box, &QObject::destroyed, [give] { give(false); });
    box->open();
    return box;
}

} // namespace corvane
