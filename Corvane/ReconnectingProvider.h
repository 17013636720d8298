#pragma once

// The file-service provider of one saved server for the transfer queue and the synchronisation: hands out
// the profile's live service from the connection model, which connects again when there is none, and has the
// model drop a service that stopped working.
//
// Threads: service() and invalidate() are called on the queue's worker threads. They hop to the GUI thread
// (where the model lives) and wait there only for the model's answer; a stop ends the caller's wait
// (TransferError cancelled) and never the connect, whose service still lands in the model.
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

namespace corvane {

class ConnectionModel;

class ReconnectingProvider final : public FileServiceProvider {
public:
    // `profile` as it was when the provider was made: used when the saved profile can no longer be looked up,
    // and to drop a service.
    ReconnectingProvider(ConnectionProfile profile, ConnectionModel &model);

    // The profile's live service; connects with the saved profile's current settings when there is none.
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

    // Runs `ask` on the GUI thread with the model and the saved profile as it is now, and waits for the
    // service it ends with.
    std::shared_ptr<FileService> awaitModel(std::stop_token stop, Ask ask);

    const ConnectionProfile profile_;
    QPointer<ConnectionModel> model_;
};

} // namespace corvane
