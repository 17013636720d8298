// The application model's own models as construction and the start sequence wire them: the saved servers
// loaded at start and hidden in the log, the lookup the connection model asks, analytics as set, and the
// watchdog started only by the start sequence.

#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Shared/DiagnosticsModel.h"
#include "Platform/UserDefaults.h"
#include "TransferCore/Diagnostics/Analytics.h"
#include "TransferCore/Diagnostics/Redactor.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <thread>

namespace corvane {
namespace {

using test::AppHome;

// Builds real AppModel objects over a private AppHome and compares what they do before and after
// start(). Each test makes its model as a local, so it is gone before the fixture's application
// and home are. Where a value has to exist before the model does, an earlier object in its own
// scope writes it, and the model under test can only find it in storage. Results are read back
// through the model's own parts, or from the file that the watchdog writes.
class AppModelWiringTest : public ::testing::Test {
protected:
    AppHome home;
    test::TestApplication application;

    // Waiting through qWaitFor keeps events running, so work that finishes on this thread can
    // complete. The assertion leaves only this helper: after a timeout the calling test still goes
    // on.
    static void waitFor(const QFuture<void> &future)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
    }
};

TEST_F(AppModelWiringTest, StartLoadsTheSavedServersWhoseNamesTheLogThenHides)
{
    const ConnectionProfile saved = test::serverProfile("Build box", Endpoint{"files.example", 22}, "deploy");
    {
        // The scope destroys the first model before the second is built, so the profile can reach
        // the second only through the database.
        AppModel first;
        first.database().profiles->saveProfile(saved);
    }
    AppModel model;
    EXPECT_TRUE(model.profiles().profiles().empty());
    // Recorded before the servers are loaded, this line stays readable afterwards: loading hides
    // names in later lines and does not rewrite earlier entries.
    model.diagnostics().record("session", "connected to files.example as deploy");
    EXPECT_EQ(model.connections().profileLookup()(saved.id()), std::nullopt) << "nothing loaded before start";

    waitFor(model.start());

    ASSERT_EQ(model.profiles().profiles().size(), 1U);
    EXPECT_EQ(model.connections().profileLookup()(saved.id()), saved);
    // An id that was never saved shows that the lookup matches by id and does not simply hand back
    // the one profile there is.
    EXPECT_EQ(model.connections().profileLookup()(Uuid::random()), std::nullopt);
    // The host is written in other letter case than in the saved profile, so the match has to
    // ignore case.
    model.diagnostics().record("session", "connected to FILES.example as deploy");
    const std::string R(redactedMarker);
    ASSERT_EQ(model.diagnostics().entries().size(), 2U);
    EXPECT_EQ(model.diagnostics().entries()[0].message, "connected to files.example as deploy");
    EXPECT_EQ(model.diagnostics().entries()[1].message, "connected to " + R + " as " + R);
}

TEST_F(AppModelWiringTest, AHostRenamedInASavedProfileIsHiddenInTheNextLine)
{
    AppModel model;
    ConnectionProfile profile = test::serverProfile("Build box", Endpoint{"files.example", 22}, "deploy");
    // Captures the profile by reference, so the second call saves the changed host under the same
    // id.
    const auto saved = [&] {
        const QFuture<bool> future = model.profiles().save(profile, std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
        EXPECT_TRUE(future.result());
    };
    saved();
    // This changes only the test's copy. Until it is saved again the log knows the old host, which
    // is why the next line keeps the new name.
    profile.endpoint.host = "renamed.example";
    model.diagnostics().record("session", "connected to renamed.example");
    saved();
    model.diagnostics().record("session", "connected to renamed.example, not files.example");
    const std::string R(redactedMarker);
    ASSERT_EQ(model.diagnostics().entries().size(), 2U);
    EXPECT_EQ(model.diagnostics().entries()[0].message, "connected to renamed.example");
    // The old host is readable again, so the hidden names follow the profiles as they now stand
    // and do not pile up. The model was never started here: saving alone updates them.
    EXPECT_EQ(model.diagnostics().entries()[1].message, "connected to " + R + ", not files.example");
}

TEST_F(AppModelWiringTest, AnalyticsFollowTheSettingOnlyOnceStarted)
{
    // Running both values shows that start() reads the setting; with true alone, a start that
    // always enabled analytics would pass too.
    for (const bool optedIn : {false, true}) {
        {
            UserDefaults settings;
            settings.setBool(PreferenceKeys::analyticsOptIn, optedIn);
        }
        AppModel model;
        EXPECT_FALSE(model.analytics().isEnabled());
        waitFor(model.start());
        EXPECT_EQ(model.analytics().isEnabled(), optedIn);
    }
}

// Blocks the GUI thread, then lets the watchdog's late probe be answered.
void stallGuiThread()
{
    // A plain sleep handles no events, which is what makes it a stall; QTest::qWait here would
    // keep the thread answering.
    std::this_thread::sleep_for(std::chrono::milliseconds(700)); // a stall is a length of time
    QTest::qWait(400); // the watchdog probes on its own clock; a stall it never noted leaves no event
}

TEST_F(AppModelWiringTest, TheWatchdogWritesStallsOnlyOnceTheStartSequenceStartedIt)
{
    const std::filesystem::path log = home.root() / "stalls.log";
    // Set before the model is built and kept until the test ends, so both stalls would go to this
    // file.
    test::EnvironmentOverride stallLog("CORVANE_STALL_LOG", log.string());
    AppModel model;
    stallGuiThread();
    EXPECT_FALSE(std::filesystem::exists(log)) << "the watchdog runs before start";

    waitFor(model.start());
    stallGuiThread();
    const std::string lines = test::readFile(log);
    // Two stalls were made but one line is expected: the one before start() must not be written
    // late.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_TRUE(lines.starts_with("stall ")) << lines;
}

} // namespace
} // namespace corvane
