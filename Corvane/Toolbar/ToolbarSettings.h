#pragma once

// The editor of the button bar, a self-contained widget for the settings window's Buttons tab. Top to
// bottom: the toggle "Show the button bar"; a note; the buttons as a list reordered by dragging, each row
// with its symbol, what it does, its "Symbol" and "Tooltip" fields and a remove button; the orange line;
// and the buttons "Add a Button" (a menu of every command), "Use the Suggested Bar", "Export…", "Import…"
// and "Remove All" (disabled while the bar is empty).
//
// Every edit goes to the model at once and is saved there, each keystroke too; nothing asks for
// confirmation. Only command buttons can be added here; jump buttons come from an imported file and are
// listed, edited, moved and removed like the others.
//
// Export writes the bar's document to the chosen file through a temporary file that replaces it whole;
// import reads the chosen file and hands it to the model's strict reading. Both touch the disk on the
// background helper. The orange line (importFailure) says why an import or an export did not happen: a
// file that is not a bar, one that could not be read, or a write that failed. It starts empty, is never
// stored, and a successful import clears it (a successful export clears only an export's failure).
// GUI thread only.

#include "TransferCore/Commands/ToolbarItem.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

namespace corvane {

class OutputPanels;
class RowDragList;
class ToolbarModel;

class ToolbarSettings : public QWidget {
    Q_OBJECT
public:
    // `panels` asks where to export and what to import (the application model's, or a test's).
    // Both must outlive the editor.
    ToolbarSettings(ToolbarModel &toolbar, OutputPanels &panels, QWidget *parent = nullptr);

    // The largest file import reads.
    static constexpr qint64 importSizeLimit = 1024 * 1024;

    // The text of the orange line; none while it is hidden.
    const std::optional<QString> &importFailure() const { return importFailure_; }

    // Asks where to save and writes the bar there; asks for a file and imports it.
    void exportBar();
    void importBar();
    // Appends a button for `command`, with the generic symbol and the command's title.
    void addCommand(AppCommand command);

    // The parts the tests and the settings window reach.
    QCheckBox *visibleToggle() const { return visible_; }
    QListWidget *buttonList() const;
    QLabel *importFailureLine() const { return failureLine_; }
    QPushButton *addButton() const { return add_; }
    QMenu *addMenu() const { return addMenu_; }
    QPushButton *suggestedButton() const { return suggested_; }
    QPushButton *exportButton() const { return export_; }
    QPushButton *importButton() const { return import_; }
    QPushButton *removeAllButton() const { return removeAll_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    // Where the line's text came from: an export's failure goes with the next successful export.
    enum class LineSource { importing, exporting };

    void showButtons();
    QWidget *makeRow(const ToolbarItem &item);
    void updateRow(QWidget *row, const ToolbarItem &item);
    void setImportFailure(std::optional<QString> text, LineSource source);

    ToolbarModel &toolbar_;
    OutputPanels &panels_;
    std::optional<QString> importFailure_;
    LineSource lineSource_ = LineSource::importing;
    QCheckBox *visible_;
    RowDragList *list_;
    QLabel *failureLine_;
    QPushButton *add_;
    QMenu *addMenu_;
    QPushButton *suggested_;
    QPushButton *export_;
    QPushButton *import_;
    QPushButton *removeAll_;
};

} // namespace corvane
