/*
 * Runs an automation server on a Unix socket in a temporary folder, sends it requests from a
 * second thread or process, and checks the reply and how many windows were shown. The server is
 * served by the event loop of the test's own thread. The blocking side therefore runs under
 * std::async while the test polls its future through QTest::qWaitFor, which keeps events moving.
 * Actions are built first and handed to the server, which must listen before a request can reach
 * it.
 */
#include "Corvane/Automation/AutomationActions.h"
#include "Corvane/Automation/AutomationClient.h"
#include "Corvane/Automation/AutomationServer.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvane {
namespace {

using test::modeText;
using test::TempFolder;

// An instance's socket in a temporary folder, its actions counting the windows shown and finding no models
// unless the test gives them.
class AutomationSocketTest : public testing::Test {
protected:
    // Declared first, so it is built before the other members and destroyed after them.
    test::TestApplication application;
    TempFolder folder;
    // The socket sits one folder below the temporary one, and the fixture does not create that
    // folder. Tests that don't create it themselves leave that to listen().
    QString socketPath = QString::fromStdString((folder / "corvane" / "automation").string());
    int windowsShown = 0;

    AutomationActions::Options options()
    {
        AutomationActions::Options options;
        // Captures the fixture, so the options must not be used after the test object is gone.
        options.showWindow = [this] { ++windowsShown; };
        // A null pointer means that no models exist yet. A show request succeeds without them,
        // while an open request has to wait for them.
        options.findModels = [] { return static_cast<const AutomationModels *>(nullptr); };
        return options;
    }

    // Asks on a thread of its own, as the command does from its own process, while this thread's event loop
    // serves the instance.
    AutomationAnswer ask(const AutomationRequest &request)
    {
        // The request is copied into the task, so the caller's object may go away while the thread
        // runs.
        std::future<AutomationAnswer> answer =
            std::async(std::launch::async, [this, request] { return askInstance(socketPath, request); });
        // The zero wait only polls the future, and qWaitFor handles events between polls. Calling
        // get() straight away would block the event loop that has to answer the request. The 30
        // seconds leave room for the test in which the reply takes about ten.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000));
        return answer.get();
    }

    static AutomationRequest openRequest()
    {
        // The random id belongs to no saved server, which doesn't matter here: the models that
        // could look it up never appear.
        AutomationRequest request;
        request.action = AutomationRequest::Action::openServer;
        request.server = Uuid::random();
        return request;
    }
};

TEST_F(AutomationSocketTest, ShowRequestReachesTheInstanceInAPrivateFolder)
{
    AutomationActions actions(options());
    AutomationServer server(actions);
    // The folder is made beforehand with mode 755, so the later "700" shows that listen() narrows
    // a folder that already exists.
    std::filesystem::create_directories(folder / "corvane");
    std::filesystem::permissions(folder / "corvane", std::filesystem::perms(0755));
    ASSERT_EQ(server.listen(socketPath), AutomationServer::Listening::started);
    EXPECT_EQ(modeText(folder / "corvane"), "700");
    const auto socketMode = std::filesystem::status(socketPath.toStdString()).permissions();
    // The mask keeps the group and other bits alone: a mode of 600 gives none, while 660 would
    // leave the group bits and fail.
    EXPECT_EQ(socketMode & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);

    // A default-constructed request asks for the window to be shown.
    const AutomationAnswer answer = ask(AutomationRequest{});
    EXPECT_TRUE(answer.reached);
    EXPECT_EQ(answer.error, std::nullopt);
    EXPECT_EQ(windowsShown, 1);
}

TEST_F(AutomationSocketTest, ASecondInstanceHandsOverAndAStaleSocketIsReplaced)
{
    AutomationActions actions(options());
    {
        // A socket file left by an instance that died: nobody listens on it.
        std::filesystem::create_directories(folder / "corvane");
        // bind() creates the socket file, but listen() is not called on it and close() does not
        // remove it, so a path remains that refuses connections.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed and at most size - 1 bytes are copied, so the path stays
        // null-terminated.
        std::strncpy(address.sun_path, socketPath.toLocal8Bit().constData(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(stale);
        ASSERT_TRUE(std::filesystem::exists(socketPath.toStdString()));
    }
    AutomationServer first(actions);
    ASSERT_EQ(first.listen(socketPath), AutomationServer::Listening::started);

    AutomationServer second(actions);
    // The second server must leave the path alone when it finds a live instance. The request that
    // follows still reaches the first one and shows one window.
    EXPECT_EQ(second.listen(socketPath), AutomationServer::Listening::otherInstance);
    EXPECT_TRUE(ask(AutomationRequest{}).reached);
    EXPECT_EQ(windowsShown, 1);
}

TEST_F(AutomationSocketTest, NoInstanceIsNotReached)
{
    // Called directly and not through ask(), since nothing here needs the event loop to answer.
    EXPECT_FALSE(askInstance(socketPath, AutomationRequest{}, std::chrono::milliseconds(100)).reached);
}

TEST_F(AutomationSocketTest, ARequestNotUnderstoodIsAnsweredWithAFailure)
{
    AutomationActions actions(options());
    AutomationServer server(actions);
    ASSERT_EQ(server.listen(socketPath), AutomationServer::Listening::started);
    // Speaks to the socket with raw bytes, because AutomationRequest holds a Uuid and so can't
    // carry a malformed id.
    std::future<std::string> reply = std::async(std::launch::async, [this] {
        const int peer = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.toLocal8Bit().constData(), sizeof address.sun_path - 1);
        std::string line;
        if (::connect(peer, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            const std::string request = "{\"action\":\"open-server\",\"server\":\"not an id\"}\n";
            if (::write(peer, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
                char buffer[512];
                ssize_t count = 0;
                // Reads until the other end closes, so the test also needs the server to close the
                // connection after its reply. A failed connect or short write leaves the line
                // empty and fails the comparison below.
                while ((count = ::read(peer, buffer, sizeof buffer)) > 0)
                    line.append(buffer, static_cast<std::size_t>(count));
            }
        }
        ::close(peer);
        return line;
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    EXPECT_EQ(reply.get(), "{\"error\":\"Corvane did not understand the request.\"}\n");
    EXPECT_EQ(windowsShown, 0);
}

TEST_F(AutomationSocketTest, AnInstanceThatNeverPublishesItsModelFailsAfterTenSeconds)
{
    AutomationActions actions(options());
    AutomationServer server(actions);
    ASSERT_EQ(server.listen(socketPath), AutomationServer::Listening::started);
    // The steady clock is not moved by changes to the system time.
    const auto started = std::chrono::steady_clock::now();
    const AutomationAnswer answer = ask(openRequest());
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(answer.error, "Corvane did not finish starting. Try again.");
    // Allows 100 ms less than the ten seconds, so a timer that fires slightly early does not fail
    // the test.
    EXPECT_GE(waited, std::chrono::milliseconds(9900));
    // The window is shown even though the request itself ends in an error.
    EXPECT_EQ(windowsShown, 1);
}

TEST_F(AutomationSocketTest, AnotherUserIsRefused)
{
    if (::geteuid() != 0 || !std::filesystem::exists("/usr/sbin/runuser"))
        GTEST_SKIP() << "needs root and runuser to connect as a second user";
    AutomationActions actions(options());
    AutomationServer server(actions);
    ASSERT_EQ(server.listen(socketPath), AutomationServer::Listening::started);
    // Opened up on purpose, so that only the peer check stands between the other user and the instance.
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    // Must come after listen(), which makes this folder private and would undo an earlier change.
    std::filesystem::permissions(folder / "corvane", std::filesystem::perms(0755));
    std::filesystem::permissions(socketPath.toStdString(), std::filesystem::perms(0777));
    // connect() stands outside the try block, so a refused connection ends the script with nothing
    // printed. A reset or broken pipe after connecting counts the same as a close without data.
    const std::string script = "import socket,sys\n"
                               "s=socket.socket(socket.AF_UNIX)\n"
                               "s.connect(sys.argv[1])\n"
                               "try:\n"
                               "    s.sendall(b'{\"action\":\"show\"}\\n')\n"
                               "    data=s.recv(4096)\n"
                               "except (ConnectionResetError, BrokenPipeError):\n"
                               "    data=b''\n"
                               "print('connected', repr(data))\n";
    std::future<test::CommandOutput> other = std::async(std::launch::async, [&] {
        return test::runCommand({"/usr/sbin/runuser", "-u", "nobody", "--", "/usr/bin/python3", "-c", script,
                                 socketPath.toStdString()});
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return other.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    // "connected" proves that the file modes did not stop the other user, and the empty bytes that
    // no answer was sent.
    EXPECT_EQ(other.get().standardOutput, "connected b''\n");
    EXPECT_EQ(windowsShown, 0);
}

} // namespace
} // namespace corvane
