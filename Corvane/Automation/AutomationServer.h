#pragma once

// The one running instance's door for the `corvane` command: a local socket at
// $XDG_RUNTIME_DIR/corvane/automation. The folder is the user's alone (0700), the socket is made with
// QLocalServer::UserAccessOption, and a peer whose user id (SO_PEERCRED) is not ours is dropped unanswered.
// Each connection carries one request line and gets one reply line (AutomationRequest.h).
//
// GUI thread only.

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace corvane {

class AutomationActions;

class AutomationServer : public QObject {
    Q_OBJECT
public:
    enum class Listening {
        started,       // this process is now the instance
        otherInstance, // another instance answers on the socket
        failed,        // the folder or the socket could not be made; see `error`
    };

    explicit AutomationServer(AutomationActions &actions, QObject *parent = nullptr);
    ~AutomationServer() override;

    // $XDG_RUNTIME_DIR/corvane/automation.
    static QString defaultSocketPath();

    // Makes the socket's folder (0700, refused when it is not a folder of this user's), then listens at
    // `path`, unless another instance answers there; a socket nobody answers on is a stale one, removed
    // first. Blocks briefly on the socket's folder.
    Listening listen(const QString &path, QString *error = nullptr);

private:
    void accept();
    void readRequest(QLocalSocket *socket);

    AutomationActions &actions_;
    QLocalServer *server_;
};

// Whether the process at the other end of `socket` runs as the same user as this one.
bool peerIsThisUser(const QLocalSocket &socket);

// Makes the folder at `path` the user's private one: created 0700 when missing; an existing one must be a
// real folder owned by this user, and is set to 0700. Gives the failure, or an empty text.
QString preparePrivateFolder(const QString &path);

} // namespace corvane
