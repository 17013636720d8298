// The profile editor's connection test through the connection model, against the test servers' sshd (alone
// and through the jump-host pair) and vsftpd, with a bot answering the questions.

#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace corvane {
namespace {

using test::acceptAndType;
using test::awaited;

// The line a test run gives back when it ends without words of its own, as after a cancelled
// question. Any other failure has to read differently, so the tests compare against it in both
// directions.
constexpr const char *cancelledLine = "Could not connect.";

// How many TCP connections this process holds open to `port` on the loopback addresses.
int ownConnectionsTo(std::int64_t port)
{
    // Each socket descriptor is a link such as "socket:[12345]". Dropping the eight characters of
    // "socket:[" and the closing bracket leaves the inode "12345": 14 characters less 9 gives 5.
    std::set<std::string> sockets;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // A descriptor can close between being listed and being read. The error code turns that
        // into a skipped entry instead of an exception.
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with("socket:["))
            sockets.insert(target.substr(8, target.size() - 9));
    }
    char remotePort[8];
    // The kernel's table writes ports as four upper-case hex digits, so 2222 has to be searched
    // for as "08AE". Port 65535 gives "FFFF", which still fits the buffer.
    std::snprintf(remotePort, sizeof remotePort, "%04llX", static_cast<unsigned long long>(port));
    std::ifstream table("/proc/net/tcp");
    int count = 0;
    std::string line;
    // The first row holds the column headings, not a connection.
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
            inode;
        // State 01 is an established connection, so one that is already closing does not count.
        // The table covers other processes too; only the inode match narrows it to sockets this
        // process holds.
        count += state == "01" && remote.ends_with(std::string(":") + remotePort) && sockets.contains(inode);
    }
    return count;
}

// Signs in to the SSH test account with a profile that has no saved credential. A secret therefore
// comes either with the call to the connection test or from the bot.
class ConnectionTestTest : public test::ConnectionModelTest {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_SSH_ACCOUNT(account);
        account_ = account;
        profile_ = test::serverProfile("Test server", account.endpoint, account.user);
        // The lookup reads saved_ each time it is called, so a test can add a jump host after
        // SetUp. An unknown id gives nothing.
        model_.setProfileLookup([this](const Uuid &id) -> std::optional<ConnectionProfile> {
            const auto found = saved_.find(id);
            return found == saved_.end() ? std::nullopt : std::optional(found->second);
        });
    }

    // A folder the server's account can list, holding `count` files.
    std::string listableFolder(int count)
    {
        // The folder is made on this computer's disk, so the server must see the same file system
        // for the count to match.
        const auto path = folder_ / "listed";
        std::filesystem::create_directory(path);
        for (int index = 0; index < count; ++index)
            std::ofstream(path / ("file-" + std::to_string(index)));
        // The server's account may be neither owner nor group here. It needs to pass through the
        // temporary folder as well as read the one inside it, so both are opened, and the existing
        // permissions stay.
        for (const auto &open : {folder_.path(), path})
            std::filesystem::permissions(
                open, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                std::filesystem::perm_options::add);
        return path.string();
    }

    // Runs one connection test to its end. The message is checked before the event loop turns
    // again, so it must have been cleared within the call itself, not by a later event.
    QString tested(const ConnectionProfile &profile, std::optional<std::string> secret)
    {
        auto future = model_.testConnection(profile, std::move(secret));
        EXPECT_EQ(model_.message(), std::nullopt) << "the message is cleared when the test starts";
        // Waiting turns the event loop, which the bot needs: its answers are posted as timer
        // events.
        return awaited(future);
    }

    std::optional<test::SSHAccount> account_;
    std::optional<ConnectionProfile> profile_;
    // What the profile lookup can find. Only jump hosts are put here; the tested profile is handed
    // over directly, as an unsaved one in the editor would be.
    std::map<Uuid, ConnectionProfile> saved_;
};

// How a test reaches its server, and what it types.
struct Reach {
    const char *name;
    TransferProtocol protocol;
    bool throughJumpHost;
};

// The fixture already derives from testing::Test, so the parameter comes in through the interface
// alone.
class SuccessfulTestTest : public ConnectionTestTest, public testing::WithParamInterface<Reach> {};

TEST_P(SuccessfulTestTest, ListsTheStartFolderKeepsNothingAndClosesAfterwards)
{
    // account_ and profile_ are dereferenced below without a check, and they are set only when
    // SetUp got past its account requirement.
    if (HasFatalFailure() || IsSkipped())
        return;
    const Reach row = GetParam();
    CORVANE_REQUIRE_SERVER_VAR(targetHost, "CORVANE_TEST_JUMP_TARGET_HOST");
    CORVANE_REQUIRE_SERVER_VAR(targetPort, "CORVANE_TEST_JUMP_TARGET_PORT");
    CORVANE_REQUIRE_SERVER_VAR(log, "CORVANE_TEST_SSH_LOG");
    ConnectionProfile profile = *profile_;
    profile.endpoint.transferProtocol = row.protocol;
    if (row.throughJumpHost) {
        const ConnectionProfile jump = test::serverProfile("Gateway", account_->endpoint, account_->user);
        // The inner profile carries only the jump host's id, so the model can reach the gateway
        // only if the lookup finds it here.
        saved_.insert_or_assign(jump.id(), jump);
        profile = test::serverProfile("Inner", Endpoint{targetHost, std::stoll(targetPort), row.protocol},
                                      account_->user, std::nullopt, jump.id());
    }
    // Set after the jump-host branch, which replaces the whole profile and would lose an earlier
    // path.
    profile.remotePath = listableFolder(3);
    profile.allowsRemoteCommands = row.protocol == TransferProtocol::scp;
    bot_.rule = acceptAndType(account_->password);
    // The log may already hold such lines from earlier connections, so only growth beyond this
    // count shows that a session ended.
    const int closedBefore = test::linesHolding(log, "Disconnected from user");
    QSignalSpy connectedChanges(&model_, &ConnectionModel::connectedChanged);

    const QString line = tested(profile, account_->password);

    EXPECT_EQ(line, "Connected. " + QString::fromStdString(profile.remotePath) + " lists 3 items.");
    EXPECT_TRUE(!line.contains(QString::fromStdString(account_->password))) << "the secret is in the line";
    // Through the jump host the gateway comes first, with its key and then its password, as the
    // secret given with the call is not used for it. The inner server then asks only about its
    // key.
    const std::vector<std::string> expectedQuestions =
        row.throughJumpHost ? std::vector<std::string>{"hostKey", "password", "hostKey"}
                            : std::vector<std::string>{"hostKey"};
    EXPECT_EQ(bot_.asked, expectedQuestions) << "the typed secret answers the server's own sign-in";
    EXPECT_EQ(model_.message(), std::nullopt);
    EXPECT_TRUE(model_.connected().empty());
    EXPECT_EQ(connectedChanges.count(), 0);
    EXPECT_TRUE(model_.failures().empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return model_.connectingCount().empty(); }, 5000));
    // The test's connection (and the probe beside it) ends after the line came back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ownConnectionsTo(account_->endpoint.port) == 0; }, 10000))
        << "a connection to the server stays open";
    // The server's own view of the close. It is polled because the log line may be written after
    // this process has let go of its socket.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return test::linesHolding(log, "Disconnected from user") > closedBefore; }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Servers, SuccessfulTestTest,
                         testing::Values(Reach{"Sftp", TransferProtocol::sftp, false},
                                         Reach{"Scp", TransferProtocol::scp, false},
                                         Reach{"ThroughTheJumpHost", TransferProtocol::sftp, true}),
                         [](const testing::TestParamInfo<Reach> &info) {
                             // GoogleTest puts this into the test's name, so each must be unique
                             // and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST_F(ConnectionTestTest, LiveServiceOfTheProfileStaysAsItWas)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    bot_.rule = acceptAndType(account_->password);
    const auto live = awaited(model_.service(*profile_));
    ASSERT_NE(live, nullptr);

    EXPECT_TRUE(tested(*profile_, account_->password).startsWith("Connected. "));

    ASSERT_TRUE(model_.connected().contains(profile_->id()));
    // Comparing the service itself catches a reconnect under the same id. The listing after it is
    // needed too, since a closed service would still compare equal.
    EXPECT_EQ(model_.connected().at(profile_->id()), live);
    EXPECT_FALSE(live->listDirectory("/", {}).empty()) << "the live service was closed by the test";
}

TEST_F(ConnectionTestTest, UnlistableFolderGivesTheListingsError)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    profile_->remotePath = "/no such folder";
    // The bot is here to accept the host key; the password comes with the call.
    bot_.rule = acceptAndType("never asked");

    const QString line = tested(*profile_, account_->password);

    EXPECT_FALSE(line.isEmpty());
    EXPECT_FALSE(line.startsWith("Connected.")) << line.toStdString();
    // The fallback line here would mean that the listing's own error had been lost on the way.
    EXPECT_NE(line, cancelledLine);
    EXPECT_EQ(model_.message(), std::nullopt);
    EXPECT_TRUE(model_.failures().empty());
}

TEST_F(ConnectionTestTest, CancelledQuestionGivesTheFallbackLine)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    // The bot's default rule cancels everything, so the host key is the first and last question.
    EXPECT_EQ(tested(*profile_, std::nullopt), cancelledLine);
    EXPECT_EQ(model_.message(), std::nullopt);
    EXPECT_EQ(bot_.asked, std::vector<std::string>{"hostKey"});
}

TEST_F(ConnectionTestTest, EmptySecretIsNoSecretAndASecondTestStartsAfresh)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    bot_.rule = acceptAndType(account_->password);
    EXPECT_TRUE(tested(*profile_, "").startsWith("Connected. "));
    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "password"})) << "the empty secret was used";

    // A refused secret leaves the server's reason, which a second, cancelled test does not repeat.
    const QString refused = tested(*profile_, "not the password");
    // The bot would type the right password if asked, so a refusal also shows that a wrong secret
    // given with the call is not followed by a question.
    EXPECT_TRUE(refused.startsWith("Test server: ")) << refused.toStdString();
    EXPECT_EQ(model_.message(), refused);
    EXPECT_TRUE(model_.failures().contains(profile_->id()));

    bot_.answers = false;
    // Called directly because the test has to act while the future is still open, which tested()
    // would wait out.
    auto second = model_.testConnection(*profile_, std::nullopt);
    EXPECT_EQ(model_.message(), std::nullopt);
    bot_.answers = true;
    bot_.rule = [](const InteractionRequest &) { return InteractionAnswer{answer::Cancelled{}}; };
    // Answers the question left up while answers were off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return center_.pending().has_value(); }, 10000));
    center_.answer(answer::Cancelled{}, center_.token());
    EXPECT_EQ(awaited(second), cancelledLine);
}

TEST_F(ConnectionTestTest, PasswordsTypedForTheJumpHostAloneAreSaved)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    CORVANE_REQUIRE_KEYCHAIN();
    CORVANE_REQUIRE_SERVER_VAR(targetHost, "CORVANE_TEST_JUMP_TARGET_HOST");
    CORVANE_REQUIRE_SERVER_VAR(targetPort, "CORVANE_TEST_JUMP_TARGET_PORT");
    const ConnectionProfile jump = test::serverProfile("Gateway", account_->endpoint, account_->user);
    saved_.insert_or_assign(jump.id(), jump);
    const ConnectionProfile target =
        test::serverProfile("Inner", Endpoint{targetHost, std::stoll(targetPort), TransferProtocol::sftp},
                            account_->user, std::nullopt, jump.id());
    const CredentialRef jumpRef{"profile-" + jump.id().toString()};
    const CredentialRef targetRef{"profile-" + target.id().toString()};
    // Registered before connecting, so that both entries are removed even if an expectation fails
    // or the target's password is saved after all.
    cleanUpSecret(jumpRef);
    cleanUpSecret(targetRef);
    std::vector<Uuid> reported;
    model_.setOnCredentialSaved(
        [&](const Uuid &profile, const CredentialRef &) { reported.push_back(profile); });
    bot_.rule = acceptAndType(account_->password, true);

    // With no secret given, the inner server asks for its password too, making four questions. The
    // bot asks to save both answers, so the model alone decides which one is kept.
    EXPECT_TRUE(tested(target, std::nullopt).startsWith("Connected. "));

    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "password", "hostKey", "password"}));
    const auto jumpSecret = test::keychainLookup(jumpRef.rawValue);
    // Compared inside EXPECT_TRUE so that a failure does not print either password.
    EXPECT_TRUE(jumpSecret && *jumpSecret == account_->password) << "the jump host's password was not saved";
    EXPECT_FALSE(test::keychainLookup(targetRef.rawValue).has_value())
        << "the tested server's own password was saved";
    EXPECT_EQ(reported, std::vector<Uuid>{jump.id()});
}

// Kept apart from the SSH fixture so that it runs without an SSH account.
class FtpConnectionTestTest : public test::ConnectionModelTest {};

TEST_F(FtpConnectionTestTest, FtpsIsListedByItsSignInAndByTheTest)
{
    CORVANE_REQUIRE_SERVER_VAR(host, "CORVANE_TEST_FTP_HOST");
    CORVANE_REQUIRE_SERVER_VAR(port, "CORVANE_TEST_FTP_PORT_EXPLICIT");
    CORVANE_REQUIRE_SERVER_VAR(user, "CORVANE_TEST_FTP_USER");
    CORVANE_REQUIRE_SERVER_VAR(passwordFile, "CORVANE_TEST_FTP_PASSWORD_FILE");
    CORVANE_REQUIRE_SERVER_VAR(ca, "CORVANE_TEST_CA_CERT");
    CORVANE_REQUIRE_SERVER_VAR(log, "CORVANE_TEST_FTP_LOG");
    ConnectionProfile profile =
        test::serverProfile("Files", Endpoint{host, std::stoll(port), TransferProtocol::ftpsExplicit}, user);
    // The server's certificate comes from the test set-up's own authority, which this computer
    // does not trust by itself.
    profile.caBundlePath = ca;
    const std::string password = test::firstLineOf(passwordFile);
    // A client may list with either command, so both are counted. The opening quote ties the match
    // to the start of a quoted command.
    const auto listings = [&] {
        return test::linesHolding(log, "\"MLSD") + test::linesHolding(log, "\"LIST");
    };
    const int before = listings();

    const QString line = awaited(model_.testConnection(profile, password));

    EXPECT_TRUE(line.startsWith("Connected. / lists ")) << line.toStdString();
    // The test does not control what the server's root holds, so any number passes, as does the
    // singular "1 item."
    EXPECT_TRUE(line.contains(QRegularExpression(" lists \\d+ items?\\.$"))) << line.toStdString();
    EXPECT_TRUE(bot_.asked.empty());
    EXPECT_GE(listings() - before, 2) << "the sign-in's listing and the test's";
    EXPECT_TRUE(model_.connected().empty());
    EXPECT_EQ(model_.message(), std::nullopt);
}

} // namespace
} // namespace corvane
