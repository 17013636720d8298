/*
 * Writes one request line to the instance's socket and blocks until a full reply line is in,
 * keeping apart an instance that cannot be reached, one that hangs up early and one that replies.
 */
#include "Corvane/Automation/AutomationClient.h"

#include <QCoreApplication>
#include <QLocalSocket>

namespace corvane {

AutomationAnswer askInstance(const QString &socketPath, const AutomationRequest &request,
                             std::chrono::milliseconds connecting)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(static_cast<int>(connecting.count())))
        return {};
    socket.write(request.encoded());
    socket.flush();
    QByteArray line;
    while (!line.endsWith('\n')) {
        // Bytes already buffered are taken first; waiting is only for new ones, and ends early
        // when the connection is lost.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(-1))
            break;
        line += socket.readAll();
    }
    if (!line.endsWith('\n'))
        return {true, QCoreApplication::translate("AutomationClient",
                                                  "Corvane closed the connection before it answered.")};
    return {true, decodeReply(line.trimmed())};
}

} // namespace corvane
