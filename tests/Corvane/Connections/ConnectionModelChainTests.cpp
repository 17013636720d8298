// Jump-host chains through the connection model: the second sshd reached through the first, and the chains
// refused before anything is dialled.

#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"

#include <functional>
#include <map>

namespace corvane {
namespace {

using test::acceptAndType;
using test::awaited;

// Adds a store of saved profiles to the connection fixture. A profile names its jump host by id
// alone, so the model finds the next hop through the lookup set here.
class ConnectionModelChainTest : public test::ConnectionModelTest {
protected:
    // Saves `profile` where the model looks jump hosts up.
    const ConnectionProfile &save(ConnectionProfile profile)
    {
        // Copied first: the order in which arguments are evaluated is unspecified, so reading the
        // id in the same call that moves the profile could read a moved-from object.
        const Uuid id = profile.id();
        // A profile with the same id is replaced. The returned reference stays valid while more
        // profiles are saved, since map nodes do not move.
        return saved_.insert_or_assign(id, std::move(profile)).first->second;
    }

    void SetUp() override
    {
        // Reads the map at the time of the call, so profiles saved later in a test are found. An
        // unknown id gives nullopt, which is how a deleted jump host looks to the model.
        model_.setProfileLookup([this](const Uuid &id) -> std::optional<ConnectionProfile> {
            const auto found = saved_.find(id);
            return found == saved_.end() ? std::nullopt : std::optional(found->second);
        });
    }

    std::map<Uuid, ConnectionProfile> saved_;
};

TEST_F(ConnectionModelChainTest, SecondServerThroughTheFirst)
{
    CORVANE_REQUIRE_SSH_ACCOUNT(account);
    CORVANE_REQUIRE_SERVER_VAR(targetHost, "CORVANE_TEST_JUMP_TARGET_HOST");
    CORVANE_REQUIRE_SERVER_VAR(targetPort, "CORVANE_TEST_JUMP_TARGET_PORT");
    CORVANE_REQUIRE_SERVER_VAR(log, "CORVANE_TEST_SSH_LOG");
    const auto &jump = save(test::serverProfile("Gateway", account.endpoint, account.user));
    const ConnectionProfile target =
        test::serverProfile("Inner", Endpoint{targetHost, std::stoll(targetPort), TransferProtocol::sftp},
                            account.user, std::nullopt, jump.id());
    // One rule serves both hops, because the same account signs in on each.
    bot_.rule = acceptAndType(account.password);
    // The log already holds lines from earlier connects, so the count is taken before this one and
    // compared afterwards.
    const int forwarded = test::linesHolding(log, "server_request_direct_tcpip");

    const auto service = awaited(model_.service(target));

    ASSERT_NE(service, nullptr) << (model_.message() ? model_.message()->toStdString() : "no message");
    // Each hop asks for its own host key and password, and the gateway is finished with before the
    // inner server asks anything.
    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "password", "hostKey", "password"}));
    EXPECT_EQ(bot_.labels.front(), "Gateway — 127.0.0.1") << "the jump host is asked about first";
    EXPECT_EQ(bot_.labels.back(), "Inner — " + targetHost);
    EXPECT_FALSE(service->listDirectory("/", {}).empty());
    EXPECT_GT(test::linesHolding(log, "server_request_direct_tcpip"), forwarded)
        << "not through the first sshd";
}

TEST_F(ConnectionModelChainTest, RefusedInnerHopIsTheTargetsFailure)
{
    CORVANE_REQUIRE_SSH_ACCOUNT(account);
    const auto &jump = save(test::serverProfile("Gateway", account.endpoint, account.user));
    // The first sshd forwards to the second one only: this hop is refused.
    const ConnectionProfile target = test::serverProfile(
        "Elsewhere", Endpoint{"127.0.0.1", 9, TransferProtocol::sftp}, account.user, std::nullopt, jump.id());
    bot_.rule = acceptAndType(account.password);

    EXPECT_EQ(awaited(model_.service(target)), nullptr);

    // The failure is filed under the profile the caller asked for, and its message names the
    // gateway on the way. The gateway itself worked, so it gets no failure.
    ASSERT_TRUE(model_.failures().contains(target.id()));
    const auto &failure = model_.failures().at(target.id());
    EXPECT_TRUE(failure.message.startsWith("Elsewhere through Gateway: ")) << failure.message.toStdString();
    EXPECT_EQ(model_.message(), failure.message);
    EXPECT_FALSE(model_.failures().contains(jump.id()));
}

// A chain that must be refused before anything is dialled: the profiles to save, the one to connect, and the
// message.
struct RefusedChain {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    // Makes the profiles (saving the ones that stay saved); returns the one to connect.
    std::function<ConnectionProfile(std::function<const ConnectionProfile &(ConnectionProfile)> save)> build;
    // Compared whole. It begins with the profile where the chain breaks, which need not be the one
    // being connected.
    const char *message;
};

// A profile on a port nothing listens on: dialling it would leave a network failure behind.
ConnectionProfile unreachable(const std::string &name, std::optional<Uuid> jump = std::nullopt,
                              Uuid id = Uuid::random())
{
    // The default id is made anew at each call; rows that close a loop pass their own, since they
    // must know it beforehand.
    return ConnectionProfile({.id = id,
                              .name = name,
                              .endpoint = Endpoint{"127.0.0.1", 9, TransferProtocol::sftp},
                              .username = "nobody",
                              .remotePath = "",
                              .jumpProfileID = jump});
}

// The base fixture is a plain one, so the parameter comes in through WithParamInterface.
class RefusedChainTest : public ConnectionModelChainTest, public testing::WithParamInterface<RefusedChain> {};

TEST_P(RefusedChainTest, RefusedBeforeDialling)
{
    // The rows are built outside the fixture, so save reaches them as a function.
    const ConnectionProfile target = GetParam().build(
        [this](ConnectionProfile profile) -> const ConnectionProfile & { return save(std::move(profile)); });

    EXPECT_EQ(awaited(model_.service(target)), nullptr);

    EXPECT_EQ(model_.message(), QString::fromUtf8(GetParam().message));
    // Dialling the dead port would have filed a failure, so an empty map shows that the chain was
    // checked first.
    EXPECT_TRUE(model_.failures().empty()) << "something was dialled";
    EXPECT_TRUE(bot_.asked.empty());
    EXPECT_TRUE(model_.connectingCount().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Chains, RefusedChainTest,
    testing::Values(
        RefusedChain{"ItsOwnJumpHost",
                     [](auto save) {
                         // The profile needs its id before it exists, to name itself as its jump
                         // host.
                         const Uuid id = Uuid::random();
                         return save(unreachable("Loop", id, id));
                     },
                     "Loop: the jump hosts lead back to themselves, or through too many servers."},
        RefusedChain{"BackAndForth",
                     [](auto save) {
                         // A goes through B, and B goes through A again. The message names B, the
                         // hop that closes the loop.
                         const Uuid a = Uuid::random();
                         const Uuid b = Uuid::random();
                         save(unreachable("B", a, b));
                         return save(unreachable("A", b, a));
                     },
                     "B: the jump hosts lead back to themselves, or through too many servers."},
        RefusedChain{"FiveJumpHosts",
                     [](auto save) {
                         // Built from the far end: J5 has no jump host, and each later one goes
                         // through the one saved before it.
                         std::optional<Uuid> next;
                         for (const char *name : {"J5", "J4", "J3", "J2", "J1"})
                             next = save(unreachable(name, next)).id();
                         // The chain is Target, J1, J2, J3, J4, J5. The message names J4, whose
                         // jump host would be the fifth.
                         return unreachable("Target", next);
                     },
                     "J4: the jump hosts lead back to themselves, or through too many servers."},
        RefusedChain{"DeletedJumpHost",
                     [](auto save) {
                         // The random id was never saved, so Target finds Middle, but Middle's own
                         // lookup comes back empty.
                         const auto &middle = save(unreachable("Middle", Uuid::random()));
                         return unreachable("Target", middle.id());
                     },
                     "Middle: its jump host is no longer saved."}),
    [](const testing::TestParamInfo<RefusedChain> &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
