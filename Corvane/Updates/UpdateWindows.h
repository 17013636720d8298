#pragma once

// The updater's own windows: the update dialog that follows UpdateEngine::dialog() (checking, a found
// update with "Install Update", "Skip This Version" and "Remind Me Later", up to date, failed, an install
// the system's package manager owns), and the application-modal alert "Transfers are running" that answers
// UpdaterModel::relaunchQuestion(). Both open with open(), never exec(): no nested event loop. A state the
// model replaces rebuilds its box; closing a box any other way answers "Remind Me Later" or, for the alert,
// the default button. GUI thread only.

#include "Corvane/Updates/UpdaterModel.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

namespace corvane {

class UpdateWindows : public QObject {
    Q_OBJECT

public:
    UpdateWindows(UpdaterModel &model, QWidget *window);
    ~UpdateWindows() override;

    QMessageBox *dialog() const { return dialog_; }
    QMessageBox *relaunchAlert() const { return relaunchAlert_; }

private:
    void updateDialog();
    void updateRelaunchAlert();

    UpdaterModel &model_;
    QPointer<QWidget> window_;
    QPointer<QMessageBox> dialog_;
    QPointer<QMessageBox> relaunchAlert_;
};

} // namespace corvane
