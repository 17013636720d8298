/*
 * Runs automation requests inside the test process, with no socket or command line between, and
 * compares the sentence each one ends with. The fixture starts an application model over a home of
 * its own, and perform() turns the event loop until a request's future finishes. Two of the tests
 * write a profile straight to the database, behind the loaded list, so the action can find it only
 * by loading the list again.
 */
#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/Automation/AutomationActions.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QTest>

namespace corvane {
namespace {

// The actions against a started application model, whose models they find as the running program's do
// (AppModel::automationModels).
class AutomationActionsTest : public testing::Test {
protected:
    test::AppHome home;
    test::TestApplication application;
    AppModel model;
    // The models are looked up through the lambda when an action needs them, not when this member
    // is built, so SetUp() can start the model afterwards. No function is given for showing a
    // window.
    AutomationActions actions{AutomationActions::Options{
        .showWindow = {}, .findModels = [this] { return model.automationModels(); }}};

    void SetUp() override
    {
        const QFuture<void> started = model.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return started.isFinished(); }, 10000));
    }

    std::optional<QString> perform(AutomationRequest::Action action, const Uuid &server,
                                   std::vector<std::string> files = {})
    {
        AutomationRequest request;
        request.action = action;
        request.server = server;
        request.files = std::move(files);
        // The request's work needs this thread's event loop, so the wait turns the loop rather
        // than blocking on the future.
        const QFuture<std::optional<QString>> done = actions.perform(request);
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 10000));
        return done.result();
    }
};

TEST_F(AutomationActionsTest, AServerNoLongerSavedIsReportedAfterOneReload)
{
    // A fresh random id matches no saved profile, so even a reloaded list cannot hold it.
    EXPECT_EQ(perform(AutomationRequest::Action::openServer, Uuid::random()),
              "That server is no longer saved in Corvane.");
}

TEST_F(AutomationActionsTest, AnEmptyListIsReloadedBeforeTheServerIsLookedFor)
{
    // Guards the premise: if the list already held a profile, the test would no longer show what
    // happens with an empty one.
    ASSERT_TRUE(model.profiles().profiles().empty());
    // Saved by another program after the application loaded its (empty) list.
    const ConnectionProfile saved({.id = Uuid::random(),
                                   .name = "Saved later",
                                   .endpoint = Endpoint{"127.0.0.1", 1, TransferProtocol::sftp},
                                   .username = "deploy",
                                   .remotePath = "/"});
    model.database().profiles->saveProfile(saved);
    // The server is found: the send then fails on its files, not on the server.
    EXPECT_EQ(perform(AutomationRequest::Action::sendToServer, saved.id(), {"relative/path"}),
              "Only files on this computer can be sent.");
    // The list went from 0 profiles to 1 although nothing here asked it to load: the action did.
    EXPECT_EQ(model.profiles().profiles().size(), 1U);
}

TEST_F(AutomationActionsTest, EveryOpeningThatFailsSaysWhyTheSameAsTheFirst)
{
    // Refused before any connection is made: the reason is said, and kept for no profile.
    const ConnectionProfile plain({.id = Uuid::random(),
                                   .name = "Plain files",
                                   .endpoint = Endpoint{"127.0.0.1", 21, TransferProtocol::ftp},
                                   .username = "deploy",
                                   .remotePath = "/"});
    // Nothing in this profile confirms unencrypted FTP, which is what the expected sentence asks
    // for.
    model.database().profiles->saveProfile(plain);
    const QString why = "Plain files: confirm in this server's settings that you mean to use an unencrypted "
                        "connection.";
    // The first call has to load the profile from the database and the second finds it in the
    // list; both must give the whole sentence, not an empty result the second time.
    EXPECT_EQ(perform(AutomationRequest::Action::openServer, plain.id()), why);
    EXPECT_EQ(perform(AutomationRequest::Action::openServer, plain.id()), why) << "not only the first time";
}

} // namespace
} // namespace corvane
