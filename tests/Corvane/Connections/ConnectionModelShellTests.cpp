// Terminal shells opened through the connection model on the test servers' sshd, with a bot answering the
// questions of their sign-in.

#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"

#include <QSignalSpy>

#include <chrono>
#include <future>

namespace corvane {
namespace {

using test::acceptAndType;
using test::awaited;

// Runs `command` in the shell and returns what it printed between two markers, or none when nothing came
// within 20 s. The markers are split in the command line so that its echo never matches.
std::optional<std::string> run(InteractiveShell &shell, const std::string &command)
{
    // The shell joins 'begin''-output' into one word, so the whole marker appears only in what
    // echo prints. The semicolons make the end marker follow even when the command fails, so a
    // failing command doesn't use up the 20 s.
    const std::string line = "echo 'begin''-output'; " + command + "; echo 'end''-output'\n";
    shell.send(std::vector<std::uint8_t>(line.begin(), line.end()));
    std::stop_source patience;
    // The reading runs on its own thread so that this one can keep the time. The thread borrows
    // the shell by reference, which holds because the function doesn't return before
    // reading.get().
    auto reading = std::async(std::launch::async, [&shell, token = patience.get_token()] {
        std::string text;
        while (text.find("end-output") == std::string::npos) {
            // Output comes in chunks of any size and a marker may be cut in two, so the search
            // runs over all the text gathered so far.
            const auto chunk = shell.nextOutput(token);
            if (!chunk)
                return std::optional<std::string>();
            text.append(chunk->begin(), chunk->end());
        }
        return std::optional(text);
    });
    // Running out of time only asks the reader to stop. The get() below still waits for it, so the
    // 20 s limit relies on nextOutput() ending when its token is stopped.
    if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        patience.request_stop();
    const auto text = reading.get();
    if (!text)
        return std::nullopt;
    // Cutting after the first marker drops the login banner, the prompt and the echoed command
    // line.
    const auto begin = text->find("begin-output") + std::string("begin-output").size();
    const auto end = text->find("end-output");
    // Line ends and runs of blanks become single spaces and the ends are trimmed: "\r\n31 97\r\n"
    // gives "31 97". Output of several lines therefore comes back as one line.
    QString output = QString::fromStdString(text->substr(begin, end - begin)).simplified();
    return output.toStdString();
}

class ConnectionModelShellTest : public test::ConnectionModelTest {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_SSH_ACCOUNT(account);
        account_ = account;
        profile_ = test::serverProfile("Test server", account.endpoint, account.user);
    }

    // A failed opening is reported here with the model's message, but null is still returned, so
    // callers assert on the result before using it.
    std::shared_ptr<InteractiveShell> opened(const ConnectionProfile &profile, int columns, int rows)
    {
        auto shell = awaited(model_.openShell(profile, columns, rows));
        EXPECT_TRUE(shell) << (model_.message() ? model_.message()->toStdString() : "no message");
        return shell;
    }

    // Both stay empty until SetUp has got past its account check, so a test looks for a skip or
    // failure before it dereferences them.
    std::optional<test::SSHAccount> account_;
    std::optional<ConnectionProfile> profile_;
};

class ShellOverTest : public ConnectionModelShellTest,
                      public testing::WithParamInterface<TransferProtocol> {};

TEST_P(ShellOverTest, OpensWithTheRequestedSizeAndTheKeyOfTheRunIsNotAskedAgain)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    profile_->endpoint.transferProtocol = GetParam();
    bot_.rule = acceptAndType(account_->password);
    QSignalSpy counts(&model_, &ConnectionModel::connectingCountChanged);

    const auto shell = opened(*profile_, 97, 31);
    ASSERT_TRUE(shell);
    // stty prints rows before columns, the reverse of the order opened() takes them in. The
    // unequal 97 and 31 would show a swap.
    EXPECT_EQ(run(*shell, "stty size"), "31 97");
    EXPECT_EQ(run(*shell, "echo $((6 * 7))"), "42");
    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "password"}));
    // One change as the connect begins and one as it ends, which leaves the count empty again.
    EXPECT_EQ(counts.count(), 2) << "counted while it opened";
    EXPECT_TRUE(model_.connectingCount().empty());
    EXPECT_TRUE(model_.connected().empty());
    EXPECT_TRUE(model_.failures().empty());
    EXPECT_EQ(model_.message(), std::nullopt);

    const auto second = opened(*profile_, 80, 24);
    ASSERT_TRUE(second);
    EXPECT_EQ(run(*second, "stty size"), "24 80");
    // The bot's list runs on from the first shell: its two questions stay, and the second shell
    // adds only a password.
    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "password", "password"}))
        << "the key accepted for the run was asked about again";
    shell->close();
    second->close();
}

INSTANTIATE_TEST_SUITE_P(Protocols, ShellOverTest,
                         testing::Values(TransferProtocol::sftp, TransferProtocol::scp),
                         [](const testing::TestParamInfo<TransferProtocol> &info) {
                             return info.param == TransferProtocol::sftp ? std::string("Sftp")
                                                                         : std::string("Scp");
                         });

TEST_F(ConnectionModelShellTest, KeyboardInteractiveChallengeReachesTheUser)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    profile_->authMethod = AuthMethod::keyboardInteractive;
    std::vector<std::string> prompts;
    bot_.rule = [&](const InteractionRequest &request) -> InteractionAnswer {
        if (const auto *challenge = std::get_if<interaction::KeyboardInteractive>(&request)) {
            for (const auto &prompt : challenge->challenge.prompts)
                prompts.push_back(prompt.text);
            // One response for one prompt; the check on prompts below confirms that the server
            // asked just once.
            return answer::KeyboardResponses{{account_->password}};
        }
        return answer::AcceptHostKeyOnce{};
    };

    const auto shell = opened(*profile_, 80, 24);

    ASSERT_TRUE(shell);
    EXPECT_EQ(bot_.asked, (std::vector<std::string>{"hostKey", "keyboard"}));
    EXPECT_EQ(prompts, std::vector<std::string>{"Password: "});
    EXPECT_EQ(run(*shell, "whoami"), account_->user);
    shell->close();
}

TEST_F(ConnectionModelShellTest, RefusedPasswordIsSaidButNotRecordedAsAFailure)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    bot_.rule = acceptAndType("not the password");

    // This calls the model directly because opened() would count the expected null as a test
    // failure.
    EXPECT_EQ(awaited(model_.openShell(*profile_, 80, 24)), nullptr);

    ASSERT_TRUE(model_.message().has_value());
    EXPECT_TRUE(model_.message()->startsWith("Test server: ")) << model_.message()->toStdString();
    EXPECT_TRUE(model_.failures().empty());
    EXPECT_TRUE(model_.connectingCount().empty());
}

TEST_F(ConnectionModelShellTest, CancelledQuestionEndsWithoutAMessage)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    EXPECT_EQ(awaited(model_.openShell(*profile_, 80, 24)), nullptr);
    EXPECT_EQ(model_.message(), std::nullopt);
    EXPECT_TRUE(model_.connectingCount().empty());
}

TEST_F(ConnectionModelShellTest, FtpHasNoTerminalAndIsNeverCounted)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    QSignalSpy counts(&model_, &ConnectionModel::connectingCountChanged);
    for (const TransferProtocol protocol :
         {TransferProtocol::ftp, TransferProtocol::ftpsExplicit, TransferProtocol::ftpsImplicit}) {
        ConnectionProfile profile =
            test::serverProfile("Files", Endpoint{"127.0.0.1", 21, protocol}, "someone");
        EXPECT_EQ(awaited(model_.openShell(profile, 80, 24)), nullptr);
        EXPECT_EQ(model_.message(), "Files: this kind of server has no terminal.");
    }
    // Waiting for background work first gives a late count change the chance to show up before the
    // zero is checked.
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_EQ(counts.count(), 0);
    EXPECT_TRUE(bot_.asked.empty());
}

} // namespace
} // namespace corvane
