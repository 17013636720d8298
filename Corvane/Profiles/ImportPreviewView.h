#pragma once

// The sheet between reading an import and saving anything: which servers are new and which already exist
// here under the same identifier (replaced only when the user says so), each counted and named, what was
// changed on the way in, and which entries were left out and why. It stores nothing: "Import" hands the
// chosen profiles to its opener and waits for the opener's work; closing and reporting are the opener's too.
//
// "Cancel", Escape and closing the window all call `onCancel`; Return presses "Import" while it is enabled.
// GUI thread only.

#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Profiles/ProfileImportPreview.h"

#include <QDialog>
#include <QFuture>

#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;
class QScrollArea;

namespace corvane {

class ImportPreviewView final : public QDialog {
    Q_OBJECT
public:
    // Saves the chosen profiles; the future finishes once they are saved.
    using Accept = std::function<QFuture<void>(std::vector<ConnectionProfile>)>;

    ImportPreviewView(ProfileImportPreview preview, Accept onAccept, std::function<void()> onCancel,
                      QWidget *parent = nullptr);

    const ProfileImportPreview &preview() const { return preview_; }

    // "Replace the existing ones too": off at every opening; none when nothing conflicts.
    QCheckBox *replaceToggle() const { return replaceToggle_; }
    bool includeConflicting() const;
    QPushButton *importButton() const { return importButton_; }
    QPushButton *cancelButton() const { return cancelButton_; }
    // The scrolling list of what was left out; none when nothing was.
    QScrollArea *skippedArea() const { return skippedArea_; }
    // Whether an import handed to the opener is still running.
    bool isImporting() const { return importing_; }

    // The new profiles in their order, then the conflicting ones while the toggle is on.
    std::vector<ConnectionProfile> chosen() const;
    // Hands `chosen()` to `onAccept` (once: a press while it runs does nothing). What "Import" does.
    void importChosen();

    void reject() override;

private:
    void updateImportButton();

    ProfileImportPreview preview_;
    Accept onAccept_;
    std::function<void()> onCancel_;
    QCheckBox *replaceToggle_ = nullptr;
    QPushButton *importButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    QScrollArea *skippedArea_ = nullptr;
    bool importing_ = false;
};

} // namespace corvane
