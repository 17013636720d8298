#include "Corvane/Menus/OutputPanels.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

namespace corvane {

namespace {

// The window a panel belongs to: the active one (the main window when a menu row was chosen).
QWidget *panelParent()
{
    return QApplication::activeWindow();
}

// Calls `chosen` with the one file the dialog gives, unless it gives none.
void whenFileSelected(QFileDialog *dialog, QObject *guard, std::function<void(const QString &)> chosen)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, guard,
                     [chosen = std::move(chosen)](const QString &path) {
                         if (!path.isEmpty())
                             chosen(path);
                     });
    dialog->open();
}

// An open panel of one existing file, of those `nameFilter` lets through (all when it is empty).
void openFile(QObject *guard, const QString &nameFilter, std::function<void(const QString &)> chosen)
{
    auto *dialog = new QFileDialog(panelParent());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!nameFilter.isEmpty())
        dialog->setNameFilter(nameFilter);
    whenFileSelected(dialog, guard, std::move(chosen));
}

} // namespace

void OutputPanels::chooseSaveLocation(const QString &suggestedName,
                                      std::function<void(const QString &)> chosen)
{
    if (standIn_)
        return standIn_->chooseSaveLocation(suggestedName, std::move(chosen));
    auto *dialog = new QFileDialog(panelParent());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    whenFileSelected(dialog, this, std::move(chosen));
}

void OutputPanels::chooseFileToOpen(std::function<void(const QString &)> chosen)
{
    if (standIn_)
        return standIn_->chooseFileToOpen(std::move(chosen));
    openFile(this, QString(), std::move(chosen));
}

void OutputPanels::chooseFileToOpenOfType(const QString &nameFilter,
                                          std::function<void(const QString &)> chosen)
{
    if (standIn_)
        return standIn_->chooseFileToOpenOfType(nameFilter, std::move(chosen));
    openFile(this, nameFilter, std::move(chosen));
}

void OutputPanels::choosePrinter(std::function<void(QPrinter &)> print)
{
    if (standIn_)
        return standIn_->choosePrinter(std::move(print));
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    auto *dialog = new QPrintDialog(printer.get(), panelParent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The printer lives as long as the dialog's connection, which ends with the dialog.
    connect(dialog, &QDialog::accepted, this, [printer, print = std::move(print)] { print(*printer); });
    dialog->open();
}

void OutputPanels::replaceWith(std::unique_ptr<OutputPanels> panels)
{
    standIn_ = std::move(panels);
}

} // namespace corvane
