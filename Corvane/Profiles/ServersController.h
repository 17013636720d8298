#pragma once

// Saved servers in the panes: a server opened in the right side's current tab at its start folder, and
// disconnected with every tab that shows it returned to this computer. Server favourites are opened by the
// favourites (Corvane/Profiles/FavoritesController.h), a transfer to a server is staged by the application
// model.
//
// Lives on the GUI thread; every member is called there and returns at once. Nothing here fails in a way the
// user is told: a connection that is not made leaves its failure with the connection model. The models given
// must outlive the controller.

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <memory>

template <typename T> class QPromise;

namespace corvane {

class CommandRegistry;
class ConnectionModel;
class ConnectionProfile;
class DiagnosticsModel;
class FileService;
class PaneModel;
class PaneSides;
class UserDefaults;

class ServersController : public QObject {
    Q_OBJECT
public:
    ServersController(ConnectionModel &connections, PaneSides &sides, UserDefaults &settings,
                      DiagnosticsModel &diagnostics, QObject *parent = nullptr);

    // Connects the profile (the connection model asks the user what it must) and shows it in the right side's
    // current tab, taken once the connection is made, at the folder last shown there, else the profile's
    // folder, else the account's home, else "/"; the focus goes to the left side. A remembered folder that is
    // missing or forbidden is forgotten and the pane opened once more without it. Records "connected to
    // <host> as <user>" in the log. Without a connection nothing changes and nothing is recorded (the
    // connection model holds the failure). Finishes on the GUI thread when done; never fails.
    QFuture<void> openProfile(const ConnectionProfile &profile);

    // Closes the profile's connection, returns every tab that shows it to its last folder on this computer
    // (left side first, in tab order, one after another) and records "disconnected from <host>". Tabs of
    // other servers stay. Finishes on the GUI thread when done; never fails.
    QFuture<void> disconnect(const ConnectionProfile &profile);

    // Points `pane` back at this computer: its last local folder, a new local file service, no server, no
    // flat listing, empty histories; finishes once that folder is listed.
    static QFuture<void> returnPaneToThisMac(PaneModel &pane);

    // Registers Disconnect (the focused pane's server, on the next turn of the event loop), owned as
    // "servers".
    void registerCommands(CommandRegistry &registry);

private:
    // Shows `service` in `target` at the profile's start folder; `retry` opens it once more without the
    // remembered folder when that is missing or forbidden. Then records the connection and finishes `done`.
    enum class StaleFolderRetry { allowed, used };
    void attachAtStartFolder(QPointer<PaneModel> target, std::shared_ptr<FileService> service,
                             const ConnectionProfile &profile, StaleFolderRetry retry,
                             std::shared_ptr<QPromise<void>> done);

    ConnectionModel &connections_;
    PaneSides &sides_;
    UserDefaults &settings_;
    DiagnosticsModel &diagnostics_;
};

} // namespace corvane
