// The server editor's connection test against a server that accepts and never answers, through the real
// connection model: Stop ends the test at once, its connection is shut, the sidebar's count of connects
// under way drops, and once the connect's own work has ended nothing reaches the main window's message.

#include "Corvane/Profiles/ProfileEditor.h"
#include "Corvane/Threads/BackgroundPool.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/support/QuietPeer.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>

#include <chrono>
#include <future>

namespace corvane {
namespace {

bool happened(const std::shared_future<void> &event)
{
    return event.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

struct SilentServerCase {
    const char *name;
    TransferProtocol protocol;
    friend void PrintTo(const SilentServerCase &row, std::ostream *out) { *out << row.name; }
};

class SilentServerTestTest : public test::ConnectionModelTest,
                             public testing::WithParamInterface<SilentServerCase> {
protected:
    ConnectionProfile quietServer() const
    {
        ConnectionProfile profile = test::serverProfile(
            "Quiet server", Endpoint{"127.0.0.1", peer_.port(), GetParam().protocol}, "tester");
        profile.acknowledgedUnencrypted = true;
        return profile;
    }

    // Waits until the worker of the stopped connect has returned and whatever it posted has been handled.
    static void awaitTheConnectsOwnEnd()
    {
        backgroundPool().waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    test::QuietPeer peer_;
};

TEST_P(SilentServerTestTest, StopEndsTheTestAndNothingReachesTheMainWindowLater)
{
    const ConnectionProfile profile = quietServer();
    bot_.rule = test::acceptAndType("secret");
    ProfileEditor editor(profile, {}, ProfileEditor::Save(), ProfileEditor::testingThrough(model_));
    editor.show();
    editor.controls().testButton->click();
    ASSERT_TRUE(editor.isTesting());
    // The connect now waits on the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return happened(peer_.connected()); }, 60000));
    EXPECT_EQ(model_.connectingCount().count(profile.id()), 1u) << "the sidebar shows the connect";

    QSignalSpy messages(&model_, &ConnectionModel::messageChanged);
    QSignalSpy failures(&model_, &ConnectionModel::failuresChanged);
    editor.controls().stopTestButton->click();
    EXPECT_EQ(editor.testResult(), "The test was stopped. Nothing was saved.");
    // The model hears of the stop from the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_.connectingCount().empty(); })) << "no spinner is left";
    EXPECT_FALSE(model_.hasRoutines());

    // The connect's socket is shut at once, not at the time-out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return happened(peer_.clientLeft()); }));
    awaitTheConnectsOwnEnd();
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(model_.message(), std::nullopt);
    EXPECT_EQ(failures.count(), 0);
    EXPECT_TRUE(model_.connectingCount().empty());
    EXPECT_EQ(editor.testResult(), "The test was stopped. Nothing was saved.");
}

TEST_P(SilentServerTestTest, QuittingEndsAPanesConnectAtOnce)
{
    const ConnectionProfile profile = quietServer();
    bot_.rule = test::acceptAndType("secret");
    const ConnectionModel::ServiceFuture opening = model_.service(profile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return happened(peer_.connected()); }, 60000));

    QSignalSpy messages(&model_, &ConnectionModel::messageChanged);
    model_.cancelAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opening.isFinished(); }));
    EXPECT_EQ(opening.result(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return happened(peer_.clientLeft()); }));
    awaitTheConnectsOwnEnd();
    EXPECT_EQ(messages.count(), 0);
    EXPECT_TRUE(model_.failures().empty());
    EXPECT_TRUE(model_.connectingCount().empty());
}

INSTANTIATE_TEST_SUITE_P(Protocols, SilentServerTestTest,
                         testing::Values(SilentServerCase{"Sftp", TransferProtocol::sftp},
                                         SilentServerCase{"Ftp", TransferProtocol::ftp}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
