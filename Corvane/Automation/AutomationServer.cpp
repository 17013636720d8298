/*
 * Owns the listening end of the automation socket and answers one request per connection. listen()
 * prepares the folder, takes a lock and probes for a live instance before it claims the path.
 * After that, signals drive the work: accept() admits only peers of the same user, readRequest()
 * waits for a whole line and passes the decoded request to AutomationActions, and the reply is
 * written when that future finishes.
 */
#include "Corvane/Automation/AutomationServer.h"

#include "Corvane/Automation/AutomationActions.h"
#include "Corvane/Automation/AutomationRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

// A request is a server id and a list of paths; anything this long is no request of ours.
constexpr qint64 longestRequest = 4 * 1024 * 1024;
constexpr int answerWaitMilliseconds = 1000;

QString translated(const char *text)
{
    return QCoreApplication::translate("AutomationServer", text);
}

} // namespace

// Asks the kernel which user is at the other end, so nothing the peer sends plays a part. If the
// question fails, the peer counts as someone else.
bool peerIsThisUser(const QLocalSocket &socket)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return false;
    return credentials.uid == ::geteuid();
}

QString preparePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is no failure yet; the check below decides whether it can be used. Only
    // the last folder is made, so its parent must exist.
    if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return translated("Could not make the folder %1: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status {};
    // lstat() looks at the entry itself, so a symbolic link is refused even when it leads to a
    // folder of this user's.
    if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return translated("%1 is not a folder of this user's.").arg(path);
    // An existing folder may be open wider: 0755 is narrowed to 0700. The mask 07777 also covers
    // the set-id and sticky bits.
    if ((status.st_mode & 07777) != S_IRWXU && ::chmod(native.constData(), S_IRWXU) != 0)
        return translated("Could not make the folder %1 private: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

AutomationServer::AutomationServer(AutomationActions &actions, QObject *parent)
    : QObject(parent), actions_(actions), server_(new QLocalServer(this))
{
    // Has to be set before listen(), which creates the socket with these permissions.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &AutomationServer::accept);
}

AutomationServer::~AutomationServer() = default;

QString AutomationServer::defaultSocketPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("corvane/automation"));
}

AutomationServer::Listening AutomationServer::listen(const QString &path, QString *error)
{
    const auto fail = [error](QString text) {
        if (error)
            *error = std::move(text);
        return Listening::failed;
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (QString problem = preparePrivateFolder(folder); !problem.isEmpty())
        return fail(problem);
    // Two instances started at once take turns here, so that neither removes the other's fresh socket.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(5000))
        return fail(translated("Another Corvane is starting."));
    // A socket file can outlive a crashed instance, so only a connection proves that one is alive.
    // The probe must come before removeServer(), which would take the path away from a running
    // instance. The lock is held until this function returns.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(answerWaitMilliseconds))
        return Listening::otherInstance;
    QLocalServer::removeServer(path);
    if (!server_->listen(path))
        return fail(server_->errorString());
    return Listening::started;
}

void AutomationServer::accept()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // Bytes that arrived before the connection to readyRead was made may bring no further
        // signal.
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void AutomationServer::readRequest(QLocalSocket *socket)
{
    // A partial line stays in the buffer until more bytes arrive. Without a line feed, a peer may
    // fill it up to 4 MiB; beyond that the connection is cut.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > longestRequest)
            socket->abort();
        return;
    }
    // One request a connection: later bytes are not read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    const QByteArray line = socket->readLine(longestRequest).trimmed();
    const std::optional<AutomationRequest> request = AutomationRequest::decode(line);
    // The command may hang up while the action still runs, which deletes the socket. The reply is
    // then dropped, but the action goes on.
    QPointer<QLocalSocket> guarded(socket);
    const auto reply = [guarded](const std::optional<QString> &error) {
        if (!guarded)
            return;
        guarded->write(encodedReply(error));
        // Closes only after the pending reply has been written out.
        guarded->disconnectFromServer();
    };
    if (!request) {
        reply(translated("Corvane did not understand the request."));
        return;
    }
    // With `this` as the context, the reply runs on this object's thread and is skipped once the
    // server is destroyed.
    actions_.perform(*request).then(this, reply);
}

} // namespace corvane
