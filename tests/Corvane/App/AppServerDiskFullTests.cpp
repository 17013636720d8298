// A copy into a server folder that fills up, as a person runs it through the application model against the
// test sshd: the folder is a small tmpfs of its own (mounted for the test as the test account's, unmounted
// after). The first file that finds no room fails with words that say the server's disk is full, at once
// (never a retry that fights the others for the space) and without its partial file; the rest of the job
// waits rather than filling the disk again; Cancel leaves no partial file there.

#include "Corvane/App/AppModel.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/TransfersController.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/Files.h"

#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <set>

#include <sys/mount.h>

namespace corvane {
namespace {

using test::await;
using test::awaitedValue;

constexpr int patienceMs = 90'000;
const std::string fullWords =
    "the disk on the server is full (or your quota is used up). Make room there, then retry.";

std::string randomBytes(std::size_t count, std::uint64_t seed)
{
    std::mt19937_64 generator(seed);
    std::string bytes(count, '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

class AppServerDiskFullTest : public test::SftpServerTest {
protected:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        small = folder->makeFolder("small");
        struct stat owner {};
        ASSERT_EQ(::stat(small.c_str(), &owner), 0);
        const std::string options =
            "size=2m,mode=0755,uid=" + std::to_string(owner.st_uid) + ",gid=" + std::to_string(owner.st_gid);
        if (::mount("corvane-test", small.c_str(), "tmpfs", 0, options.c_str()) != 0)
            GTEST_SKIP() << "a small tmpfs could not be mounted for the full server folder: "
                         << std::strerror(errno);
        mounted = true;
        profile = test::serverProfile(
            "Small server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
        profile->authMethod = AuthMethod::privateKey;
        profile->privateKeyPath = server.key;
    }
    void TearDown() override
    {
        bot.reset();
        model.reset();
        if (mounted)
            ::umount2(small.c_str(), MNT_DETACH);
        SftpServerTest::TearDown();
    }

    AppModel &app()
    {
        if (!model) {
            model = std::make_unique<AppModel>();
            bot = std::make_unique<test::AnsweringBot>(model->interactions());
            bot->rule = test::acceptAndType("");
        }
        return *model;
    }
    std::vector<QueueRow> rows() const { return model->queue().rows(); }
    bool anyRow(const std::function<bool(const QueueRow &)> &holds) const
    {
        const std::vector<QueueRow> all = rows();
        return std::ranges::any_of(all, holds);
    }
    std::set<std::string> partialFiles() const
    {
        std::set<std::string> found;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(small))
            if (entry.path().filename().string().find(".corvane-part-") != std::string::npos)
                found.insert(entry.path().string());
        return found;
    }

    std::string small;
    bool mounted = false;
    test::AppHome home;
    test::TestApplication application;
    std::optional<ConnectionProfile> profile;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<test::AnsweringBot> bot;
};

TEST_F(AppServerDiskFullTest, FullDiskFailsInWordsAtOnceHoldsTheRestAndCancelLeavesNoPartialFile)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::filesystem::path site = home.home() / "site";
    for (int index = 0; index < 4; ++index)
        test::writeFile(site / ("part" + std::to_string(index) + ".bin"), randomBytes(900 * 1024, index));
    await(app().start());
    ASSERT_TRUE(awaitedValue(app().profiles().save(*profile, std::nullopt)));
    PaneModel &pane = app().sides().right().currentTab();
    const auto service = test::awaited(app().connections().service(*profile));
    ASSERT_NE(service, nullptr);
    await(pane.navigation().attachService(service, small, *profile));
    // Every state a row passes through, as the panel is told of it.
    std::set<TransferState> seen;
    QObject::connect(&app().queue(), &QAbstractItemModel::dataChanged, &app().queue(),
                     [&](const QModelIndex &first, const QModelIndex &last) {
                         for (int row = first.row(); row <= last.row(); ++row)
                             if (const auto state = app().queue().stateAt(row))
                                 seen.insert(*state);
                     });

    await(app().transfers().queueTransfer({site.string()}, nullptr, pane, std::nullopt,
                                          TransferOperation::copy, ConflictPolicy::replace));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return anyRow([](const QueueRow &row) { return row.state == TransferState::failed; }); },
        patienceMs))
        << "a file finds no room";
    // The rest of the job is held: nothing runs on, nothing is waiting to be retried.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !anyRow([](const QueueRow &row) {
                return row.state != TransferState::failed && row.state != TransferState::paused &&
                       row.state != TransferState::queued && row.state != TransferState::completed;
            });
        },
        patienceMs));
    const QueueModel &queue = app().queue();
    for (int index = 0; index < queue.rowCount(); ++index) {
        if (queue.stateAt(index) != TransferState::failed)
            continue;
        const QString shown = queue.data(queue.index(index), QueueModel::detailRole).toString();
        EXPECT_TRUE(shown.contains(QString::fromStdString(server.host + ": " + fullWords)))
            << shown.toStdString();
    }
    // A file that shared the connection the full disk ended may have been scheduled for a retry before the
    // hold landed; the hold takes it back (the wait above), and nothing ran again.
    EXPECT_FALSE(anyRow([](const QueueRow &row) { return row.attempts > 1; }))
        << "a full disk is not retried";
    EXPECT_FALSE(seen.contains(TransferState::waitingForNetwork));
    const auto jobID = rows().front().jobID;
    EXPECT_EQ(queue.jobStates().at(jobID), TransferState::paused) << "the job waits for room";
    for (const QueueRow &row : rows()) {
        if (row.state != TransferState::failed)
            continue;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !std::filesystem::exists(row.targetPath + ".corvane-part-" + row.id.toString()); },
            patienceMs))
            << "the failed file's partial file goes, so the disk is not kept full";
    }

    app().queue().transferQueues().cancelAll();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !anyRow([](const QueueRow &row) { return !isTerminal(row.state); }); }, patienceMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return partialFiles().empty(); }, patienceMs))
        << "left: " << (partialFiles().empty() ? std::string() : *partialFiles().begin());
}

} // namespace
} // namespace corvane
