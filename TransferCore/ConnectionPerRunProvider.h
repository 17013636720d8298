#pragma once

// The provider of a server side whose transfers each run on a connection of their own. A server takes the
// requests of one connection one after the other (OpenSSH runs one SFTP server per connection), so on a
// shared connection one file's flush to the server's disk holds up every other transfer's requests; on
// their own connections the flushes of the transfers running at once overlap.
//
// service() lends a connection to its caller for as long as the caller holds the service it got: an idle
// one, else a new one (made through `connect`, with its own sign-in and host-key check) while fewer than
// `limit` exist, else the one lent to the fewest callers, which it then shares. A connect that fails while
// other connections exist is logged and the provider stops adding connections; the caller shares one. Idle
// connections are kept for the next transfers and closed when the provider and every lent service have gone.
//
// Threads: any; service() blocks while it connects, and while the first connection is being made by
// another caller.

#include "TransferCore/FileServiceProvider.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace corvane {

class ConnectionPerRunProvider final : public FileServiceProvider,
                                       public std::enable_shared_from_this<ConnectionPerRunProvider> {
public:
    // Makes a new signed-in connection's service. Blocks; throws TransferError (cancelled when `stop` ends
    // it).
    using Connect = std::function<std::shared_ptr<FileService>(std::stop_token stop)>;

    // `limit` (at least 1): the most connections held at once.
    static std::shared_ptr<ConnectionPerRunProvider> make(Connect connect, std::size_t limit);

    // The service of a lent connection; the loan ends when the last copy of the returned pointer goes.
    // Throws what `connect` throws when there is no connection to share.
    std::shared_ptr<FileService> service(std::stop_token stop) override;

    // Lends `service`'s connection to no one again; the loans already made keep it until they end.
    void invalidate(const std::shared_ptr<FileService> &service) noexcept override;

    // How many connections are held now (lent or idle).
    std::size_t connectionCount() const;

private:
    struct Connection {
        std::shared_ptr<FileService> service;
        std::size_t borrowers = 0;
    };

    ConnectionPerRunProvider(Connect connect, std::size_t limit);

    // Under the lock: lends `connection`.
    std::shared_ptr<FileService> lend(const std::shared_ptr<Connection> &connection);
    void giveBack(const std::shared_ptr<Connection> &connection);
    // Under the lock: the held connection lent to the fewest, none when none is held.
    std::shared_ptr<Connection> leastBorrowed() const;

    const Connect connect_;
    std::size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::size_t connecting_ = 0;
};

} // namespace corvane
