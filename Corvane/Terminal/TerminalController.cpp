#include "Corvane/Terminal/TerminalController.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Terminal/TerminalModel.h"
#include "Corvane/Terminal/TerminalShellOpener.h"
#include "Corvane/Threads/Background.h"
#include "Platform/DesktopOpen.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QFile>
#include <QMetaObject>
#include <QPointer>

namespace corvane {

namespace {

// The line that moves a POSIX shell to `folder`, typed as if by the person: the path in single quotes, each
// quote in it as '\''. None when the path holds a control character, which the terminal would act on
// before the shell saw it; the shell then stays where it starts.
std::optional<QByteArray> changeDirectoryLine(const std::string &folder)
{
    QByteArray line = "cd '";
    for (const char c : folder) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return std::nullopt;
        if (c == '\'')
            line += "'\\''";
        else
            line += c;
    }
    return line + "'\r";
}

} // namespace

TerminalController::TerminalController(ConnectionModel &connections, QObject *parent)
    : QObject(parent), connections_(connections)
{}

TerminalController::~TerminalController() = default;

void TerminalController::openHere(const PaneModel &pane)
{
    if (pane.isRemote() && pane.profile() && !pane.beforeArchive()) {
        // The pane holds the profile as it was when it connected; a password saved at that sign-in is known
        // only to the saved form, which the session signs in with when there is one.
        const ConnectionModel::ProfileLookup &lookup = connections_.profileLookup();
        const std::optional<ConnectionProfile> saved = lookup ? lookup(pane.profile()->id()) : std::nullopt;
        open(saved ? saved : pane.profile(), pane.location());
        return;
    }
    if (!isOnLocalDisk(pane)) {
        emit said(AppMessage::notice,
                  tr("A terminal opens in a folder on this computer. This pane is not one."));
        return;
    }
    // A flat listing opens at the folder it was made from.
    const QString folder = QFile::decodeName(QByteArray::fromStdString(pane.location()));
    runInBackground(
        this, [folder](std::stop_token) { return DesktopOpen::openTerminal(folder); },
        [this](Outcome<bool> started) {
            if (!started.succeeded() || !started.value())
                emit said(AppMessage::operationFailure,
                          tr("The terminal could not be opened: x-terminal-emulator could not be started."));
        });
}

void TerminalController::open(const std::optional<ConnectionProfile> &profile,
                              std::optional<std::string> startFolder)
{
    if (!profile) {
        emit said(AppMessage::operationFailure,
                  tr("A terminal opens on a server. Connect to one in this pane first, or choose it in the "
                     "sidebar."));
        return;
    }
    if (!usesSSH(profile->endpoint.transferProtocol)) {
        emit said(AppMessage::operationFailure, tr("Only an SFTP or SCP server has a terminal."));
        return;
    }
    auto made = std::make_unique<TerminalModel>(*profile);
    const Uuid id = made->id();
    QPointer<TerminalModel> terminal = made.get();
    sessions_.emplace(id, std::move(made));
    emit changed(Field::sessions);
    setToShow(id);
    TerminalModel::ShellOpener opener = connectionShellOpener(connections_, *profile);
    // Only a profile that lets Corvane run commands has the move to the folder typed for the person, ahead
    // of anything the session sends.
    if (const auto line =
            startFolder && profile->allowsRemoteCommands ? changeDirectoryLine(*startFolder) : std::nullopt)
        opener = [opener, bytes = std::vector<std::uint8_t>(line->begin(), line->end())](int columns,
                                                                                         int rows) {
            return opener(columns, rows).then(QtFuture::Launch::Sync, [bytes](TerminalModel::Opened opened) {
                if (opened.shell)
                    opened.shell->send(bytes);
                return opened;
            });
        };
    // The window is open by the next turn, so the shell is asked for at the size it shows.
    QMetaObject::invokeMethod(
        this,
        [terminal, opener = std::move(opener)] {
            if (terminal)
                terminal->start(opener);
        },
        Qt::QueuedConnection);
}

TerminalModel *TerminalController::session(const Uuid &id) const
{
    const auto found = sessions_.find(id);
    return found == sessions_.end() ? nullptr : found->second.get();
}

void TerminalController::remove(const Uuid &id)
{
    const auto found = sessions_.find(id);
    if (found == sessions_.end())
        return;
    // Out of the map first, so that whoever is told of the change finds it gone; then it closes.
    std::unique_ptr<TerminalModel> removed = std::move(found->second);
    sessions_.erase(found);
    emit changed(Field::sessions);
}

void TerminalController::setToShow(std::optional<Uuid> id)
{
    if (toShow_ == id)
        return;
    toShow_ = std::move(id);
    emit changed(Field::toShow);
}

void TerminalController::registerCommands(CommandRegistry &registry, PaneSides &sides)
{
    registry.add(AppCommand::openTerminal, "terminals", [this, &sides] { openHere(sides.focusedPane()); });
}

} // namespace corvane
