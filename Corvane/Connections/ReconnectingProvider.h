#pragma once

// The file-service provider of one saved server for the transfer queue and the synchronisation: hands out
// the profile's live service from the connection model, which connects again when there is none, and has the
// model drop a service that stopped working.
//
// Threads: service() and invalidate() are called on the queue's worker threads. They hop to the GUI thread
// (where the model lives) and wait there only for the model's answer; a stop ends the caller's wait
// (TransferError cancelled) and never the connect, whose service still lands in the model. A connect the
// model has under way (which may be waiting for the user's answer to its question) is never waited for:
// service() throws ServiceNotReady, whose wait ends when that connect does, so no worker waits for a person.
//
// forTransfers() gives a transfer queue's side of a server: each running transfer on a connection of its
// own from the model's anotherConnection, once the live one is made (which asks what there is to ask). The
// live one, which the panes browse with, carries a transfer only when no other connection can be had: a
// transfer paused or cancelled mid-request ends the connection it runs on.

#include "TransferCore/ConnectionPerRunProvider.h"
#include "TransferCore/FileServiceProvider.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QFuture>
#include <QPointer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <variant>

namespace corvane {

class ConnectionModel;

class ReconnectingProvider final : public FileServiceProvider {
public:
    // `profile` as it was when the provider was made: used when the saved profile can no longer be looked up,
    // and to drop a service.
    ReconnectingProvider(ConnectionProfile profile, ConnectionModel &model);

    // The profile's live service when the model has it. Else the model connects with the saved profile's
    // current settings, and this throws ServiceNotReady (ready when the connect ends, with its failure).
    // Throws the model's TransferError, or cancelled when `stop` ends the wait. Never on the GUI thread.
    std::shared_ptr<FileService> service(std::stop_token stop) override;

    void invalidate(const std::shared_ptr<FileService> &service) noexcept override;

    // One more connection to the saved profile's server (ConnectionModel::anotherConnection), which the
    // caller owns. Throws the model's TransferError, or cancelled when `stop` ends the wait (the connect goes
    // on and its connection is let go of). Never on the GUI thread.
    std::shared_ptr<FileService> anotherService(std::stop_token stop);

    // The provider of a transfer queue's side of `profile`'s server: up to `limit` transfers running at
    // once (pass the scheduler's per-server limit) each on a connection of their own beside the live one; a
    // profile that does not allow another connection gets the live one only.
    static std::shared_ptr<FileServiceProvider>
    forTransfers(const ConnectionProfile &profile, ConnectionModel &model, std::size_t limit,
                 std::chrono::milliseconds linger = ConnectionPerRunProvider::usualLinger);

private:
    using Ask =
        std::function<QFuture<std::shared_ptr<FileService>>(ConnectionModel &, const ConnectionProfile &)>;

    // Whether the caller waits for a connect the model has under way, or is handed it back unfinished.
    enum class Unfinished { awaited, handedBack };

    // Runs `ask` on the GUI thread with the model and the saved profile as it is now, and waits for the
    // service it ends with, or (Unfinished::handedBack) for the model's future when it has not ended there.
    std::variant<std::shared_ptr<FileService>, QFuture<std::shared_ptr<FileService>>>
    askModel(std::stop_token stop, Ask ask, Unfinished unfinished);
    // The wait for `pending`, the model's connect under way.
    ServiceNotReady notReady(QFuture<std::shared_ptr<FileService>> pending) const;

    const ConnectionProfile profile_;
    QPointer<ConnectionModel> model_;
};

} // namespace corvane
