/*
 * Builds a function that asks the connection model for a shell of the given size and turns the
 * result into an Opened, reading the model's message only when no shell came.
 */
#include "Corvane/Terminal/TerminalShellOpener.h"

#include <QPointer>

namespace corvane {

TerminalModel::ShellOpener connectionShellOpener(ConnectionModel &connections, ConnectionProfile profile)
{
    return [connections = QPointer<ConnectionModel>(&connections), profile = std::move(profile)](int columns,
                                                                                                 int rows) {
        if (!connections)
            return QtFuture::makeReadyFuture(TerminalModel::Opened{});
        // The model is the continuation's context object, so the continuation runs in that
        // object's thread.
        return connections->openShell(profile, columns, rows)
            .then(connections.data(), [connections](std::shared_ptr<InteractiveShell> shell) {
                TerminalModel::Opened opened{std::move(shell), std::nullopt};
                if (!opened.shell && connections)
                    opened.message = connections->message();
                return opened;
            });
    };
}

} // namespace corvane
