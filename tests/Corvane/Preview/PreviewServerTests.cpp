// Preview copies fetched from the test sshd and vsftpd: the copy is the server's file, a second look is
// served from the cache without the server, a file touched on the server is fetched anew, and the question
// guards a file of unknown size.

#include "Corvane/Preview/PreviewModel.h"
#include "FTPAdapter/FTPSession.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Preview/PreviewTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/FTPAdapter/FTPTestAccount.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::awaitedValue;

// Runs the preview model against a real SSH or FTP server, picked by the test parameter. SetUp
// opens a session over a folder that this machine also reaches as plain files, and wraps it in a
// service that counts readers. Tests write a file locally, take its entry from the server's
// listing, fetch it through the model and compare digests. Each file thus has two paths, a local
// one for writing and checking and a server one for requests.
enum class Server { sshd, vsftpd };

class PreviewServerTest : public testing::TestWithParam<Server> {
protected:
    void SetUp() override
    {
        if (GetParam() == Server::sshd) {
            CORVANE_REQUIRE_SERVER_VAR(host, "CORVANE_TEST_SSH_HOST");
            CORVANE_REQUIRE_SERVER_VAR(port, "CORVANE_TEST_SSH_PORT");
            CORVANE_REQUIRE_SERVER_VAR(user, "CORVANE_TEST_SSH_USER");
            CORVANE_REQUIRE_SERVER_VAR(key, "CORVANE_TEST_SSH_KEY_ED25519");
            CORVANE_REQUIRE_SERVER_VAR(scratch, "CORVANE_TEST_SSH_SCRATCH");
            const test::SftpServer server{host, std::stoll(port), user, key, scratch, {}};
            scratch_.emplace(scratch);
            folder_ = scratch_->path();
            inner_ = test::openSftpSession(server, server.port);
        } else {
            CORVANE_REQUIRE_FTP_ACCOUNT(account);
            // The random part keeps runs that share the account's root apart.
            served_ = fs::path(account.root) / ("preview-" + Uuid::random().toString());
            fs::create_directory(served_);
            // The server may act as another user than the one running the test, so the folder is
            // opened to everyone.
            fs::permissions(served_, fs::perms::all);
            folder_ = served_.string();
            // Kept so that putFile can cut it off, because the FTP side sees paths relative to the
            // account's root. In the SSH case it stays empty and both paths are the same.
            prefix_ = account.root;
            inner_ = FTPSession::create(account.plainEndpoint,
                                        FTPCredentials{account.user, account.password, std::nullopt});
        }
        service = std::make_shared<test::CountingService>(inner_);
    }
    void TearDown() override
    {
        // served_ is set in the FTP case alone; it is empty for SSH and when SetUp stopped early,
        // and then nothing is removed here. The error code overload keeps a failed removal from
        // throwing.
        std::error_code ignored;
        if (!served_.empty())
            fs::remove_all(served_, ignored);
    }

    // Puts a file of `size` random bytes on the server; its path there.
    std::string putFile(const std::string &name, std::size_t size)
    {
        std::string content(size, '\0');
        // The fixed seed gives the same bytes on every run, while their irregular pattern lets the
        // digest reveal lost or misplaced blocks.
        std::mt19937 random(7);
        for (char &byte : content)
            byte = static_cast<char>(random());
        local = fs::path(folder_) / name;
        // The file is closed at the end of this statement, so it is complete before it is handed
        // to the account.
        std::ofstream(local, std::ios::binary) << content;
        if (scratch_)
            scratch_->giveToAccount(local.string());
        // With a root of "/data" and a file at "/data/preview-1/a.log", five characters are cut
        // and "/preview-1/a.log" remains. The root must have no trailing slash for the result to
        // keep its leading one.
        return local.string().substr(prefix_.size());
    }
    // The file's entry as the pane has it: from the listing of its folder.
    RemoteEntry listed(const std::string &path)
    {
        // For "/pub/a.log" the slash is at 4, so "/pub" is listed and "a.log" looked for. For
        // "/a.log" it is at 0, and the maximum with 1 makes the folder "/" instead of an empty
        // string. The path must hold a slash.
        const std::size_t slash = path.rfind('/');
        for (const RemoteEntry &entry :
             service->listDirectory(path.substr(0, std::max<std::size_t>(slash, 1)), {}))
            if (entry.name == path.substr(slash + 1))
                return entry;
        // The ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded and an empty entry returned.
        ADD_FAILURE() << path << " is not listed";
        return {};
    }
    QFuture<std::optional<QUrl>> copyOf(const RemoteEntry &entry, const std::string &path)
    {
        return model.localCopy(entry, path, QStringLiteral("test server"), service);
    }

    test::TestApplication application;
    test::TempFolder base;
    PreviewModel model{base.path()};
    std::shared_ptr<test::CountingService> service;
    fs::path local; // the server's file as this machine sees it

private:
    std::optional<test::ScratchFolder> scratch_;
    fs::path served_;
    std::string folder_;
    std::string prefix_;
    std::shared_ptr<FileService> inner_;
};

TEST_P(PreviewServerTest, FetchesOnceServesFromTheCacheAndFetchesATouchedFileAnew)
{
    const std::string path = putFile("photo.raw", 3'000'000);
    const RemoteEntry entry = listed(path);
    ASSERT_EQ(entry.size, 3'000'000);

    const std::optional<QUrl> first = awaitedValue(copyOf(entry, path));
    ASSERT_TRUE(first) << model.message().value_or("").toStdString();
    const fs::path copy = first->toLocalFile().toStdString();
    EXPECT_EQ(test::sha256sum(copy), test::sha256sum(local));
    EXPECT_EQ(test::modeText(model.directory()), "700");
    EXPECT_EQ(test::modeText(copy), "600");
    EXPECT_EQ(awaitedValue(copyOf(entry, path)), first);
    EXPECT_EQ(service->readers, 1) << "the second look is served from the cache";

    // Touched: an older time where the server's listing tells times (sshd); vsftpd's listing here tells
    // none, so the file also grows.
    if (!entry.modifiedAt)
        std::ofstream(local, std::ios::binary | std::ios::app) << "more";
    // Done after the append, since writing would set the time to now again. 400 days is more than
    // a year, so even a listing that gives dates without hours shows the change.
    fs::last_write_time(local, fs::last_write_time(local) - std::chrono::hours(24 * 400));
    const RemoteEntry touched = listed(path);
    // If the listing had not changed, the cache could rightly answer the next request and the
    // checks below would prove nothing.
    ASSERT_NE(touched, entry);
    const std::optional<QUrl> second = awaitedValue(copyOf(touched, path));
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(service->readers, 2);
    EXPECT_EQ(test::sha256sum(second->toLocalFile().toStdString()), test::sha256sum(local));
    EXPECT_EQ(test::namesIn(model.directory()).size(), 2u) << "the earlier copy stays until it is pruned";
}

TEST_P(PreviewServerTest, AFileOfUnknownSizeIsFetchedOnlyAfterYes)
{
    const std::string path = putFile("stream.log", 1000);
    RemoteEntry entry = listed(path);
    // The listing does give a size; it is dropped to put the entry in the state that needs a
    // question.
    entry.size.reset();

    QFuture<std::optional<QUrl>> declined = copyOf(entry, path);
    ASSERT_TRUE(model.pendingConfirmation());
    model.answerConfirmation(false);
    EXPECT_EQ(awaitedValue(declined), std::nullopt);
    EXPECT_EQ(service->readers, 0);

    QFuture<std::optional<QUrl>> accepted = copyOf(entry, path);
    model.answerConfirmation(true);
    const std::optional<QUrl> copy = awaitedValue(accepted);
    ASSERT_TRUE(copy);
    EXPECT_EQ(test::sha256sum(copy->toLocalFile().toStdString()), test::sha256sum(local));
}

INSTANTIATE_TEST_SUITE_P(PreviewModel, PreviewServerTest, testing::Values(Server::sshd, Server::vsftpd),
                         [](const testing::TestParamInfo<Server> &info) {
                             return info.param == Server::sshd ? "sshd" : "vsftpd";
                         });

} // namespace
} // namespace corvane
