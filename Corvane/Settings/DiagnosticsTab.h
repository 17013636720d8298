#pragma once

// The "Diagnostics" tab of the settings: the redacted log as the diagnostics model holds it, "Clear" and
// "Save…". It loads nothing itself: the text follows the model's entries.
//
// - The report text shows unchanged, monospaced and selectable; an empty log shows "Nothing logged yet".
// - "Clear" has the model empty its log (off the GUI thread) and then its entries; always enabled.
// - "Save…", disabled while there are no entries, asks where through the chooser. The document is the
//   report text as the tab shows it when the chooser closes, written as UTF-8 through ProfileDocument on the
//   background helper. A write that fails says why in a message box; a cancelled chooser leaves no trace.
//
// GUI thread only. The diagnostics model must outlive the tab.

#include "Corvane/Profiles/ProfileDocument.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <string>

class QPlainTextEdit;
class QPushButton;

namespace corvane {

class DiagnosticsModel;

class DiagnosticsTab : public QWidget {
    Q_OBJECT
public:
    DiagnosticsTab(DiagnosticsModel &diagnostics, ProfileDocument::Chooser chooser,
                   QWidget *parent = nullptr);

    // True while the chooser is open.
    bool isExporting() const { return isExporting_; }

    QPlainTextEdit *report() const { return report_; }
    QPushButton *clearButton() const { return clear_; }
    QPushButton *saveButton() const { return save_; }
    // The box that says why the last save failed, while it is open.
    QMessageBox *failureBox() const { return failureBox_; }

    static QString emptyText();

private:
    void showEntries();
    void save();
    void showFailure(const QString &reason);

    DiagnosticsModel &diagnostics_;
    ProfileDocument::Chooser chooser_;
    bool isExporting_ = false;
    // The report text as shown, in its own bytes (the text view would turn some characters into others when
    // read back).
    std::string shownText_;
    QPlainTextEdit *report_;
    QPushButton *clear_;
    QPushButton *save_;
    QPointer<QMessageBox> failureBox_;
};

} // namespace corvane
