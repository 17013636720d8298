/*
 * Lends connections to callers as shared pointers whose deleters report the end of the loan.
 * service() picks a connection under mutex_, but connects with the mutex released, so the counters
 * are raised beforehand to show other callers what is under way. Changes that a waiter may depend
 * on are announced through changed_, which both blocked callers and the closing thread wait on.
 * Loans refer back to the provider weakly, so they neither keep it alive nor need it to end.
 */
#include "TransferCore/ConnectionPerRunProvider.h"

#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/ThreadName.h"
#include "TransferCore/TransferError.h"

#include <algorithm>
#include <optional>

namespace corvane {

// The constructor is private, so std::make_shared could not reach it. The object must be owned by
// a shared_ptr, as the loans take weak_from_this().
std::shared_ptr<ConnectionPerRunProvider>
ConnectionPerRunProvider::make(std::shared_ptr<FileServiceProvider> first, Connect another, std::size_t limit,
                               std::chrono::milliseconds linger, FirstConnection use)
{
    return std::shared_ptr<ConnectionPerRunProvider>(
        new ConnectionPerRunProvider(std::move(first), std::move(another), limit, linger, use));
}

ConnectionPerRunProvider::ConnectionPerRunProvider(std::shared_ptr<FileServiceProvider> first,
                                                   Connect another, std::size_t limit,
                                                   std::chrono::milliseconds linger, FirstConnection use)
    : first_(std::move(first)), another_(std::move(another)), limit_(std::max<std::size_t>(limit, 1)),
      linger_(linger), use_(use)
{}

ConnectionPerRunProvider::~ConnectionPerRunProvider() = default;

std::shared_ptr<FileService> ConnectionPerRunProvider::service(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    // Under lastResort the first connection does not count towards the limit: a limit of 3 allows
    // two further connections with lentFirst and three with lastResort.
    const std::size_t firstCounted = use_ == FirstConnection::lentFirst ? 1 : 0;
    for (;;) {
        dropEndedLocked();
        if (use_ == FirstConnection::lentFirst && firstBorrowers_ == 0) {
            // Counted before lendFirst releases the lock, so that a second caller arriving during
            // the connect finds the first connection taken.
            ++firstBorrowers_;
            return lendFirst(lock, stop);
        }
        if (const auto idle = idleLocked())
            return lend(idle);
        if (firstReady_) {
            // Connections still being made count too. With lentFirst, a limit of 3, one further
            // connection and one under way, 1 + 1 + 1 is not below 3, so the caller shares.
            if (mayConnect_ && firstCounted + further_.size() + connecting_ < limit_)
                break;
            return shareLocked(lock, stop);
        }
        if (use_ == FirstConnection::lastResort && !makingFirst_ && firstBorrowers_ == 0) {
            // On success the next pass finds firstReady_ set and goes on to a further connection;
            // a failure is thrown to this caller.
            makeFirstLocked(lock, stop);
            continue;
        }
        // The first connection is being made, perhaps with a question to the user that a further connect
        // could not have answered: wait for it.
        changed_.wait(lock, stop,
                      [&] { return firstReady_ || (firstBorrowers_ == 0 && !makingFirst_) || idleLocked(); });
        if (stop.stop_requested())
            throw TransferError::cancelled();
    }

    ++connecting_;
    lock.unlock();
    std::shared_ptr<FileService> made;
    try {
        made = another_(stop);
    } catch (const TransferError &error) {
        // A cancelled connect says nothing about the server, so mayConnect_ stays as it is and the
        // caller gets the error instead of a shared connection.
        if (error.category() == TransferErrorCategory::cancelled) {
            lock.lock();
            --connecting_;
            changed_.notify_all();
            throw;
        }
        logCurrentFailure("ConnectionPerRunProvider",
                          "another connection could not be made, so one is shared");
    } catch (...) {
        logCurrentFailure("ConnectionPerRunProvider",
                          "another connection could not be made, so one is shared");
    }
    lock.lock();
    --connecting_;
    changed_.notify_all();
    if (made) {
        // The new connection starts with no borrowers, but it is lent before the lock is released,
        // so the closing thread cannot see it as idle in between.
        further_.push_back(std::make_shared<Connection>(Connection{std::move(made), 0, Clock::now()}));
        if (!closer_.joinable())
            closer_ = std::jthread([this](std::stop_token closing) { closeIdle(closing); });
        return lend(further_.back());
    }
    // The server may refuse more connections, or want what only the first connect could answer.
    mayConnect_ = false;
    return shareLocked(lock, stop);
}

std::shared_ptr<FileService> ConnectionPerRunProvider::shareLocked(std::unique_lock<std::mutex> &lock,
                                                                   std::stop_token stop)
{
    const auto least = leastBorrowedLocked();
    // Under lentFirst a tie goes to the first connection: with one borrower each it is lent again,
    // with two against one the further connection is. Under lastResort any further connection is
    // preferred, whatever its count.
    if (least && (use_ == FirstConnection::lastResort || least->borrowers < firstBorrowers_))
        return lend(least);
    ++firstBorrowers_;
    return lendFirst(lock, stop);
}

void ConnectionPerRunProvider::makeFirstLocked(std::unique_lock<std::mutex> &lock, std::stop_token stop)
{
    makingFirst_ = true;
    // Used for both outcomes: fetchFirst runs it on failure, the line below it on success. Without
    // it on failure, waiting callers would go on believing that a connect is under way.
    const auto made = [this] { makingFirst_ = false; };
    fetchFirst(lock, stop, made);
    made();
}

std::shared_ptr<FileService> ConnectionPerRunProvider::fetchFirst(std::unique_lock<std::mutex> &lock,
                                                                  std::stop_token stop,
                                                                  const std::function<void()> &failed)
{
    lock.unlock();
    std::shared_ptr<FileService> service;
    try {
        service = first_->service(stop);
    } catch (...) {
        // The lock is taken again before the error leaves, since `failed` changes guarded counters
        // and callers expect to hold the lock on either exit.
        lock.lock();
        failed();
        changed_.notify_all();
        throw;
    }
    lock.lock();
    firstReady_ = true;
    firstService_ = service.get();
    changed_.notify_all();
    return service;
}

std::shared_ptr<FileService> ConnectionPerRunProvider::lendFirst(std::unique_lock<std::mutex> &lock,
                                                                 std::stop_token stop)
{
    std::shared_ptr<FileService> service = fetchFirst(lock, stop, [this] { --firstBorrowers_; });
    FileService *raw = service.get();
    // The loan holds the service, so that it outlives an invalidate or the provider while it is used.
    return std::shared_ptr<FileService>(
        raw, [owner = weak_from_this(), service = std::move(service)](FileService *) {
            if (const auto provider = owner.lock())
                provider->giveBackFirst();
        });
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

void ConnectionPerRunProvider::giveBackFirst()
{
    std::lock_guard lock(mutex_);
    --firstBorrowers_;
    if (noLoansLocked())
        mayConnect_ = true;
    changed_.notify_all();
}

void ConnectionPerRunProvider::giveBack(const std::shared_ptr<Connection> &connection)
{
    std::lock_guard lock(mutex_);
    // The linger time runs from the return of the last borrower, so a shared connection with one
    // loan left is not yet idle.
    if (--connection->borrowers == 0)
        connection->idleSince = Clock::now();
    if (noLoansLocked())
        mayConnect_ = true;
    changed_.notify_all();
}

bool ConnectionPerRunProvider::noLoansLocked() const
{
    return firstBorrowers_ == 0 && connecting_ == 0 &&
           std::ranges::all_of(further_, [](const auto &connection) { return connection->borrowers == 0; });
}

void ConnectionPerRunProvider::invalidate(const std::shared_ptr<FileService> &service) noexcept
{
    {
        std::lock_guard lock(mutex_);
        // A loan has the same address as the service it wraps, so comparing raw pointers finds its
        // connection.
        const auto dropped = std::erase_if(
            further_, [&](const auto &connection) { return connection->service.get() == service.get(); });
        if (dropped == 0 && service.get() == firstService_)
            firstReady_ = false;
        changed_.notify_all();
        if (dropped > 0)
            return;
    }
    // Called after the lock is released, so the other provider's work does not hold up callers
    // here.
    first_->invalidate(service);
}

void ConnectionPerRunProvider::dropEndedLocked()
{
    std::erase_if(further_, [](const auto &connection) { return connection->service->connectionEnded(); });
}

std::size_t ConnectionPerRunProvider::furtherCount() const
{
    std::lock_guard lock(mutex_);
    return further_.size();
}

std::shared_ptr<ConnectionPerRunProvider::Connection> ConnectionPerRunProvider::idleLocked() const
{
    // Takes the earliest made idle connection, so under light use the later ones stay idle long
    // enough to be closed.
    const auto idle =
        std::ranges::find_if(further_, [](const auto &connection) { return connection->borrowers == 0; });
    return idle == further_.end() ? nullptr : *idle;
}

std::shared_ptr<ConnectionPerRunProvider::Connection> ConnectionPerRunProvider::leastBorrowedLocked() const
{
    const auto least = std::ranges::min_element(
        further_, [](const auto &a, const auto &b) { return a->borrowers < b->borrowers; });
    return least == further_.end() ? nullptr : *least;
}

void ConnectionPerRunProvider::closeIdle(std::stop_token stop)
{
    setCurrentThreadName("connection-linger");
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        const Clock::time_point now = Clock::now();
        std::vector<std::shared_ptr<Connection>> expired;
        std::optional<Clock::time_point> next;
        std::erase_if(further_, [&](const std::shared_ptr<Connection> &connection) {
            if (connection->borrowers > 0)
                return false;
            const Clock::time_point due = connection->idleSince + linger_;
            if (due <= now) {
                expired.push_back(connection);
                return true;
            }
            next = std::min(next.value_or(due), due);
            return false;
        });
        if (!expired.empty()) {
            // Let go of without the lock: the last reference starts the connection's tear-down.
            lock.unlock();
            expired.clear();
            lock.lock();
            // The list may have changed while the lock was released, so the due times are worked
            // out afresh.
            continue;
        }
        if (next)
            changed_.wait_until(lock, stop, *next, [] { return false; });
        else
            changed_.wait(lock, stop, [&] { return idleLocked() != nullptr; });
    }
}

} // namespace corvane
