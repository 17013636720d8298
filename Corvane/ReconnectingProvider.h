#pragma once

// The file-service provider of one saved server for the transfer queue and the synchronisation: hands out
// the profile's live service from the connection model, which connects again when there is none, and has the
// model drop a service that stopped working.
//
// Threads: service() and invalidate() are called on the queue's worker threads. They hop to the GUI thread
// (where the model lives) and wait there only for the model's answer; a stop ends the caller's wait
// (TransferError cancelled) and never the connect, whose service still lands in the model.

#include "TransferCore/FileServiceProvider.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QPointer>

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

private:
    const ConnectionProfile profile_;
    QPointer<ConnectionModel> model_;
};

} // namespace corvane
