#pragma once

// The panels through which the menus and editors ask where a file goes, which file to read and which printer
// to use: the save and open panels of the selection lists, the listing export and the button bar's file, and
// the print panel.
//
// One object of the application model (AppModel::panels), handed to what uses it: the desktop's panels
// (QFileDialog and QPrintDialog opened window-modal with open(), so no event loop nests), or, once a test has
// put panels in their place (replaceWith), those, to answer without a dialog. Each call returns at once; the
// answer comes later on the GUI thread, and not at all when the user cancels or the panels have gone. GUI
// thread only.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QPrinter;

namespace corvane {

class OutputPanels : public QObject {
    Q_OBJECT
public:
    OutputPanels() = default;

    // A save panel proposing `suggestedName` (folders can be made in it); `chosen` gets the path.
    virtual void chooseSaveLocation(const QString &suggestedName,
                                    std::function<void(const QString &)> chosen);
    // An open panel of one existing file (no folder); `chosen` gets the path.
    virtual void chooseFileToOpen(std::function<void(const QString &)> chosen);
    // The same, showing only the files `nameFilter` ("JSON (*.json)") lets through.
    virtual void chooseFileToOpenOfType(const QString &nameFilter,
                                        std::function<void(const QString &)> chosen);
    // The print panel; `print` draws onto the printer as the user set it up, before the panel is gone.
    virtual void choosePrinter(std::function<void(QPrinter &)> print);

    // From now on every call is answered by `panels`, which these own (replacing those put in before).
    void replaceWith(std::unique_ptr<OutputPanels> panels);

private:
    std::unique_ptr<OutputPanels> standIn_;
};

} // namespace corvane
