#pragma once

// The file-service provider of one saved server for the transfer queue and the synchronisation: hands out
// the profile's live service, which the connection model connects again when there is none, and has the
// model drop a service that stopped working.
//
// Threads: service() and invalidate() are called on the queue's worker threads and never wait for the GUI
// thread. service() reads the live service from the model's TransferConnections; when there is none it asks
// the model (on the GUI thread, where it lives) to connect with the saved profile's current settings and
// throws ServiceNotReady at once, whose wait ends as an event when that connect does: the caller asks again
// then. A connect waiting for the user's answer to its question is waited for in the same way, so no worker
// waits for a person either.
//
// forTransfers() gives a transfer queue's side of a server: each running transfer on a connection of its
// own (TransferConnections::another, made on the worker, which asks nothing), once the live one is made
// (which asks what there is to ask). The live one, which the panes browse with, carries a transfer only when
// no other connection can be had: a transfer paused or cancelled mid-request ends the connection it runs on.

#include "TransferCore/ConnectionPerRunProvider.h"
#include "TransferCore/FileServiceProvider.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QPointer>

#include <chrono>
#include <cstddef>
#include <memory>

namespace corvane {

class ConnectionModel;
class TransferConnections;

class ReconnectingProvider final : public FileServiceProvider {
public:
    // `profile` as it was when the provider was made: used when the saved profile can no longer be looked up,
    // and to drop a service. Made on the GUI thread.
    ReconnectingProvider(ConnectionProfile profile, ConnectionModel &model);

    // The profile's live service when there is one. Else has the model connect with the saved profile's
    // current settings and throws ServiceNotReady (ready when the connect ends, with its failure); cancelled
    // once the model is gone. Never waits.
    std::shared_ptr<FileService> service(std::stop_token stop) override;

    void invalidate(const std::shared_ptr<FileService> &service) noexcept override;

    // One more connection to the saved server (TransferConnections::another), which the caller owns. Blocks
    // on the network only; throws its TransferError (cancelled when `stop` ends it).
    std::shared_ptr<FileService> anotherService(std::stop_token stop);

    // The provider of a transfer queue's side of `profile`'s server: up to `limit` transfers running at
    // once (pass the scheduler's per-server limit) each on a connection of their own beside the live one; a
    // profile that does not allow another connection gets the live one only. Made on the GUI thread.
    static std::shared_ptr<FileServiceProvider>
    forTransfers(const ConnectionProfile &profile, ConnectionModel &model, std::size_t limit,
                 std::chrono::milliseconds linger = ConnectionPerRunProvider::usualLinger);

private:
    // Has the model connect, on its thread; the returned wait ends when that connect does.
    ServiceNotReady connectOnModel() const;

    const ConnectionProfile profile_;
    QPointer<ConnectionModel> model_;
    const std::shared_ptr<TransferConnections> connections_;
};

} // namespace corvane
