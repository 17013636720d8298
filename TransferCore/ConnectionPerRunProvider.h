#pragma once

// The provider of a server side whose transfers each run on a connection of their own. A server takes the
// requests of one connection one after the other (OpenSSH runs one SFTP server per connection), so on a
// shared connection one file's flush to the server's disk holds up every other transfer's requests; on
// their own connections the flushes of the transfers running at once overlap.
//
// The first connection is the one `first` hands out (for the application, the profile's live connection,
// which the panes share and whose connect may ask the user); it is lent whenever no one holds it. A caller
// that finds it taken gets an idle further connection, else a new one from `another` while fewer than
// `limit` connections (the first counted) exist, else the connection lent to the fewest, which it then
// shares. No further connection is made while the first is still being made: that connect may be waiting on
// the user's answer, which a further connect cannot have. A further connect that fails is logged and none is
// tried again until every loan has ended; meanwhile the callers share.
//
// Made with FirstConnection::lastResort, the first connection is made before any further one (its connect may
// ask the user) but lent only when no further connection can be had: a transfer stopped mid-request ends the
// connection it runs on, and the first is the one the panes browse with.
//
// A further connection whose connection has ended (FileService::connectionEnded: a transfer stopped
// mid-request tore it down) is never lent again.
//
// A further connection left idle for `linger` is closed (let go of; a connection's tear-down runs off the
// caller's thread), so a folder of files reuses it while a finished job does not keep it open. The ones
// still idle go with the provider; a lent one stays with its loan.
//
// Threads: any; service() blocks while it connects, and while the first connection is being made by another
// caller. A thread of the provider's own, started with its first further connection, closes the idle ones;
// destroying the provider stops it at once.

#include "TransferCore/FileServiceProvider.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane {

class ConnectionPerRunProvider final : public FileServiceProvider,
                                       public std::enable_shared_from_this<ConnectionPerRunProvider> {
public:
    using Clock = std::chrono::steady_clock;

    // Makes a new signed-in connection's service, never asking anyone. Blocks; throws TransferError
    // (cancelled when `stop` ends it).
    using Connect = std::function<std::shared_ptr<FileService>(std::stop_token stop)>;

    // How long the application keeps an idle further connection: a folder of files reuses it, a finished job
    // lets it go soon.
    static constexpr std::chrono::seconds usualLinger{10};

    // Whether the first connection is lent whenever no one holds it, or only when no further one can be had.
    enum class FirstConnection { lentFirst, lastResort };

    // `limit` (at least 1): the most connections lent at once, the first counted. `linger`: how long an idle
    // further connection is kept.
    static std::shared_ptr<ConnectionPerRunProvider> make(std::shared_ptr<FileServiceProvider> first,
                                                          Connect another, std::size_t limit,
                                                          std::chrono::milliseconds linger,
                                                          FirstConnection use = FirstConnection::lentFirst);
    ~ConnectionPerRunProvider() override;

    // The service of a lent connection; the loan ends when the last copy of the returned pointer goes.
    // Throws what `first` throws when the first connection is to be lent and cannot be had.
    std::shared_ptr<FileService> service(std::stop_token stop) override;

    // A further connection is lent to no one again (the loans already made keep it until they end); any
    // other service is passed on to `first`.
    void invalidate(const std::shared_ptr<FileService> &service) noexcept override;

    // How many further connections are held now (lent or idle).
    std::size_t furtherCount() const;

private:
    struct Connection {
        std::shared_ptr<FileService> service;
        std::size_t borrowers = 0;
        Clock::time_point idleSince;
    };

    ConnectionPerRunProvider(std::shared_ptr<FileServiceProvider> first, Connect another, std::size_t limit,
                             std::chrono::milliseconds linger, FirstConnection use);

    // With the first's loan counted under the lock: fetches its service without the lock.
    std::shared_ptr<FileService> lendFirst(std::unique_lock<std::mutex> &lock, std::stop_token stop);
    // Under the lock: fetches the first's service without the lock, and notes it ready; `failed` runs under
    // the lock when that throws, before the error is passed on.
    std::shared_ptr<FileService> fetchFirst(std::unique_lock<std::mutex> &lock, std::stop_token stop,
                                            const std::function<void()> &failed);
    // Under the lock, for FirstConnection::lastResort: has the first connection made, not lent.
    void makeFirstLocked(std::unique_lock<std::mutex> &lock, std::stop_token stop);
    // Under the lock, when no further connection is to be made: lends the connection lent to the fewest, the
    // first where no further one is lent to fewer.
    std::shared_ptr<FileService> shareLocked(std::unique_lock<std::mutex> &lock, std::stop_token stop);
    // Under the lock: lends `connection`.
    std::shared_ptr<FileService> lend(const std::shared_ptr<Connection> &connection);
    void giveBackFirst();
    void giveBack(const std::shared_ptr<Connection> &connection);
    // Under the lock: after a loan ended, whether none is left.
    bool noLoansLocked() const;
    std::shared_ptr<Connection> idleLocked() const;
    // Under the lock: lends no further connection whose connection has ended (its loans keep it).
    void dropEndedLocked();
    // Under the lock: the further connection lent to the fewest, none when none is held.
    std::shared_ptr<Connection> leastBorrowedLocked() const;
    // The closing thread's loop.
    void closeIdle(std::stop_token stop);

    const std::shared_ptr<FileServiceProvider> first_;
    const Connect another_;
    const std::size_t limit_;
    const std::chrono::milliseconds linger_;
    const FirstConnection use_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::size_t firstBorrowers_ = 0;
    bool makingFirst_ = false; // FirstConnection::lastResort: the first connect, not lent, is under way
    // Whether the first connection was had since it was last reported broken.
    bool firstReady_ = false;
    const FileService *firstService_ = nullptr; // the first's last service, compared only
    std::vector<std::shared_ptr<Connection>> further_;
    std::size_t connecting_ = 0;
    // False after a further connect failed, until every loan has ended.
    bool mayConnect_ = true;
    // Last, so that it stops before the fields it reads go.
    std::jthread closer_;
};

} // namespace corvane
