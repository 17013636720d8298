/*
 * Tests the choice of the remote folder to start in. resolve takes the remembered folder, then the
 * profile's remote path, and calls the home query passed to it only when neither gives a folder. A
 * failed query gives the root folder, unless it timed out, in which case the error reaches the
 * caller.
 */
#include "TransferCore/Tabs/StartingLocation.h"

#include "TransferCore/TransferError.h"
#include "tests/support/CaughtError.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane {
namespace {

ConnectionProfile profileAt(std::string remotePath)
{
    return ConnectionProfile({.id = Uuid::random(),
                              .name = "Web",
                              .endpoint = Endpoint{"127.0.0.1", 22, TransferProtocol::sftp},
                              .username = "u",
                              .authMethod = AuthMethod::password,
                              .remotePath = std::move(remotePath),
                              .environment = ServerEnvironment::development});
}

struct StartCase {
    const char *name;
    std::optional<std::string> remembered;
    std::string remotePath;
    std::optional<std::string> home; // absent: the home query fails
    std::string expected;
    // Asking means a request to the server, so each row also states whether the query may run at
    // all.
    bool asksHome;
};

class StartingLocationTest : public testing::TestWithParam<StartCase> {};

TEST_P(StartingLocationTest, PicksTheFirstFolderThatIsKnown)
{
    const StartCase &row = GetParam();
    bool asked = false;
    // The query notes the call before it throws or returns, so a failed one still counts as asked.
    const std::string resolved = StartingLocation::resolve(profileAt(row.remotePath), row.remembered, [&] {
        asked = true;
        if (!row.home)
            throw TransferError(TransferErrorCategory::network, std::nullopt, "connection reset");
        return *row.home;
    });
    EXPECT_EQ(resolved, row.expected);
    EXPECT_EQ(asked, row.asksHome);
}

// An empty remembered folder or profile path is passed over, but an empty answer from the home
// query is final and does not turn into the root.
INSTANTIATE_TEST_SUITE_P(
    Rows, StartingLocationTest,
    testing::Values(StartCase{"rememberedWins", "/srv/www", "/home", "/home/u", "/srv/www", false},
                    StartCase{"emptyRememberedFallsToProfile", "", "/home", "/home/u", "/home", false},
                    StartCase{"homeWhenNothingElse", std::nullopt, "", "/home/u", "/home/u", true},
                    StartCase{"failedHomeIsRoot", std::nullopt, "", std::nullopt, "/", true},
                    StartCase{"emptyHomeIsKept", std::nullopt, "", "", "", true}),
    [](const auto &info) { return info.param.name; });

// A home-folder query that the server did not answer in time ends the resolving: the listing of "/" that
// would follow would wait as long again. Any other failure still gives "/".
TEST(StartingLocationUnansweredTest, AServerThatDidNotAnswerIsNotAskedAgainForAListing)
{
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void. Capturing the error by value keeps it valid after failing returns.
    const auto failing = [](TransferError error) { return [error]() -> std::string { throw error; }; };
    // The 20 seconds are only data in the error; nothing here waits.
    const auto error = test::caught<TransferError>([&] {
        StartingLocation::resolve(
            profileAt(""), std::nullopt,
            failing(TransferError::notAnswered("ftp.example", std::chrono::seconds(20))));
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::timedOut);

    // The category is network, and only the attached cause tells that the wait ran out. resolve
    // has to take the cause into account, or this failure would end as the root folder.
    const TransferError replyNeverCame =
        TransferError(TransferErrorCategory::network, "ftp:230/curl:28", "find the home folder failed")
            .withCause(FailureCause::timedOutAfter(60));
    EXPECT_TRUE(test::caught<TransferError>(
        [&] { StartingLocation::resolve(profileAt(""), std::nullopt, failing(replyNeverCame)); }));
    EXPECT_EQ(StartingLocation::resolve(profileAt(""), std::nullopt,
                                        failing(TransferError(TransferErrorCategory::permissionDenied,
                                                              "ftp:550/curl:9", "no access"))),
              "/");
}

} // namespace
} // namespace corvane
