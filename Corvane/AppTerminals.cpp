// The application model's terminals: the desktop's terminal in the focused folder of this computer, and SSH
// sessions on saved servers, each in a window of its own and forgotten when its window goes.

#include "Corvane/AppModel.h"
#include "Corvane/ConnectionModel.h"

#include "Corvane/Background.h"
#include "Corvane/Terminal/TerminalModel.h"
#include "Corvane/Terminal/TerminalShellOpener.h"
#include "Platform/DesktopOpen.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QFile>
#include <QMetaObject>

namespace corvane {

void AppModel::openTerminalHere()
{
    const PaneModel &pane = focusedPane();
    if (pane.isRemote() || pane.beforeArchive()) {
        setMessage(Message::notice,
                   tr("A terminal opens in a folder on this computer. This pane is not one."));
        return;
    }
    // A flat listing opens at the folder it was made from.
    const QString folder = QFile::decodeName(QByteArray::fromStdString(pane.location()));
    runInBackground(
        this, [folder](std::stop_token) { return DesktopOpen::openTerminal(folder); },
        [this](Outcome<bool> started) {
            if (!started.succeeded() || !started.value())
                setMessage(Message::operationFailure,
                           tr("The terminal could not be opened: x-terminal-emulator could not be started."));
        });
}

void AppModel::openTerminal(std::optional<ConnectionProfile> profile)
{
    if (!profile)
        profile = focusedPane().profile();
    if (!profile) {
        setMessage(Message::operationFailure,
                   tr("A terminal opens on a server. Connect to one in this pane first, or choose it in the "
                      "sidebar."));
        return;
    }
    if (!usesSSH(profile->endpoint.transferProtocol)) {
        setMessage(Message::operationFailure, tr("Only an SFTP or SCP server has a terminal."));
        return;
    }
    auto made = std::make_unique<TerminalModel>(*profile);
    const Uuid id = made->id();
    QPointer<TerminalModel> terminal = made.get();
    terminals_.emplace(id, std::move(made));
    emit changed(Field::terminals);
    setTerminalToShow(id);
    // The window is open by the next turn, so the shell is asked for at the size it shows.
    QMetaObject::invokeMethod(
        this,
        [this, terminal, profile = std::move(*profile)] {
            if (terminal)
                terminal->start(connectionShellOpener(*connections_, profile));
        },
        Qt::QueuedConnection);
}

TerminalModel *AppModel::terminal(const Uuid &id) const
{
    const auto found = terminals_.find(id);
    return found == terminals_.end() ? nullptr : found->second.get();
}

void AppModel::removeTerminal(const Uuid &id)
{
    const auto found = terminals_.find(id);
    if (found == terminals_.end())
        return;
    // Out of the map first, so that whoever is told of the change finds it gone; then it closes.
    std::unique_ptr<TerminalModel> removed = std::move(found->second);
    terminals_.erase(found);
    emit changed(Field::terminals);
}

} // namespace corvane
