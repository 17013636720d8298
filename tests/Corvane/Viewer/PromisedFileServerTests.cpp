// Server files fetched for a drop, from the test sshd (SFTP and SCP) and vsftpd: the copy is the server's
// file byte for byte, empty files and files without a known size arrive, a later fetch of the same name
// replaces the earlier copy, a read that fails half-way or a cancelled fetch leaves nothing behind, and a
// name the server should never have given touches nothing at all.

#include "Corvane/Viewer/PromisedFileFetch.h"
#include "FTPAdapter/FTPSession.h"
#include "SFTPAdapter/SCPSession.h"
#include "tests/Corvane/Preview/PreviewTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/FTPAdapter/FTPTestAccount.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The test parameter: the tests below run once for each protocol.
enum class Server { sftp, scp, ftp };

// How a fetch ended.
struct Ending {
    // Written by the completion; ends() waits for it. On success `file` is set, while a failed or
    // cancelled fetch sets `error` and leaves `file` empty.
    bool ended = false;
    std::optional<QUrl> file;
    std::optional<TransferError> error;
    std::vector<QString> reports;
    // Whether the report came before the completion.
    bool reportedFirst = false;
};

// Puts files on the server through the local disk and fetches them back through the protocol under
// test, so a copy can be compared with its source without trusting the session for both. SetUp()
// hides the differences between the servers behind a folder, a path prefix and one counting
// service.
class PromisedFileServerTest : public testing::TestWithParam<Server> {
protected:
    void SetUp() override
    {
        if (GetParam() == Server::ftp) {
            CORVANE_REQUIRE_FTP_ACCOUNT(account);
            // The random name keeps runs that share the account's root apart.
            served_ = fs::path(account.root) / ("promise-" + Uuid::random().toString());
            fs::create_directory(served_);
            // Open to everyone, since the FTP server may read it under another user than the one
            // running the test.
            fs::permissions(served_, fs::perms::all);
            folder_ = served_.string();
            // The FTP server sees paths from the account's root, so this part is cut off later.
            // For the SSH servers the prefix stays empty and paths are used as they are.
            prefix_ = account.root;
            inner_ = FTPSession::create(account.plainEndpoint,
                                        FTPCredentials{account.user, account.password, std::nullopt});
        } else {
            CORVANE_REQUIRE_SERVER_VAR(host, "CORVANE_TEST_SSH_HOST");
            CORVANE_REQUIRE_SERVER_VAR(port, "CORVANE_TEST_SSH_PORT");
            CORVANE_REQUIRE_SERVER_VAR(user, "CORVANE_TEST_SSH_USER");
            CORVANE_REQUIRE_SERVER_VAR(key, "CORVANE_TEST_SSH_KEY_ED25519");
            CORVANE_REQUIRE_SERVER_VAR(scratch, "CORVANE_TEST_SSH_SCRATCH");
            const test::SftpServer server{host, std::stoll(port), user, key, scratch, {}};
            scratch_.emplace(scratch);
            folder_ = scratch_->path();
            if (GetParam() == Server::sftp) {
                inner_ = test::openSftpSession(server, server.port);
            } else {
                SSHConnection connection =
                    openConnection(host, server.port, std::nullopt, UniqueSocket(), SSHTimeouts{});
                // Sign-in has to come before the connection is moved into the SCP session, which
                // owns it from then on.
                signIn(connection.session(), user, credential::PrivateKey{key, std::nullopt});
                inner_ = SCPSession::make(std::move(connection), "app.corvane.scp.promise-test");
            }
        }
        // The wrapper offers the same hook before reads and the same count of opened readers for
        // all three protocols.
        service = std::make_shared<test::CountingService>(inner_);
    }
    void TearDown() override
    {
        // With an error code, remove_all() reports a failed removal there instead of throwing out
        // of the teardown. `served_` is empty unless the run uses FTP.
        std::error_code ignored;
        if (!served_.empty())
            fs::remove_all(served_, ignored);
    }

    // Puts a file of `size` random bytes on the server; its path there.
    std::string putFile(const std::string &name, std::size_t size, unsigned seed = 7)
    {
        // The generator is seeded with a fixed number, so a seed and size give the same bytes in
        // every run, and another seed gives different contents.
        std::string content(size, '\0');
        std::mt19937 random(seed);
        for (char &byte : content)
            byte = static_cast<char>(random());
        // Each call overwrites `local`, so a comparison with it refers to the file put last.
        local = fs::path(folder_) / name;
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before a fetch can ask for them. Opening it also empties an earlier file of that name.
        std::ofstream(local, std::ios::binary) << content;
        if (scratch_)
            scratch_->giveToAccount(local.string());
        // With the root "/srv/ftp", for example, "/srv/ftp/promise-1/a.bin" becomes
        // "/promise-1/a.bin".
        return local.string().substr(prefix_.size());
    }

    // Starts a fetch of the server file at `path` as `entry`; the ending is written to `ending`.
    std::shared_ptr<PromiseProgress> fetch(const RemoteEntry &entry, const std::string &path, Ending &ending)
    {
        // Both callbacks keep a reference to `ending`, so it has to outlive the fetch; wait with
        // ends() before it goes out of scope.
        return fetchPromisedFile(
            [&ending](const std::optional<QUrl> &file, const std::optional<TransferError> &error) {
                ending.ended = true;
                ending.file = file;
                ending.error = error;
            },
            entry, path, service, promises,
            [&ending](const QString &text) {
                // Still unended at this moment means the report came first. With several reports,
                // the last one decides.
                ending.reportedFirst = !ending.ended;
                ending.reports.push_back(text);
            });
    }
    static RemoteEntry fileEntry(const std::string &name, std::optional<std::int64_t> size)
    {
        return RemoteEntry{name, RemoteEntry::Kind::file, size, std::nullopt, std::nullopt};
    }
    static bool ends(const Ending &ending)
    {
        // Turns the event loop while waiting, for a minute at most.
        return QTest::qWaitFor([&] { return ending.ended; }, 60000);
    }

    test::TestApplication application;
    test::TempFolder base;
    // Only the path is formed here. The fetch makes the folder itself, which lets a test see
    // whether a refused name got that far.
    fs::path promises = base.path() / "Support" / "Promises";
    std::shared_ptr<test::CountingService> service;
    fs::path local; // the server's file as this machine sees it

private:
    std::optional<test::ScratchFolder> scratch_;
    fs::path served_;
    std::string folder_;
    std::string prefix_;
    std::shared_ptr<FileService> inner_;
};

TEST_P(PromisedFileServerTest, CopiesTheServersFileWholeAndReplacesAnEarlierCopy)
{
    // Several blocks and a part of one.
    const std::string path = putFile("report.bin", 3 * promiseBlockSize + 1234);
    Ending ending;
    const auto progress = fetch(fileEntry("report.bin", 3 * promiseBlockSize + 1234), path, ending);
    // The total comes from the entry's size, so it is known before the fetch has ended.
    EXPECT_EQ(progress->totalUnitCount(), std::int64_t(3 * promiseBlockSize + 1234));
    ASSERT_TRUE(ends(ending));
    ASSERT_FALSE(ending.error) << ending.error->message();
    EXPECT_TRUE(ending.reports.empty());
    ASSERT_TRUE(ending.file);
    EXPECT_EQ(ending.file->toLocalFile().toStdString(), (promises / "report.bin").string());
    EXPECT_EQ(test::sha256sum(promises / "report.bin"), test::sha256sum(local));
    EXPECT_EQ(progress->completedUnitCount(), progress->totalUnitCount());
    EXPECT_TRUE(progress->isFinished());
    // The exact set of names also shows that no working file is left beside the copy.
    EXPECT_EQ(test::namesIn(promises), std::set<std::string>{"report.bin"});
    // The folder and the copy are open to their owner alone, whatever the file's mode on the
    // server.
    EXPECT_EQ(fs::status(promises).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(promises / "report.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // A second drag of a changed file with the same name: the new contents replace the old copy.
    putFile("report.bin", 5000, 11);
    Ending again;
    const auto second = fetch(fileEntry("report.bin", 5000), path, again);
    ASSERT_TRUE(ends(again));
    ASSERT_TRUE(again.file);
    // `local` now holds the 5000 new bytes, so equal sums show that nothing of the longer first
    // copy remains.
    EXPECT_EQ(test::sha256sum(promises / "report.bin"), test::sha256sum(local));
    EXPECT_EQ(test::namesIn(promises), std::set<std::string>{"report.bin"});
}

TEST_P(PromisedFileServerTest, AnEmptyFileAndAFileWithoutASizeArrive)
{
    // A size of zero is a known size, unlike the missing one further down.
    const std::string empty = putFile("empty.txt", 0);
    Ending first;
    const auto progress = fetch(fileEntry("empty.txt", 0), empty, first);
    ASSERT_TRUE(ends(first));
    ASSERT_TRUE(first.file);
    EXPECT_TRUE(fs::is_regular_file(promises / "empty.txt"));
    EXPECT_EQ(fs::file_size(promises / "empty.txt"), 0u);

    const std::string unsized = putFile("unsized.bin", 700'000);
    Ending second;
    const auto unknown = fetch(fileEntry("unsized.bin", std::nullopt), unsized, second);
    // A total of -1 stands for an unknown size; the completed count still follows the bytes.
    EXPECT_EQ(unknown->totalUnitCount(), -1);
    ASSERT_TRUE(ends(second));
    ASSERT_TRUE(second.file);
    EXPECT_EQ(test::sha256sum(promises / "unsized.bin"), test::sha256sum(local));
    EXPECT_EQ(unknown->completedUnitCount(), 700'000);
}

TEST_P(PromisedFileServerTest, AReadThatFailsHalfWayLeavesNothingAndIsReported)
{
    const std::string path = putFile("half.bin", 2 * promiseBlockSize + 10);
    // An earlier copy of the name goes before the read starts: the failed fetch leaves no file of that name.
    fs::create_directories(promises);
    std::ofstream(promises / "half.bin") << "earlier";
    // Shared, because the hook is stored as a copyable function and an atomic can't be copied.
    // Copies of the hook then count together.
    auto reads = std::make_shared<std::atomic<int>>(0);
    service->beforeRead = [reads] {
        if (++*reads == 2)
            throw TransferError(TransferErrorCategory::network, std::nullopt, "the connection was lost");
    };
    Ending ending;
    const auto progress = fetch(fileEntry("half.bin", 2 * promiseBlockSize + 10), path, ending);
    ASSERT_TRUE(ends(ending));
    EXPECT_FALSE(ending.file);
    ASSERT_TRUE(ending.error);
    EXPECT_EQ(ending.error->message(), "the connection was lost");
    EXPECT_EQ(ending.reports,
              std::vector<QString>{QStringLiteral("Could not fetch half.bin: the connection was lost")});
    EXPECT_TRUE(ending.reportedFirst);
    // The first read's bytes were written (SFTP reads less than a block at a time).
    EXPECT_GT(progress->completedUnitCount(), 0);
    // The second read throws before it delivers anything, so what was counted came from the first
    // read, which is one block at most.
    EXPECT_LE(progress->completedUnitCount(), std::int64_t(promiseBlockSize));
    EXPECT_TRUE(test::namesIn(promises).empty()) << "no working file and nothing at the target";
}

TEST_P(PromisedFileServerTest, ACancelledFetchEndsSilentlyAndLeavesNothing)
{
    const std::string path = putFile("long.bin", 3 * promiseBlockSize);
    // The second read waits, once begun, until the test lets it go (also when the test stops early).
    auto reading = std::make_shared<std::atomic<bool>>(false);
    auto released = std::make_shared<std::atomic<bool>>(false);
    // A shared pointer runs its deleter even when it holds null. Leaving the test by any path, a
    // failed ASSERT included, therefore frees the held read.
    const std::shared_ptr<void> releaseAtEnd(nullptr, [released](void *) { *released = true; });
    auto reads = std::make_shared<std::atomic<int>>(0);
    service->beforeRead = [reading, released, reads] {
        if (++*reads != 2)
            return;
        *reading = true;
        // Blocks the read itself while the test's event loop goes on turning. The hour is just an
        // upper limit; the release normally ends the wait.
        test::eventually([&] { return released->load(); }, std::chrono::hours(1),
                         std::chrono::milliseconds(1));
    };
    Ending ending;
    const auto progress = fetch(fileEntry("long.bin", 3 * promiseBlockSize), path, ending);
    // Cancelling before the second read has begun would test a fetch that had hardly started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reading->load(); }, 30000));
    // Cancelled before the read is let go, so the fetch already knows when the read returns. The
    // other way round, a third read could slip in, and the file is long enough to need one.
    progress->cancel();
    *released = true;
    ASSERT_TRUE(ends(ending));
    EXPECT_FALSE(ending.file);
    // A cancelled fetch still completes with an error, but the user gets no report of it.
    ASSERT_TRUE(ending.error);
    EXPECT_EQ(ending.error->category(), TransferErrorCategory::cancelled);
    EXPECT_TRUE(ending.reports.empty());
    EXPECT_TRUE(test::namesIn(promises).empty());
    EXPECT_LE(reads->load(), 2) << "no read after the cancellation";
}

TEST_P(PromisedFileServerTest, ANameThatCouldLeaveTheFolderTouchesNothing)
{
    // The server's file is real and readable, so a refusal can only be due to the entry's name.
    const std::string path = putFile("plain.txt", 100);
    // What lies beside the Promises folder, where the application's database lives.
    fs::create_directories(base.path() / "Support");
    // This is the file that "../corvane.sqlite" would hit: joined to Support/Promises it leads to
    // Support/corvane.sqlite.
    std::ofstream(base.path() / "Support" / "corvane.sqlite") << "database";
    for (const std::string &name :
         std::vector<std::string>{"..", ".", "../corvane.sqlite", "a\\b", "", "bad\nname"}) {
        SCOPED_TRACE(name);
        Ending ending;
        const auto progress = fetch(fileEntry(name, 100), path, ending);
        ASSERT_TRUE(ends(ending));
        EXPECT_FALSE(ending.file);
        ASSERT_EQ(ending.reports.size(), 1u);
        EXPECT_TRUE(ending.reports[0].startsWith(QStringLiteral("Could not fetch ")));
        EXPECT_FALSE(fs::exists(promises)) << "refused before the folder is made";
    }
    // The count covers all the names tried in the loop.
    EXPECT_EQ(service->readers.load(), 0) << "the server's file is never opened";
    EXPECT_EQ(test::namesIn(base.path() / "Support"), std::set<std::string>{"corvane.sqlite"});
    // sha256sum prints 64 hex digits and then a file name, hence the cut. printf adds no newline,
    // just as the stream above wrote none.
    EXPECT_EQ(test::sha256sum(base.path() / "Support" / "corvane.sqlite"),
              test::runCommand({"sh", "-c", "printf database | sha256sum"}).standardOutput.substr(0, 64));
}

INSTANTIATE_TEST_SUITE_P(Servers, PromisedFileServerTest,
                         testing::Values(Server::sftp, Server::scp, Server::ftp),
                         [](const auto &info) -> std::string {
                             // A new Server value needs a case here, because gtest refuses an
                             // empty name for a parameterised test.
                             switch (info.param) {
                             case Server::sftp:
                                 return "sftp";
                             case Server::scp:
                                 return "scp";
                             case Server::ftp:
                                 return "ftp";
                             }
                             return "";
                         });

} // namespace
} // namespace corvane
