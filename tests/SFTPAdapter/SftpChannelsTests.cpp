// Several operations of one SFTP connection in flight at once against the test sshd: each on an SFTP
// channel of its own, none waiting for another's answer, every file arriving whole.

#include "tests/SFTPAdapter/SftpTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <thread>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Whether a process of the account `owner` waits in an open of a named pipe for its other end.
bool someoneWaitsForAPipe(uid_t owner)
{
    std::error_code ignored;
    for (const auto &process : std::filesystem::directory_iterator("/proc", ignored)) {
        struct stat status {};
        if (::stat(process.path().c_str(), &status) != 0 || status.st_uid != owner)
            continue;
        std::string waitsIn;
        std::ifstream(process.path() / "wchan") >> waitsIn;
        if (waitsIn == "wait_for_partner")
            return true;
    }
    return false;
}

// Opens the pipe's writing end if a reader waits for it, which ends that reader's open, and writes `text`.
bool writeToWaitingReader(const std::string &pipe, const std::string &text)
{
    const int end = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (end < 0)
        return false;
    const bool written = ::write(end, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(end);
    return written;
}

using ServerSftpChannelsTests = test::SftpServerTest;

// The server holds an open of a named pipe until someone opens its other end: the connection's other
// operations go on meanwhile (on a further channel), and the held open ends when the pipe is opened.
TEST_F(ServerSftpChannelsTests, AnOperationGoesOnWhileAnotherWaitsForTheServer)
{
    const std::string pipe = *folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    folder->giveToAccount(pipe);
    const std::string file = folder->makeFile("f", "four");
    struct stat account {};
    ASSERT_EQ(::stat(folder->path().c_str(), &account), 0);

    auto held = std::async(std::launch::async, [&] { return session->openReader(pipe, 0, {}); });
    // However the test ends, the held open ends before `held` waits for it.
    const std::shared_ptr<void> release(nullptr, [&](void *) { writeToWaitingReader(pipe, ""); });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!someoneWaitsForAPipe(account.st_uid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(someoneWaitsForAPipe(account.st_uid));

    EXPECT_EQ(session->stat(file, {}).size, 4);
    EXPECT_EQ(session->listDirectory(folder->path(), {}).size(), 2u);
    EXPECT_EQ(held.wait_for(0s), std::future_status::timeout);

    ASSERT_TRUE(writeToWaitingReader(pipe, "through the pipe"));
    held.get()->close(); // the held open ended with a file
}

// Many callers write, finish and move files into place through one session at once: every file arrives
// whole under its name, however their requests and answers interleave on the connection.
TEST_F(ServerSftpChannelsTests, ManyCallersOnOneConnectionEachFileArrivesWhole)
{
    constexpr int callers = 12;
    constexpr int filesEach = 10;
    auto content = [](int caller, int file) {
        return std::string(static_cast<std::size_t>(1000 + 997 * caller + 31 * file),
                           static_cast<char>('a' + (caller + file) % 26));
    };
    std::vector<std::future<void>> running;
    for (int caller = 0; caller < callers; ++caller)
        running.push_back(std::async(std::launch::async, [&, caller] {
            for (int file = 0; file < filesEach; ++file) {
                const std::string name = std::to_string(caller) + "-" + std::to_string(file);
                const std::string bytes = content(caller, file);
                const std::unique_ptr<ByteWriter> writer =
                    session->openWriter(*folder / (name + ".part"), 0, {});
                writer->write(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()),
                              {});
                writer->finish({});
                writer->close();
                session->rename(*folder / (name + ".part"), *folder / name, {});
                EXPECT_EQ(session->stat(*folder / name, {}).size, static_cast<std::int64_t>(bytes.size()));
            }
        }));
    for (auto &caller : running)
        caller.get(); // rethrows a caller's failure
    for (int caller = 0; caller < callers; ++caller)
        for (int file = 0; file < filesEach; ++file)
            EXPECT_EQ(test::contentOf(*folder / (std::to_string(caller) + "-" + std::to_string(file))),
                      content(caller, file))
                << caller << "-" << file;
    EXPECT_EQ(session->listDirectory(folder->path(), {}).size(),
              static_cast<std::size_t>(callers * filesEach));
}

} // namespace
} // namespace corvane
