/*
 * Shows the updater's state as message boxes and sends the user's answers back. A change signal
 * from the engine or the model leads to updateDialog or updateRelaunchAlert, which drops the box
 * on screen and builds a new one from the current state. When a box finishes, its handler reports
 * the choice, and that may change the state and come back here before the handler has returned.
 * dialog_ and relaunchAlert_ hold the box still awaiting an answer, and closeBox empties them
 * first so that closing from code is not taken for an answer.
 */
#include "Corvane/Updates/UpdateWindows.h"

#include <QCoreApplication>
#include <QPushButton>

namespace corvane {

namespace {

// Looks the text up under the context "Updates". Placeholders such as %1 are filled in after
// translation, so a translator can move them.
QString updateText(const char *source)
{
    return QCoreApplication::translate("Updates", source);
}

// Takes a box away without answering for the user. Disconnecting comes before close(), because
// close() can emit finished and the handler would then report a choice nobody made. deleteLater is
// needed because this can run inside the box's own finished signal, where deleting it at once
// would destroy the sender. An empty pointer is left alone.
void closeBox(QPointer<QMessageBox> &box)
{
    if (QMessageBox *shown = box.data()) {
        box.clear();
        shown->disconnect();
        shown->close();
        shown->deleteLater();
    }
}

} // namespace

UpdateWindows::UpdateWindows(UpdaterModel &model, QWidget *window)
    : QObject(window), model_(model), window_(window)
{
    connect(&model_.engine(), &UpdateEngine::dialogChanged, this, &UpdateWindows::updateDialog);
    connect(&model_, &UpdaterModel::relaunchQuestionChanged, this, &UpdateWindows::updateRelaunchAlert);
    // The signals only tell of later changes, so a dialog or question that is already pending is
    // picked up here.
    updateDialog();
    updateRelaunchAlert();
}

UpdateWindows::~UpdateWindows()
{
    // Going through closeBox means that tearing the window down does not dismiss an update or
    // answer the alert.
    closeBox(dialog_);
    closeBox(relaunchAlert_);
}

void UpdateWindows::updateDialog()
{
    closeBox(dialog_);
    const UpdateDialogState &state = model_.engine().dialog();
    if (state.kind == UpdateDialogState::Kind::hidden)
        return;
    auto *box = new QMessageBox(window_);
    box->setWindowTitle(updateText("Software Update"));
    box->setWindowModality(Qt::NonModal);
    // Stays empty in states that carry no update; the texts that use it belong to states about a
    // particular version.
    const QString version = state.update ? QString::fromStdString(state.update->version) : QString();
    const QString current = QString::fromStdString(UpdaterModel::currentVersion());
    // These stay null in states without such a button, and the finished handler below relies on
    // that.
    QPushButton *install = nullptr;
    QPushButton *skip = nullptr;
    switch (state.kind) {
    case UpdateDialogState::Kind::hidden:
        break;
    case UpdateDialogState::Kind::installing:
        box->setText(updateText("Downloading Corvane %1…").arg(version));
        // This state offers no choice; the box goes away when the engine moves to another state.
        box->setStandardButtons(QMessageBox::NoButton);
        break;
    case UpdateDialogState::Kind::checking:
        box->setText(updateText("Checking for updates…"));
        // Cancel is neither install nor skip, so the finished handler reports it as a dismissal.
        box->setStandardButtons(QMessageBox::Cancel);
        break;
    case UpdateDialogState::Kind::found: {
        box->setIcon(QMessageBox::Information);
        box->setText(updateText("A new version of Corvane is available."));
        box->setInformativeText(updateText("Corvane %1 is available; you have %2.").arg(version, current));
        install = box->addButton(updateText("Install Update"), QMessageBox::AcceptRole);
        skip = box->addButton(updateText("Skip This Version"), QMessageBox::DestructiveRole);
        QPushButton *later = box->addButton(updateText("Remind Me Later"), QMessageBox::RejectRole);
        box->setDefaultButton(install);
        // Escape then counts as "Remind Me Later", so the version is offered again and not
        // skipped.
        box->setEscapeButton(later);
        connect(install, &QPushButton::clicked, this,
                [this] { model_.engine().answer(UpdateChoice::install); });
        break;
    }
    case UpdateDialogState::Kind::systemInstall: {
        box->setIcon(QMessageBox::Information);
        box->setText(updateText("A new version of Corvane is available."));
        box->setInformativeText(
            updateText(
                "Corvane %1 is available; you have %2. Corvane was installed by your system, so updates come "
                "through the system's package manager.")
                .arg(version, current));
        skip = box->addButton(updateText("Skip This Version"), QMessageBox::DestructiveRole);
        QPushButton *later = box->addButton(updateText("Remind Me Later"), QMessageBox::RejectRole);
        // There is nothing to install from here, so the button that changes nothing is the
        // default.
        box->setDefaultButton(later);
        box->setEscapeButton(later);
        break;
    }
    case UpdateDialogState::Kind::upToDate:
        box->setIcon(QMessageBox::Information);
        box->setText(updateText("You're up to date!"));
        box->setInformativeText(
            updateText("Corvane %1 is currently the newest version available.").arg(current));
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case UpdateDialogState::Kind::failed:
        box->setIcon(QMessageBox::Warning);
        box->setText(updateText("Update Error!"));
        box->setInformativeText(QString::fromStdString(state.message));
        box->setStandardButtons(QMessageBox::Ok);
        break;
    }
    // Any close but the install and skip buttons leaves the dialog as "Remind Me Later" does.
    connect(box, &QMessageBox::finished, this, [this, box, install, skip] {
        if (!dialog_)
            return;
        const QAbstractButton *clicked = box->clickedButton();
        // The test for null matters: clickedButton() can be null, and so is install in most
        // states. Without it, two null pointers would compare equal and a plain close would read
        // as a choice to install.
        model_.engine().answer(clicked && clicked == install ? UpdateChoice::install
                               : clicked && clicked == skip  ? UpdateChoice::skip
                                                             : UpdateChoice::dismiss);
    });
    // Set before open(), since the finished handler ignores the box while dialog_ is empty.
    dialog_ = box;
    box->open();
}

void UpdateWindows::updateRelaunchAlert()
{
    closeBox(relaunchAlert_);
    if (!model_.relaunchQuestion())
        return;
    auto *box = new QMessageBox(window_);
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(updateText("Transfers are running"));
    box->setInformativeText(
        updateText("Installing the update restarts Corvane and interrupts them. They stay in the "
                   "queue and wait for you to continue them after the restart."));
    QPushButton *wait = box->addButton(updateText("Install When Transfers Finish"), QMessageBox::AcceptRole);
    QPushButton *now = box->addButton(updateText("Install Now"), QMessageBox::DestructiveRole);
    box->setDefaultButton(wait);
    // Escape and closing the alert mean waiting, so transfers are interrupted only by a click on
    // "Install Now".
    box->setEscapeButton(wait);
    connect(box, &QMessageBox::finished, this, [this, box, now] {
        if (!relaunchAlert_)
            return;
        // No null test is needed, as now always exists here; a null clickedButton() simply falls
        // to waiting. The model withdraws its question during this call, which closes this box
        // through updateRelaunchAlert.
        model_.answerRelaunchQuestion(box->clickedButton() == now
                                          ? RelaunchAnswer::installNow
                                          : RelaunchAnswer::installWhenTransfersFinish);
    });
    relaunchAlert_ = box;
    box->open();
}

} // namespace corvane
