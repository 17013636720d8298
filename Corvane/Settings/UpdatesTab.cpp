/*
 * Lays out the update settings as one form and ties its controls to the updater model. Whether a
 * feed is set is read once, during construction, and decides if the two switches can be used and
 * what the server text says; the check button and the waiting line instead follow the model's
 * signals while the tab lives. What the user changes goes straight to the model or its engine.
 */
#include "Corvane/Settings/UpdatesTab.h"

#include "Corvane/Settings/SettingsForms.h"
#include "Corvane/Updates/UpdaterModel.h"
#include "Corvane/Widgets/PromptParts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace corvane {

UpdatesTab::UpdatesTab(UpdaterModel &updater, QWidget *parent) : QWidget(parent), updater_(updater)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QFormLayout *form = nullptr;
    // scrollingForm sets form through its reference parameter; the pointer is null until this
    // call.
    layout->addWidget(SettingsForms::scrollingForm(form));

    automatic_ = new QCheckBox(tr("Check for updates automatically"));
    // Without a server there is nothing to check: the box says so rather than promising checks, and the
    // stored choice is kept for when a server is set.
    const bool hasServer = !QString::fromStdString(updater_.engine().feedURL()).trimmed().isEmpty();
    automatic_->setChecked(hasServer && updater_.checksAutomatically());
    // Connected after setChecked, so that showing the initial state does not write it back to the
    // model.
    connect(automatic_, &QCheckBox::toggled, this, [this](bool on) { updater_.setChecksAutomatically(on); });
    form->addRow(automatic_);

    beta_ = new QCheckBox(tr("Include beta versions"));
    // Shows the stored choice even without a server, unlike the box above, which is then unchecked
    // whatever is stored.
    beta_->setChecked(updater_.receivesBetas());
    // Betas are a choice about what a check finds, so without a server the switch waits with the other.
    for (QCheckBox *needsServer : {automatic_, beta_}) {
        needsServer->setEnabled(hasServer);
        if (!hasServer)
            needsServer->setToolTip(serverHelp(QString()));
    }
    connect(beta_, &QCheckBox::toggled, this, [this](bool on) { updater_.setReceivesBetas(on); });
    form->addRow(beta_);
    form->addRow(
        SettingsForms::helpText(tr("Betas get new features first and are tested less. You can turn this off "
                                   "at any time; Corvane then waits for the next release newer than the "
                                   "beta you have.")));

    check_ = PromptParts::button(tr("Check Now"));
    version_ = new QLabel(tr("Version ") + QString::fromStdString(UpdaterModel::currentVersion()));
    version_->setTextFormat(Qt::PlainText);
    version_->setForegroundRole(QPalette::PlaceholderText);
    auto *row = new QHBoxLayout;
    row->addWidget(check_);
    row->addStretch();
    row->addWidget(version_);
    form->addRow(row);
    connect(check_, &QPushButton::clicked, this, [this] { updater_.engine().checkForUpdates(); });
    const auto followCanCheck = [this] { check_->setEnabled(updater_.canCheck()); };
    // Called once by hand for the state at the start; the signal covers what comes later.
    followCanCheck();
    connect(&updater_, &UpdaterModel::canCheckChanged, this, followCanCheck);

    waiting_ = PromptParts::label(tr("An update is ready and installs when the running transfers finish."),
                                  PromptParts::TextStyle::body);
    form->addRow(waiting_);
    // The row goes with the line, so that no gap stands in its place.
    const auto followWaiting = [this, form] { form->setRowVisible(waiting_, updater_.waitsForTransfers()); };
    // setRowVisible finds the row by its widget, so this has to come after waiting_ is added to
    // the form.
    followWaiting();
    connect(&updater_, &UpdaterModel::waitsForTransfersChanged, this, followWaiting);

    server_ = SettingsForms::helpText(serverHelp(QString::fromStdString(updater_.engine().feedURL())));
    form->addRow(server_);
}

// Decides on the trimmed text. A blank feed gives the sentence that no server is set, without the
// promise. A URL with no host, such as a file URL with three slashes, counts as a local file.
// Otherwise the host alone is named, without port or path.
QString UpdatesTab::serverHelp(const QString &feedURL)
{
    const QString promise =
        tr("The request carries nothing about you, your servers or your files, and an update is "
           "installed only when it is signed with Corvane's key.");
    if (feedURL.trimmed().isEmpty())
        return tr("No update server is set, so Corvane never asks for a newer version.");
    const QUrl url(feedURL.trimmed());
    const QString host = url.host();
    if (host.isEmpty())
        return tr("Corvane looks for the newest version in a file on this computer. ") + promise;
    return tr("Corvane asks %1 for the newest version. ").arg(host) + promise;
}

} // namespace corvane
