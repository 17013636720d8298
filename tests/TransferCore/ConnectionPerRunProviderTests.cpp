// The provider that lends each running transfer a connection of its own: how loans pick, make, share and
// give back connections, and what a failed connect or a lost connection leaves. The "connections" are local
// file services, told apart by address; the real sshd's side is tests/SFTPAdapter/QueueSftpTests.cpp.

#include "LocalFS/LocalFileService.h"
#include "TransferCore/ConnectionPerRunProvider.h"
#include "TransferCore/TransferError.h"

#include <gtest/gtest.h>

#include <set>

namespace corvane {
namespace {

class ConnectionPerRunProviderTest : public testing::Test {
protected:
    std::shared_ptr<ConnectionPerRunProvider> providerOf(std::size_t limit)
    {
        return ConnectionPerRunProvider::make(
            [this](std::stop_token) -> std::shared_ptr<FileService> {
                ++connects;
                if (refuseFrom && connects >= *refuseFrom)
                    throw TransferError(TransferErrorCategory::authentication, std::nullopt, "refused");
                return std::make_shared<LocalFileService>();
            },
            limit);
    }

    int connects = 0;
    std::optional<int> refuseFrom; // the first connect that fails
};

TEST_F(ConnectionPerRunProviderTest, EachLoanHeldAtOnceGetsItsOwnConnectionUpToTheLimitThenTheLeastShared)
{
    const auto provider = providerOf(3);
    std::vector<std::shared_ptr<FileService>> loans;
    for (int index = 0; index < 3; ++index)
        loans.push_back(provider->service({}));
    EXPECT_EQ(std::set<FileService *>({loans[0].get(), loans[1].get(), loans[2].get()}).size(), 3u);
    EXPECT_EQ(connects, 3);

    // Beyond the limit: shared, each connection once before any twice.
    std::set<FileService *> shared;
    for (int index = 0; index < 3; ++index) {
        loans.push_back(provider->service({}));
        shared.insert(loans.back().get());
    }
    EXPECT_EQ(shared.size(), 3u);
    EXPECT_EQ(connects, 3);
    EXPECT_EQ(provider->connectionCount(), 3u);
}

TEST_F(ConnectionPerRunProviderTest, AConnectionGivenBackIsLentAgainRatherThanANewOneMade)
{
    const auto provider = providerOf(4);
    auto first = provider->service({});
    FileService *const firstConnection = first.get();
    auto second = provider->service({});
    first.reset();
    EXPECT_EQ(provider->service({}).get(), firstConnection);
    EXPECT_EQ(connects, 2);
}

TEST_F(ConnectionPerRunProviderTest, AFailedConnectSharesWhatThereIsAndStopsAddingConnections)
{
    refuseFrom = 2;
    const auto provider = providerOf(4);
    auto first = provider->service({});
    auto second = provider->service({});
    auto third = provider->service({});
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(third.get(), first.get());
    EXPECT_EQ(connects, 2);

    refuseFrom = 1;
    const auto none = providerOf(4);
    try {
        none->service({});
        FAIL() << "a provider without a connection gave a service";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.message(), "refused");
    }
}

TEST_F(ConnectionPerRunProviderTest, AnInvalidatedConnectionStaysWithItsLoansButIsNeverLentAgain)
{
    const auto provider = providerOf(1);
    auto broken = provider->service({});
    provider->invalidate(broken);
    EXPECT_EQ(provider->connectionCount(), 0u);
    auto next = provider->service({});
    EXPECT_NE(next.get(), broken.get());
    EXPECT_EQ(connects, 2);
    EXPECT_FALSE(broken->capabilities().values.empty());
}

TEST_F(ConnectionPerRunProviderTest, ALoanOutlivesItsProvider)
{
    auto provider = providerOf(2);
    auto loan = provider->service({});
    provider.reset();
    EXPECT_FALSE(loan->capabilities().values.empty());
    loan.reset(); // gives back to no one
}

} // namespace
} // namespace corvane
