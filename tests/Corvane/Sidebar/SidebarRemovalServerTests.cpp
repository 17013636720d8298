// The removal dialog against the real Secret Service that scripts/test-servers.sh starts on a private bus,
// looked at with secret-tool, and the database looked at with sqlite3: each button leaves the saved
// password, the server and its favourites as it says. Secrets are compared, never printed.

#include "tests/Corvane/Sidebar/SidebarTestSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TestServers.h"

#include <cstdlib>

namespace corvane {
namespace {

// secret-tool's view of the item, or none when it finds none.
std::optional<std::string> keyringItem(const CredentialRef &ref)
{
    // The service and account attributes are the ones SetUp stores under, so this finds just the
    // item of the running test.
    const test::CommandOutput output = test::runCommand(
        {"secret-tool", "lookup", "service", ProfilesModel::keyringService, "account", ref.rawValue});
    if (output.exitCode != 0)
        return std::nullopt;
    return output.standardOutput;
}

// The two flags are independent: the button that keeps the password has both set, as the server
// goes and the secret stays.
struct ButtonCase {
    const char *name;
    const char *button;
    bool serverGoes;
    bool secretStays;
};

class SidebarRemovalServerTest : public testing::TestWithParam<ButtonCase> {
protected:
    void SetUp() override
    {
        // Skips the test when the variable is not set, before anything touches a keyring.
        CORVANE_REQUIRE_SERVER_VAR(address, "CORVANE_TEST_DBUS_ADDRESS");
        // Set before the fixture is made, so that whatever it starts finds the private bus. This
        // is also why sidebar is a pointer and not a plain member.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        sidebar = std::make_unique<test::SidebarFixture>();
        // secret-tool reads the secret from its standard input, so it does not appear among the
        // arguments.
        ASSERT_EQ(test::runCommand({"secret-tool", "store", "--label", "test", "service",
                                    ProfilesModel::keyringService, "account", ref.rawValue},
                                   secret)
                      .exitCode,
                  0);
        profile.credentialRef = ref;
        sidebar->store.saveProfile(profile);
        sidebar->store.saveFavorite({Uuid::random(), profile.id(), "logs", "/var/log", std::nullopt});
        sidebar->reload();
    }
    void TearDown() override
    {
        // TearDown also runs after a skip. The bus address has not been replaced then, and the
        // command would go to the user's own keyring.
        if (!IsSkipped())
            test::runCommand(
                {"secret-tool", "clear", "service", ProfilesModel::keyringService, "account", ref.rawValue});
    }

    // A random account name keeps runs from finding each other's items.
    CredentialRef ref{"profile-" + Uuid::random().toString()};
    std::string secret = "s3cret-" + Uuid::random().toString();
    ConnectionProfile profile = test::sidebarProfile("Web", "web.example");
    std::unique_ptr<test::SidebarFixture> sidebar;
};

TEST_P(SidebarRemovalServerTest, EachButtonDoesWhatItSays)
{
    const ButtonCase &row = GetParam();
    SidebarView &view = sidebar->shownView();
    view.askToRemove(profile);
    ASSERT_NE(view.removalDialog(), nullptr);
    test::buttonTitled(*view.removalDialog(), row.button)->click();

    const std::string remaining = row.serverGoes ? "" : "Web";
    // Waits for both the database and the model. After Cancel both hold from the start.
    ASSERT_TRUE(test::SidebarFixture::eventually([&] {
        return sidebar->cli("SELECT name FROM profiles") == remaining &&
               sidebar->model->profiles().profiles().size() == (row.serverGoes ? 0U : 1U);
    }));
    EXPECT_EQ(sidebar->cli("SELECT label FROM favorites"), row.serverGoes ? "" : "logs");
    // The comparison is made inside the expression, so a failure prints true or false and not the
    // secret. A missing item compares unequal: after "Remove server and its saved password" the
    // left side is false, which matches secretStays.
    EXPECT_TRUE((keyringItem(ref) == secret) == row.secretStays)
        << "the saved password is as the button says";
    EXPECT_EQ(sidebar->model->profiles().message(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, SidebarRemovalServerTest,
    testing::Values(ButtonCase{"RemoveWithPassword", "Remove server and its saved password", true, false},
                    ButtonCase{"RemoveKeepingPassword", "Remove server, keep the password", true, true},
                    ButtonCase{"Cancel", "Cancel", false, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
