#include "TransferCore/ConnectionPerRunProvider.h"

#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/TransferError.h"

#include <algorithm>
#include <chrono>

namespace corvane {
namespace {

// How often a caller waiting for the first connection looks at its stop.
constexpr std::chrono::milliseconds stopPoll(100);

} // namespace

std::shared_ptr<ConnectionPerRunProvider> ConnectionPerRunProvider::make(Connect connect, std::size_t limit)
{
    return std::shared_ptr<ConnectionPerRunProvider>(new ConnectionPerRunProvider(std::move(connect), limit));
}

ConnectionPerRunProvider::ConnectionPerRunProvider(Connect connect, std::size_t limit)
    : connect_(std::move(connect)), limit_(std::max<std::size_t>(limit, 1))
{}

std::shared_ptr<FileService> ConnectionPerRunProvider::service(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        for (const auto &connection : connections_)
            if (connection->borrowers == 0)
                return lend(connection);
        if (connections_.size() + connecting_ < limit_)
            break;
        if (const auto shared = leastBorrowed())
            return lend(shared);
        // Every connection allowed is still being made.
        if (stop.stop_requested())
            throw TransferError::cancelled();
        changed_.wait_for(lock, stopPoll);
    }
    ++connecting_;
    lock.unlock();
    std::shared_ptr<FileService> made;
    std::exception_ptr failure;
    try {
        made = connect_(stop);
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    --connecting_;
    changed_.notify_all();
    if (made) {
        connections_.push_back(std::make_shared<Connection>(Connection{std::move(made)}));
        return lend(connections_.back());
    }
    const auto shared = leastBorrowed();
    if (!shared || stop.stop_requested())
        std::rethrow_exception(failure);
    // The server may refuse more connections, or ask what the first connect answered: share from now on.
    limit_ = std::max<std::size_t>(connections_.size() + connecting_, 1);
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        logCurrentFailure("ConnectionPerRunProvider",
                          "another connection could not be made, so one is shared");
    }
    return lend(shared);
}

void ConnectionPerRunProvider::invalidate(const std::shared_ptr<FileService> &service) noexcept
{
    std::lock_guard lock(mutex_);
    std::erase_if(connections_,
                  [&](const auto &connection) { return connection->service.get() == service.get(); });
    changed_.notify_all();
}

std::size_t ConnectionPerRunProvider::connectionCount() const
{
    std::lock_guard lock(mutex_);
    return connections_.size();
}

std::shared_ptr<FileService> ConnectionPerRunProvider::lend(const std::shared_ptr<Connection> &connection)
{
    ++connection->borrowers;
    // The loan holds the connection, so that it outlives an invalidate or the provider while it is used.
    return std::shared_ptr<FileService>(connection->service.get(),
                                        [owner = weak_from_this(), connection](FileService *) {
                                            if (const auto provider = owner.lock())
                                                provider->giveBack(connection);
                                        });
}

void ConnectionPerRunProvider::giveBack(const std::shared_ptr<Connection> &connection)
{
    std::lock_guard lock(mutex_);
    --connection->borrowers;
    changed_.notify_all();
}

std::shared_ptr<ConnectionPerRunProvider::Connection> ConnectionPerRunProvider::leastBorrowed() const
{
    const auto least =
        std::min_element(connections_.begin(), connections_.end(),
                         [](const auto &a, const auto &b) { return a->borrowers < b->borrowers; });
    return least == connections_.end() ? nullptr : *least;
}

} // namespace corvane
