// The SFTP listing against a small server of the test's own (peers/scripted_ssh_server.py, mode odd-names),
// which lists what no OpenSSH server does: an empty name in the middle of a folder, and the names "../x" and
// "a/b". libssh2 answers an empty name as it answers the end of a folder, so a listing that stopped there
// would look complete with the rest of the folder missing.

#include "SFTPAdapter/SFTPSession.h"
#include "SFTPAdapter/SSHErrors.h"
#include "SFTPAdapter/SSHSessionStart.h"
#include "SFTPAdapter/SSHSignIn.h"
#include "TransferCore/Execution/TransferPlanner.h"
#include "tests/SFTPAdapter/ScriptedSSHServer.h"
#include "tests/support/CaughtError.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

std::shared_ptr<SFTPSession> openSession(const test::ScriptedSSHServer &server)
{
    SSHConnection connection = openConnection("127.0.0.1", server.port(), std::nullopt, UniqueSocket(), {});
    signIn(connection.session(), "tester", credential::Password{"any"});
    LIBSSH2_SFTP *sftp = libssh2_sftp_init(connection.session());
    if (sftp == nullptr)
        throw sessionError(connection.session(), "start the SFTP subsystem");
    return SFTPSession::make(std::move(connection), sftp, "app.corvane.sftp.odd-names");
}

std::vector<std::string> namesOf(const std::vector<RemoteEntry> &entries)
{
    std::vector<std::string> names;
    for (const RemoteEntry &entry : entries)
        names.push_back(entry.name);
    return names;
}

TEST(SftpOddNamesTest, EmptyNameDoesNotEndTheListingAndNoOddNameIsListed)
{
    CORVANE_START_SCRIPTED_SERVER(server, "odd-names");
    const auto session = openSession(server);

    const ListingResult lenient = session->listDirectoryLenient("/tree/sub", {});
    EXPECT_EQ(namesOf(lenient.entries), (std::vector<std::string>{"first.txt", "last.txt"}));
    EXPECT_EQ(lenient.unreadable, 3);

    const auto strict = test::caught<TransferError>([&] { session->listDirectory("/tree/sub", {}); });
    ASSERT_TRUE(strict) << "a listing with unreadable names is never returned as complete";
    EXPECT_EQ(strict->category(), TransferErrorCategory::unsupportedOperation);
    EXPECT_EQ(strict->message(), "3 entries in /tree/sub have names that are not one path component, so the "
                                 "listing would be incomplete");

    EXPECT_EQ(namesOf(session->listDirectory("/tree", {})), (std::vector<std::string>{"a.txt", "sub"}))
        << "the session goes on working, and the end of a folder still ends its listing";
}

TEST(SftpOddNamesTest, FolderCopyReportsTheFolderItCouldNotListWhole)
{
    CORVANE_START_SCRIPTED_SERVER(server, "odd-names");
    const TransferPlanner planner{openSession(server), 8};
    const TransferPlan plan = planner.plan("/tree");
    ASSERT_EQ(plan.files.size(), 1u);
    EXPECT_EQ(plan.files[0].sourcePath, "/tree/a.txt");
    EXPECT_EQ(plan.directories, (std::vector<std::string>{"sub"}));
    EXPECT_EQ(plan.skipped,
              (std::vector<SkippedEntry>{{"/tree/sub", SkippedEntry::Reason::unreadable(
                                                           TransferErrorCategory::unsupportedOperation)}}));
}

} // namespace
} // namespace corvane
