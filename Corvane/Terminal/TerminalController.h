#pragma once

// The application's terminals: the desktop's terminal in a folder of this computer, and SSH sessions on saved
// servers, each shown in a window of its own and forgotten when its window goes. A session's shell comes from
// the connection model, with the same questions as any connection to that server.
//
// Lives on the GUI thread; every member is called there and returns at once. What went wrong is said
// through said(), which the application model puts in its messages. Observation: a setter stores silently
// an equal value and otherwise emits changed(field) once the new value is in place.

#include "Corvane/Shared/AppMessage.h"
#include "TransferCore/Uuid.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

class CommandRegistry;
class ConnectionModel;
class ConnectionProfile;
class PaneModel;
class PaneSides;
class TerminalModel;

class TerminalController : public QObject {
    Q_OBJECT
public:
    enum class Field {
        sessions,
        toShow,
    };
    Q_ENUM(Field)

    // The connection model must outlive the controller.
    explicit TerminalController(ConnectionModel &connections, QObject *parent = nullptr);
    ~TerminalController() override;

    // Opens a terminal where `pane` is: on this computer, x-terminal-emulator started in the folder the pane
    // shows (its working directory; nothing is built from the path); on a saved server, open() with the
    // pane's folder. The inside of an archive, or a server pane without a saved profile, gets a notice
    // instead; a program that cannot be started, the failure alert.
    void openHere(const PaneModel &pane);
    // Opens a new session on `profile` in a window of its own: the session goes into sessions() under its
    // id, toShow() asks the main window for its window, and its shell is opened through the connection
    // model on the next turn of the event loop. No profile (a pane on this computer) or a server not reached
    // over SSH gives the failure alert instead and opens nothing. Every call opens a new session. With a
    // `startFolder`, once the shell is open, "cd '<folder>'" is typed into it as the person would type it,
    // only when the profile allows Corvane to run commands and the path holds no control character;
    // otherwise the shell stays where the server starts it.
    void open(const std::optional<ConnectionProfile> &profile,
              std::optional<std::string> startFolder = std::nullopt);

    // The sessions that have windows, by id; owned here. Changes tell of Field::sessions.
    const std::map<Uuid, std::unique_ptr<TerminalModel>> &sessions() const { return sessions_; }
    TerminalModel *session(const Uuid &id) const;
    // Forgets the session `id` (its window has gone), which closes it; nothing for an unknown id.
    void remove(const Uuid &id);

    // The session whose window should open; the main window opens it and sets none again.
    const std::optional<Uuid> &toShow() const { return toShow_; }
    void setToShow(std::optional<Uuid> id);

    // Registers Open Terminal (here: the focused pane of `sides`, which outlives the registry), owned as
    // "terminals".
    void registerCommands(CommandRegistry &registry, PaneSides &sides);

signals:
    void changed(corvane::TerminalController::Field field);
    void said(corvane::AppMessage kind, const QString &text);

private:
    ConnectionModel &connections_;
    std::map<Uuid, std::unique_ptr<TerminalModel>> sessions_;
    std::optional<Uuid> toShow_;
};

} // namespace corvane
