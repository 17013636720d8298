// Copies between a pane on this computer and a pane showing the inside of an archive, through the application
// model in a private home, with archives made by Info-ZIP and bsdtar: a file copied out arrives byte for byte
// through the queue, and every road into the archive, or a move out of it, is refused with the archive's own
// sentence and writes nothing anywhere, not even into a folder whose name looks like the archive location. A
// copy out left unfinished by a restart reads the archive again when it is resumed. The pane shows each
// entry's date, and a file or folder copied out keeps it.

#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneArchive.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Sync/SyncController.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::await;

// Bytes no text tool would keep as they are: every byte value, several times over.
std::string awkwardBytes()
{
    std::string bytes;
    for (int round = 0; round < 300; ++round)
        for (int value = 0; value < 256; ++value)
            bytes.push_back(static_cast<char>((value * 7 + round) & 0xFF));
    return bytes;
}

struct ArchiveKind {
    const char *name;
    const char *archive; // the archive's file name
    const char *pack;    // the shell command that packs the current folder's "docs" into it
};

// The left side, focused, is inside an archive of "docs/report.bin" and "docs/notes.txt"; the right side
// shows an ordinary folder, "to".
class ArchivePaneTransferTest : public testing::TestWithParam<ArchiveKind> {
protected:
    void SetUp() override
    {
        const fs::path tree = home.home() / "tree";
        test::writeFile(tree / "docs" / "report.bin", awkwardBytes());
        test::writeFile(tree / "docs" / "notes.txt", "notes\n");
        ASSERT_EQ(test::exitCodeIn(tree, {"touch", "-d", "2019-06-07 08:09:10 UTC", "docs/report.bin"}), 0);
        ASSERT_EQ(test::exitCodeIn(tree, {"touch", "-d", "2004-02-29 23:59:58 UTC", "docs/notes.txt"}), 0);
        fs::create_directories(from);
        fs::create_directories(to);
        archive = from / GetParam().archive;
        const auto packed = test::runCommand(
            {"sh", "-c",
             "cd '" + tree.string() + "' && " + GetParam().pack + " '" + archive.string() + "' docs"});
        ASSERT_EQ(packed.exitCode, 0);

        model = std::make_unique<AppModel>();
        model->sides().setFocusedPaneIsLeft(true);
        await(left().navigation().navigate(from.string()));
        await(left().navigation().reload(false));
        const auto failure = test::awaitedValue(openArchive(left(), archive.string()));
        ASSERT_EQ(failure, std::nullopt) << *failure;
        await(left().navigation().navigate(archive.string() + "!/docs"));
        await(right().navigation().navigate(to.string()));
        await(right().navigation().reload(false));
    }

    PaneModel &left() const { return model->sides().left().currentTab(); }
    PaneModel &right() const { return model->sides().right().currentTab(); }
    std::string notice() const { return model->messages().notice().value_or(QString()).toStdString(); }

    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
    fs::path from = home.home() / "from";
    fs::path to = home.home() / "to";
    fs::path archive;
};

// The entries' dates as the archive keeps them: to the second, and Info-ZIP's DOS fields to two seconds.
const Date reportDate{std::chrono::sys_days{std::chrono::year{2019} / 6 / 7} + std::chrono::hours{8} +
                      std::chrono::minutes{9} + std::chrono::seconds{10}};
const Date notesDate{std::chrono::sys_days{std::chrono::year{2004} / 2 / 29} + std::chrono::hours{23} +
                     std::chrono::minutes{59} + std::chrono::seconds{58}};

TEST_P(ArchivePaneTransferTest, ThePaneShowsEachEntrysDate)
{
    std::map<std::string, std::optional<Date>> shown;
    for (const RemoteEntry &entry : left().entries().visibleEntries().entries)
        shown[entry.name] = entry.modifiedAt;
    EXPECT_EQ(shown, (std::map<std::string, std::optional<Date>>{{"notes.txt", notesDate},
                                                                 {"report.bin", reportDate}}));
}

TEST_P(ArchivePaneTransferTest, AFileCopiedOutArrivesByteForByteWithItsEntrysDate)
{
    left().selection().focusEntry("report.bin");
    model->transfers().requestTransfer(TransferOperation::copy);
    ASSERT_TRUE(model->transfers().pendingTransfer().has_value()) << notice();
    await(model->transfers().confirmPendingTransfer(ConflictPolicy::ask));
    ASSERT_TRUE(test::queueSettled(model->queue()));

    ASSERT_TRUE(fs::exists(to / "report.bin")) << model->queue().notice().value_or(QString()).toStdString();
    EXPECT_EQ(test::readFile(to / "report.bin"), awkwardBytes());
    EXPECT_EQ(fs::file_size(to / "report.bin"), awkwardBytes().size());
    EXPECT_EQ(toDate(std::chrono::file_clock::to_sys(fs::last_write_time(to / "report.bin"))), reportDate);
    EXPECT_EQ(model->queue().notice(), std::nullopt);
}

// A folder copied out keeps its entry's date, and so does each folder inside it, though files were written
// into them after they were made.
TEST_P(ArchivePaneTransferTest, AFolderCopiedOutKeepsItsEntrysDateAndSoDoTheFoldersInside)
{
    const fs::path tree = home.home() / "site";
    test::writeFile(tree / "sub" / "inner" / "deep.txt", "deep\n");
    test::writeFile(tree / "sub" / "top.txt", "top\n");
    ASSERT_EQ(test::exitCodeIn(tree, {"touch", "-d", "2024-03-05 10:20:30 UTC", "sub/inner"}), 0);
    ASSERT_EQ(test::exitCodeIn(tree, {"touch", "-d", "2021-01-02 03:04:06 UTC", "sub"}), 0);
    // Named as the fixture's archive, "docs" made "site".
    const fs::path site = from / ("site" + std::string(GetParam().archive).substr(4));
    const std::string packed = std::string(GetParam().pack) + " '" + site.string() + "' sub";
    ASSERT_EQ(test::runCommand({"sh", "-c", "cd '" + tree.string() + "' && " + packed}).exitCode, 0);
    await(left().navigation().leaveArchive());
    const auto failure = test::awaitedValue(openArchive(left(), site.string()));
    ASSERT_EQ(failure, std::nullopt) << *failure;

    left().selection().focusEntry("sub");
    model->transfers().requestTransfer(TransferOperation::copy);
    ASSERT_TRUE(model->transfers().pendingTransfer().has_value()) << notice();
    await(model->transfers().confirmPendingTransfer(ConflictPolicy::ask));
    ASSERT_TRUE(test::queueSettled(model->queue()));
    ASSERT_EQ(test::readFile(to / "sub" / "inner" / "deep.txt"), "deep\n");

    const auto dateOf = [](const fs::path &path) {
        return toDate(std::chrono::file_clock::to_sys(fs::last_write_time(path)));
    };
    const Date inner{std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + std::chrono::hours{10} +
                     std::chrono::minutes{20} + std::chrono::seconds{30}};
    const Date sub{std::chrono::sys_days{std::chrono::year{2021} / 1 / 2} + std::chrono::hours{3} +
                   std::chrono::minutes{4} + std::chrono::seconds{6}};
    // Set once the job has ended, after the queue says so.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dateOf(to / "sub") == sub; }, 10000));
    EXPECT_EQ(dateOf(to / "sub" / "inner"), inner);
    EXPECT_EQ(dateOf(to / "sub"), sub);
}

// A copy out of the archive that a restart left unfinished reads the archive again at Resume.
TEST_P(ArchivePaneTransferTest, ARestoredCopyOutArrivesByteForByteAfterResume)
{
    const std::string source = archive.string() + "!/docs/report.bin";
    test::savedCopy(home.database(), std::nullopt, source, (to / "report.bin").string());
    // A folder named like the archive location: a restored copy that took it for a local path would read
    // this instead.
    test::writeFile(fs::path(archive.string() + "!") / "docs" / "report.bin", "not from the archive");
    await(model->start());
    EXPECT_EQ(model->queue().notice(), "1 paused job waits for you to continue it.");
    ASSERT_EQ(model->queue().rows().size(), 1u);

    model->queue().transferQueues().resumeAll();
    ASSERT_TRUE(test::queueSettled(model->queue()));
    EXPECT_EQ(model->queue().rows().front().state, TransferState::completed)
        << model->queue().rows().front().detail.value_or("");
    EXPECT_EQ(test::readFile(to / "report.bin"), awkwardBytes());
}

TEST_P(ArchivePaneTransferTest, NothingGoesIntoTheArchiveAndNothingMovesOutOfIt)
{
    // A folder named like the archive location: a copy that took the location for a local path would land
    // here.
    const fs::path lookalike = archive.string() + "!/docs";
    fs::create_directories(lookalike);
    test::writeFile(to / "letter.txt", "letter\n");
    const std::string archiveBytes = test::readFile(archive);
    const std::string writing =
        "Corvane cannot write into an archive. Unpack it, change what you need, and pack it again.";

    // The copy key with the archive on the other side.
    model->sides().setFocusedPaneIsLeft(false);
    await(right().navigation().reload(false));
    right().selection().focusEntry("letter.txt");
    model->transfers().requestTransfer(TransferOperation::copy);
    EXPECT_FALSE(model->transfers().pendingTransfer().has_value());
    EXPECT_EQ(notice(), writing);
    model->messages().setMessage(AppMessage::notice, std::nullopt);

    // Dropped or pasted files take the queue's road directly.
    await(model->transfers().queueTransfer({(to / "letter.txt").string()}, nullptr, left(), std::nullopt,
                                           TransferOperation::copy, std::nullopt));
    EXPECT_EQ(notice(), writing);
    EXPECT_TRUE(model->queue().rows().empty());

    // A synchronisation may write to either side.
    model->messages().setMessage(AppMessage::notice, std::nullopt);
    model->sync().synchronise();
    EXPECT_EQ(model->requests().sync(), nullptr);
    EXPECT_EQ(notice(), writing);

    // A move out of the archive would delete from it.
    model->sides().setFocusedPaneIsLeft(true);
    left().selection().focusEntry("notes.txt");
    model->transfers().requestTransfer(TransferOperation::move);
    EXPECT_FALSE(model->transfers().pendingTransfer().has_value());
    EXPECT_EQ(notice(),
              "Corvane cannot delete from an archive. Unpack it, change what you need, and pack it again.");

    EXPECT_TRUE(fs::is_empty(lookalike));
    EXPECT_FALSE(fs::exists(to / "notes.txt"));
    EXPECT_EQ(test::readFile(archive), archiveBytes);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArchivePaneTransferTest,
                         testing::Values(ArchiveKind{"zip", "docs.zip", "zip -qr"},
                                         ArchiveKind{"tarGz", "docs.tar.gz", "bsdtar -czf"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
