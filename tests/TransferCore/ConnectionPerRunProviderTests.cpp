// The provider that lends each running transfer a connection of its own: how loans pick the first
// connection, make, share and give back further ones, and what a failed connect, a lost connection and an
// idle one leave. The "connections" are local file services, told apart by address; the real sshd's side is
// tests/SFTPAdapter/QueueSftpTests.cpp and tests/Corvane/TransferConnectionServerTests.cpp.

#include "LocalFS/LocalFileService.h"
#include "TransferCore/ConnectionPerRunProvider.h"
#include "TransferCore/TransferError.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// The first connection: one service, handed out to every caller; service() waits while `held` is set.
class FirstConnection final : public FileServiceProvider {
public:
    std::shared_ptr<FileService> service(std::stop_token) override
    {
        // Waiting on the condition releases this mutex, which lets hold() and the tests take it
        // while a caller is parked here.
        std::unique_lock lock(mutex);
        // Counted and announced before the wait, so a test can tell that a caller has arrived
        // while it is still held. The stop token is ignored: a held call ends only through
        // hold(false).
        ++calls;
        changed.notify_all();
        changed.wait(lock, [&] { return !held; });
        // Looked at after the wait, so the refusal comes at the moment a held connect would have
        // finished.
        if (refuses)
            throw TransferError(TransferErrorCategory::authentication, std::nullopt, "refused");
        return current;
    }
    void invalidate(const std::shared_ptr<FileService> &service) noexcept override
    {
        std::lock_guard lock(mutex);
        invalidated.push_back(service.get());
    }
    void hold(bool value)
    {
        std::lock_guard lock(mutex);
        held = value;
        changed.notify_all();
    }

    std::mutex mutex;
    // Serves two conditions, a change of held and a rise of calls, so notify_all is needed to
    // reach whichever side is waiting.
    std::condition_variable changed;
    bool held = false;
    bool refuses = false;
    int calls = 0;
    // Plain addresses for comparison; they keep no service alive.
    std::vector<FileService *> invalidated;
    std::shared_ptr<FileService> current = std::make_shared<LocalFileService>();
};

class ConnectionPerRunProviderTest : public testing::Test {
protected:
    // The default linger of one hour keeps idle connections open for the length of a test. What
    // the limit counts depends on the last argument: with lentFirst, 3 means the first connection
    // and two further ones, while with lastResort, 2 means two further ones besides the first.
    std::shared_ptr<ConnectionPerRunProvider> providerOf(
        std::size_t limit, std::chrono::milliseconds linger = 1h,
        ConnectionPerRunProvider::FirstConnection use = ConnectionPerRunProvider::FirstConnection::lentFirst)
    {
        return ConnectionPerRunProvider::make(
            first,
            [this](std::stop_token) -> std::shared_ptr<FileService> {
                // Raised before a possible refusal, so failed attempts are counted as well.
                ++connects;
                {
                    std::lock_guard lock(first->mutex);
                    // The first connection is still being made while held is set, so a connect at
                    // this point has come too early.
                    if (first->held)
                        connectedBeforeFirst = true;
                }
                if (refuses)
                    throw TransferError(TransferErrorCategory::authentication, std::nullopt, "refused");
                auto made = std::make_shared<LocalFileService>();
                std::lock_guard lock(madeMutex_);
                made_.push_back(made);
                return made;
            },
            limit, linger, use);
    }

    std::shared_ptr<FirstConnection> first = std::make_shared<FirstConnection>();
    // Atomic because the connect function may run on the threads that the tests start with
    // std::async.
    std::atomic<int> connects = 0;
    std::atomic<bool> refuses = false;
    std::atomic<bool> connectedBeforeFirst = false;
    std::mutex madeMutex_;
    // Weak, so that expired() shows whether the provider and the loans have let go; a shared
    // pointer here would keep each connection open.
    std::vector<std::weak_ptr<FileService>> made_; // every further connection made
};

TEST_F(ConnectionPerRunProviderTest, EachLoanHeldAtOnceGetsItsOwnConnectionUpToTheLimitThenTheLeastShared)
{
    const auto provider = providerOf(3);
    std::vector<std::shared_ptr<FileService>> loans;
    for (int index = 0; index < 3; ++index)
        loans.push_back(provider->service({}));
    EXPECT_EQ(loans[0].get(), first->current.get()) << "the first loan gets the first connection";
    EXPECT_EQ(std::set<FileService *>({loans[0].get(), loans[1].get(), loans[2].get()}).size(), 3u);
    // Three loans need two connects, as the first connection comes from its own provider.
    EXPECT_EQ(connects, 2);

    // Beyond the limit: shared, each connection once before any twice.
    std::set<FileService *> shared;
    for (int index = 0; index < 3; ++index) {
        loans.push_back(provider->service({}));
        shared.insert(loans.back().get());
    }
    // Loans four to six land on three different connections, which leaves each with two loans.
    EXPECT_EQ(shared.size(), 3u);
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(provider->furtherCount(), 2u);
}

// The first connection is the panes' own: it is made first, since its connect may ask, but a transfer runs on
// it only when no further connection can be made.
TEST_F(ConnectionPerRunProviderTest, AsALastResortTheFirstIsMadeFirstButLentOnlyWhenNoOtherCanBeHad)
{
    const auto provider = providerOf(2, 1h, ConnectionPerRunProvider::FirstConnection::lastResort);
    // Set before the thread starts, so its call is sure to stop inside the first connection.
    first->hold(true);
    auto waiting = std::async(std::launch::async, [&] { return provider->service({}); });
    {
        std::unique_lock lock(first->mutex);
        // Seeing the call counted proves that the thread got there, without relying on a sleep.
        ASSERT_TRUE(first->changed.wait_for(lock, 10s, [&] { return first->calls == 1; }));
    }
    first->hold(false);
    auto one = waiting.get();
    auto other = provider->service({});
    EXPECT_FALSE(connectedBeforeFirst) << "no further connect before the first connection is made";
    EXPECT_NE(one.get(), first->current.get());
    EXPECT_NE(other.get(), first->current.get());
    EXPECT_NE(one.get(), other.get());
    // Both further connections carry one loan at this point, and the tie goes to the one made
    // earlier.
    EXPECT_EQ(provider->service({}).get(), one.get()) << "beyond the limit a further connection is shared";
    // Three loans took a single call: the provider keeps the first connection instead of asking
    // for it again.
    EXPECT_EQ(first->calls, 1);

    // Every further connect now fails, yet the caller gets the first connection and no error.
    refuses = true;
    const auto alone = providerOf(2, 1h, ConnectionPerRunProvider::FirstConnection::lastResort);
    EXPECT_EQ(alone->service({}).get(), first->current.get()) << "no further connection: the first is shared";
}

TEST_F(ConnectionPerRunProviderTest, AConnectionGivenBackIsLentAgainRatherThanANewOneMade)
{
    // A limit of 4 leaves room for new connections, so reuse here is a preference and not forced
    // by the limit.
    const auto provider = providerOf(4);
    auto onFirst = provider->service({});
    auto further = provider->service({});
    // Noted as an address because the loan is given back below. The provider keeps the idle
    // connection, so no new object can take that address meanwhile.
    FileService *const furtherConnection = further.get();
    onFirst.reset();
    auto next = provider->service({});
    EXPECT_EQ(next.get(), first->current.get()) << "the first connection is lent again once it is free";
    further.reset();
    EXPECT_EQ(provider->service({}).get(), furtherConnection);
    EXPECT_EQ(connects, 1);
}

TEST_F(ConnectionPerRunProviderTest, AFailedConnectSharesTheFirstUntilEveryLoanHasEnded)
{
    refuses = true;
    const auto provider = providerOf(4);
    auto onFirst = provider->service({});
    auto second = provider->service({});
    auto third = provider->service({});
    EXPECT_EQ(second.get(), first->current.get());
    EXPECT_EQ(third.get(), first->current.get());
    // The second loan made the one failed attempt; the third was given the first connection
    // without another.
    EXPECT_EQ(connects, 1) << "no connect is tried again while the loans last";

    // All three must go, since a single remaining loan would keep the provider from trying again.
    onFirst.reset();
    second.reset();
    third.reset();
    refuses = false;
    onFirst = provider->service({});
    second = provider->service({});
    EXPECT_NE(second.get(), first->current.get()) << "tried again once every loan had ended";
    // The first new loan takes the free first connection and the second one connects, which takes
    // the count from 1 to 2.
    EXPECT_EQ(connects, 2);
}

TEST_F(ConnectionPerRunProviderTest, AFirstThatCannotBeHadFailsItsCaller)
{
    first->refuses = true;
    const auto provider = providerOf(4);
    try {
        provider->service({});
        FAIL() << "a provider without its first connection gave a service";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.message(), "refused");
    }
    // The error comes from the first connection with its own message, and no further connect is
    // made in its place.
    EXPECT_EQ(connects, 0);
}

TEST_F(ConnectionPerRunProviderTest, AnInvalidatedFurtherConnectionStaysWithItsLoansButIsNeverLentAgain)
{
    const auto provider = providerOf(2);
    auto onFirst = provider->service({});
    auto broken = provider->service({});
    provider->invalidate(broken);
    // Dropped from the count at once, although the loan is still out. That frees its place under
    // the limit of 2, so the next loan can connect anew.
    EXPECT_EQ(provider->furtherCount(), 0u);
    EXPECT_TRUE(first->invalidated.empty()) << "a further connection is the provider's own";
    auto next = provider->service({});
    // The broken loan is still held here, so a different address really means a different
    // connection.
    EXPECT_NE(next.get(), broken.get());
    EXPECT_NE(next.get(), first->current.get());
    EXPECT_EQ(connects, 2);
    // Invalidating does not close the service under a transfer that is still using it.
    EXPECT_FALSE(broken->capabilities().values.empty());

    // The first connection's failure is its provider's to handle.
    provider->invalidate(onFirst);
    // The same call on a loan of the first connection is passed on, and exactly once.
    EXPECT_EQ(first->invalidated, std::vector<FileService *>{first->current.get()});
}

// A further connection whose end the test decides; it does nothing else.
class EndingConnection final : public FileService {
public:
    Capabilities capabilities() const override { return {}; }
    // The provider has to find out from this; no test code calls invalidate for such a connection.
    bool connectionEnded() const override { return ended; }
    std::vector<RemoteEntry> listDirectory(const std::string &, std::stop_token) override { throw unused(); }
    RemoteEntry stat(const std::string &, std::stop_token) override { throw unused(); }
    void makeDirectory(const std::string &, std::stop_token) override { throw unused(); }
    void remove(const std::string &, std::stop_token) override { throw unused(); }
    void rename(const std::string &, const std::string &, std::stop_token) override { throw unused(); }

    std::atomic<bool> ended = false;

private:
    static TransferError unused() { return TransferError::unsupported("a test connection does nothing"); }
};

TEST_F(ConnectionPerRunProviderTest, AFurtherConnectionWhoseConnectionEndedIsNeverLentAgain)
{
    // Owning pointers, so that a test can end a connection from outside and an old address is not
    // reused. Declared before the provider, whose connect function refers to it.
    std::vector<std::shared_ptr<EndingConnection>> made;
    const auto provider = ConnectionPerRunProvider::make(
        first,
        [&](std::stop_token) -> std::shared_ptr<FileService> {
            return made.emplace_back(std::make_shared<EndingConnection>());
        },
        2, 1h);
    // Kept for the whole test, otherwise the next loan would simply get the free first connection.
    const auto onFirst = provider->service({});
    auto stopped = provider->service({});
    ASSERT_EQ(made.size(), 1u);
    // Set before the loan is given back, so the connection is already over when it could be lent
    // again.
    made.front()->ended = true; // a transfer stopped mid-request on it
    stopped.reset();

    const auto next = provider->service({});
    EXPECT_EQ(made.size(), 2u) << "a new connection is made";
    EXPECT_EQ(next.get(), made.back().get());
    // One and not two: the ended connection no longer counts, only its replacement does.
    EXPECT_EQ(provider->furtherCount(), 1u);
    EXPECT_TRUE(first->invalidated.empty());
}

TEST_F(ConnectionPerRunProviderTest, ALoanOutlivesItsProvider)
{
    auto provider = providerOf(2);
    auto onFirst = provider->service({});
    auto loan = provider->service({});
    // Destroyed while two loans are out, so these must not depend on the provider to work or to
    // end.
    provider.reset();
    EXPECT_FALSE(loan->capabilities().values.empty());
    loan.reset(); // gives back to no one
    onFirst.reset();
    // With provider and loan both gone, nothing else may hold the connection.
    EXPECT_TRUE(made_.front().expired());
}

TEST_F(ConnectionPerRunProviderTest, AnIdleFurtherConnectionIsClosedAfterTheLingerAndALentOneIsNot)
{
    // With the first connection and two further ones, the limit of 3 is used up. made_[0] is the
    // one that goes idle and made_[1] stays lent.
    const auto provider = providerOf(3, 20ms);
    auto onFirst = provider->service({});
    auto idle = provider->service({});
    auto kept = provider->service({});
    idle.reset();
    // Closing happens some time after the 20 ms, so it is polled for. The condition also accepts
    // 0, and the exact check below then reports that the lent connection was closed too.
    test::eventually([&] { return provider->furtherCount() <= 1; }, 5s);
    EXPECT_EQ(provider->furtherCount(), 1u);
    EXPECT_TRUE(made_[0].expired()) << "the idle connection was let go of";
    EXPECT_FALSE(made_[1].expired());
    const auto next = provider->service({});
    EXPECT_EQ(connects, 3) << "the closed connection's place is taken by a new one";
    EXPECT_NE(next.get(), kept.get());
}

TEST_F(ConnectionPerRunProviderTest, NoFurtherConnectIsTriedWhileTheFirstIsBeingMade)
{
    const auto provider = providerOf(2);
    first->hold(true);
    auto making = std::async(std::launch::async, [&] { return provider->service({}); });
    {
        std::unique_lock lock(first->mutex);
        ASSERT_TRUE(first->changed.wait_for(lock, 10s, [&] { return first->calls == 1; }));
    }
    auto waiting = std::async(std::launch::async, [&] { return provider->service({}); });
    // The second caller has to wait, though the limit would allow it a connection of its own.
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    first->hold(false);
    const auto onFirst = making.get();
    const auto further = waiting.get();
    // The caller that made the first connection gets it, and the one that waited gets a further
    // one.
    EXPECT_EQ(onFirst.get(), first->current.get());
    EXPECT_NE(further.get(), onFirst.get());
    EXPECT_FALSE(connectedBeforeFirst);

    // A caller waiting for the first connection gives up on its stop.
    const auto other = providerOf(2);
    first->hold(true);
    auto making2 = std::async(std::launch::async, [&] { return other->service({}); });
    {
        std::unique_lock lock(first->mutex);
        // Two and not one, because the new provider uses the same FirstConnection, which already
        // counted a call above.
        ASSERT_TRUE(first->changed.wait_for(lock, 10s, [&] { return first->calls == 2; }));
    }
    std::stop_source stop;
    auto stopped = std::async(std::launch::async, [&] {
        try {
            other->service(stop.get_token());
            // Returned if service() gives a connection after all; any category but cancelled would
            // do to fail the check below.
            return TransferErrorCategory::protocolFailure;
        } catch (const TransferError &error) {
            return error.category();
        }
    });
    stop.request_stop();
    // The first connection is still held here, so the caller can only have been released by its
    // stop. The request may come before or during its wait, and the outcome must be the same.
    EXPECT_EQ(stopped.get(), TransferErrorCategory::cancelled);
    // Has to come before making2.get(), which would otherwise block for good.
    first->hold(false);
    making2.get();
}

} // namespace
} // namespace corvane
