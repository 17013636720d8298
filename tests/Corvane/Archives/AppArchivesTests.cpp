// Pack, unpack and join through the application model in a private home: the archive names, what Info-ZIP's
// `unzip` finds in them, the refusals, names already taken in the destination, parts cut by coreutils'
// `split` put back together byte for byte, a destination pane pointed at another server meanwhile, and a
// result for a pane on the test sshd queued as an upload.

#include "Corvane/App/AppModel.h"
#include "Corvane/Archives/ArchivesController.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/UnfinishedFailure.h"
#include "LocalFS/LocalFileService.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"
#include "tests/SFTPAdapter/SftpTestServer.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::await;
using Names = std::vector<std::string>;

std::string sha256(const fs::path &file)
{
    return test::runCommand({"sha256sum", file.string()}).standardOutput.substr(0, 64);
}

Names zipNames(const fs::path &archive)
{
    Names names;
    const std::string listing = test::runCommand({"unzip", "-Z1", archive.string()}).standardOutput;
    for (std::size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1)
        names.push_back(listing.substr(start, end - start));
    std::ranges::sort(names);
    return names;
}

// The left side, focused, shows "from"; the right side shows "to".
class AppArchivesTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(from);
        fs::create_directories(to);
        model = std::make_unique<AppModel>();
        model->sides().setFocusedPaneIsLeft(true);
    }

    PaneModel &left() const { return model->sides().left().currentTab(); }
    PaneModel &right() const { return model->sides().right().currentTab(); }
    // Lists both sides again and marks `names` on the left (the cursor alone when one).
    void target(const Names &names)
    {
        await(left().navigation().navigate(from.string()));
        await(left().navigation().reload(false));
        await(right().navigation().navigate(to.string()));
        await(right().navigation().reload(false));
        if (names.size() == 1)
            left().selection().focusEntry(names.front());
        else
            left().marks().replaceMarks(NameSet(std::span<const std::string>(names)));
    }
    std::string failure() const
    {
        return model->messages().operationFailure().value_or(QString()).toStdString();
    }
    // The working folders left in the temporary folder.
    Names leftovers() const
    {
        Names names;
        for (const auto &item : fs::directory_iterator(home.temporaryFolder()))
            if (item.path().filename().string().starts_with("corvane-"))
                names.push_back(item.path().filename().string());
        return names;
    }

    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
    fs::path from = home.home() / "Holiday";
    fs::path to = home.home() / "to";
};

TEST_F(AppArchivesTest, PackNamesTheArchiveAfterItsTargetsAndTakesTheNextFreeName)
{
    test::writeFile(from / "Report.final.txt", "report");
    test::writeFile(from / "beach.jpg", "beach");
    test::writeFile(from / "Photos" / "one.jpg", "one");
    test::writeFile(from / "Photos" / "2026" / "two.jpg", "two");
    fs::create_directories(from / "Photos" / "empty");

    target({"Report.final.txt"});
    await(model->archives().pack(true));
    EXPECT_EQ(zipNames(to / "Report.final.zip"), Names{"Report.final.txt"});
    EXPECT_EQ(test::runCommand({"unzip", "-tq", (to / "Report.final.zip").string()}).exitCode, 0);

    target({"Photos"});
    await(model->archives().pack(true));
    EXPECT_EQ(zipNames(to / "Photos.zip"), (Names{"Photos/2026/two.jpg", "Photos/one.jpg"}));

    // Several targets are named after their folder; a name taken in any case gets the next free one.
    test::writeFile(to / "holiday.zip", "taken");
    target({"Report.final.txt", "beach.jpg"});
    await(model->archives().pack(true));
    EXPECT_EQ(zipNames(to / "Holiday 2.zip"), (Names{"Report.final.txt", "beach.jpg"}));
    EXPECT_EQ(test::readFile(to / "holiday.zip"), "taken");
    // Into the focused pane itself.
    await(model->archives().pack(false));
    EXPECT_TRUE(fs::exists(from / "Holiday.zip"));

    // An entry of a flat listing is named by its path below the folder; the archive by its last component.
    left().flat().showBranch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return left().flat().title() && !left().flat().isWalking(); }, 10000));
    left().marks().replaceMarks({});
    left().selection().focusEntry("Photos/one.jpg");
    await(model->archives().pack(true));
    EXPECT_EQ(zipNames(to / "one.zip"), Names{"Photos/one.jpg"});
    EXPECT_EQ(failure(), "");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AppArchivesTest, RefusalsGiveTheirTextsAndLeaveNothingBehind)
{
    fs::create_directories(from / "Empty" / "inner");
    test::writeFile(from / "notes.txt", "notes");
    test::writeFile(from / "movie.mkv", "movie");

    target({"Empty"});
    await(model->archives().pack(true));
    EXPECT_EQ(failure(), "There are no files to pack — a folder with nothing in it makes an empty archive.");
    target({"notes.txt"});
    await(model->archives().unpack(true));
    EXPECT_EQ(failure(), "Corvane unpacks ZIP, tar, 7z and rar archives. notes.txt is none of those.");
    target({"movie.mkv"});
    await(model->archives().joinParts());
    EXPECT_EQ(failure(), "Put the cursor on the first part — the one ending .001 — and join from there.");

    test::writeFile(from / "broken.zip", "no archive");
    target({"broken.zip"});
    await(model->archives().unpack(true));
    EXPECT_EQ(failure(), "this file is not a ZIP archive");
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(fs::is_empty(to));
}

TEST_F(AppArchivesTest, UnpackDeliversTheTopLevelItemsAndLeavesTakenNamesAlone)
{
    const fs::path tree = home.home() / "tree";
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "Docs/inner.txt"})
        test::writeFile(tree / name, name);
    test::runCommand({"sh", "-c",
                      "cd '" + tree.string() + "' && zip -qr '" + (from / "data.zip").string() +
                          "' . && bsdtar -czf '" + (from / "data.tar.gz").string() + "' ."});

    target({"data.zip"});
    await(model->archives().unpack(true));
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(test::readFile(to / "Docs" / "inner.txt"), "Docs/inner.txt");
    EXPECT_EQ(test::readFile(to / "d.txt"), "d.txt");

    // Every one of the five is there now: nothing went in, so the alert names all five; nothing is replaced.
    test::writeFile(to / "a.txt", "kept");
    target({"data.tar.gz"});
    await(model->archives().unpack(true));
    EXPECT_EQ(failure(),
              "5 items were left alone because something of that name is already there: Docs, a.txt, "
              "b.txt, c.txt, d.txt.");
    EXPECT_EQ(test::readFile(to / "a.txt"), "kept");
    EXPECT_TRUE(leftovers().empty());
}

// Extract Here into a folder that already holds some of the archive's entries: what went in and what was left
// alone are named in a notice, never an alert that nothing ran.
TEST_F(AppArchivesTest, ExtractHereSaysWhatWentInAndWhatWasLeftAlone)
{
    const fs::path tree = home.home() / "site";
    for (const char *name : {"pages/one.html", "pages/two.html", "readme.txt", "index.html"})
        test::writeFile(tree / name, name);
    test::runCommand(
        {"sh", "-c", "cd '" + tree.string() + "' && zip -qr '" + (from / "site.zip").string() + "' ."});
    test::writeFile(from / "readme.txt", "mine");

    target({"site.zip"});
    await(model->archives().unpack(false));
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(model->messages().notice(),
              QString("2 items were put in %1: index.html, pages. 1 item was left alone because something of "
                      "that name is already there: readme.txt.")
                  .arg(QString::fromStdString(from.string())));
    EXPECT_EQ(test::readFile(from / "pages" / "two.html"), "pages/two.html");
    EXPECT_EQ(test::readFile(from / "readme.txt"), "mine");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AppArchivesTest, JoinPutsSplitPartsBackTogetherAndRefusesATakenOutput)
{
    const fs::path original = home.home() / "movie.bin";
    test::writeFile(original, std::string(1'500'000, 'm') + std::string(1'200'000, 'n'));
    test::runCommand({"split", "-b", "1M", "-d", "-a", "3", "--numeric-suffixes=1", original.string(),
                      (from / "movie.bin.").string()});
    ASSERT_TRUE(fs::exists(from / "movie.bin.003"));

    target({"movie.bin.001"});
    await(model->archives().joinParts());
    EXPECT_EQ(model->messages().notice(), QString("movie.bin put back together."));
    EXPECT_EQ(sha256(to / "movie.bin"), sha256(original));
    EXPECT_EQ(test::runCommand({"sh", "-c", "cat '" + (from / "movie.bin.").string() + "'0* | sha256sum"})
                  .standardOutput.substr(0, 64),
              sha256(to / "movie.bin"));

    // From the second part as well; the output is there now and stays as it is.
    test::writeFile(to / "movie.bin", "an older file");
    target({"movie.bin.002"});
    await(model->archives().joinParts());
    EXPECT_EQ(failure(), "movie.bin already exists.");
    EXPECT_EQ(test::readFile(to / "movie.bin"), "an older file");
}

// The alert's heading follows what happened: a join refused before it wrote anything "did not run"; one that
// failed, or was discarded, once it had begun writing "did not finish".
TEST_F(AppArchivesTest, AFailedJoinIsHeadedByWhetherItBeganWriting)
{
    struct Case {
        const char *name;
        std::function<void()> arrange; // the parts of "data.bin" in "from"
        std::string failure;
        bool ran;
    };
    const auto parts = [&](std::initializer_list<int> numbers) {
        for (const int number : numbers)
            test::writeFile(from / ("data.bin.00" + std::to_string(number)),
                            "part " + std::to_string(number));
    };
    const std::vector<Case> cases{
        {"a gap in the parts",
         [&] {
             parts({1, 3});
         },
         "part 002 is missing, so the file cannot be put back together", false},
        {"the output already there",
         [&] {
             parts({1});
             test::writeFile(to / "data.bin", "older");
         },
         "data.bin already exists.", false},
        {"a part that cannot be read",
         [&] {
             parts({1});
             fs::create_directories(from / "data.bin.002"); // found by its name, unreadable as a file
         },
         "", true},
        {"a checksum that does not match",
         [&] {
             parts({1, 2});
             test::writeFile(from / "data.bin.crc", "data.bin 00000000\n");
         },
         "", true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove_all(from);
        fs::remove_all(to);
        fs::create_directories(from);
        fs::create_directories(to);
        row.arrange();
        target({"data.bin.001"});
        await(model->archives().joinParts());
        if (!row.failure.empty()) {
            EXPECT_EQ(failure(), row.failure);
        }
        EXPECT_NE(failure(), "");
        EXPECT_EQ(UnfinishedFailure::isShown(model->messages()), row.ran);
        model->messages().setMessage(AppMessage::operationFailure, std::nullopt);
    }
}

// The destination is taken at the command: pointed at a server meanwhile, it gets nothing, and the archive
// stays in its working folder, which the alert names.
TEST_F(AppArchivesTest, ADestinationMovedToAServerKeepsTheWorkingFolderAndNamesIt)
{
    test::writeFile(from / "a.txt", "alpha");
    target({"a.txt"});
    const QFuture<void> packed = model->archives().pack(true);
    const ConnectionProfile profile =
        test::serverProfile("Elsewhere", Endpoint{"127.0.0.1", 22, TransferProtocol::sftp}, "someone");
    right().navigation().attachService(model->localService(), to.string(), profile);
    await(packed);
    const Names kept = leftovers();
    ASSERT_EQ(kept.size(), 1u);
    const fs::path folder = home.temporaryFolder() / kept.front();
    EXPECT_EQ(failure(),
              "The pane moved to another server while this was being made, so nothing was sent. It is in " +
                  folder.string() + ".");
    EXPECT_EQ(zipNames(folder / "a.zip"), Names{"a.txt"});
    EXPECT_FALSE(fs::exists(to / "a.zip"));
}

// A server pane as the destination: the archive is queued as an upload to the test sshd; joining into it is
// refused before anything is read.
class AppArchivesServerTest : public test::SftpServerTest {
protected:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fs::create_directories(from);
        model = std::make_unique<AppModel>();
        bot = std::make_unique<test::AnsweringBot>(model->interactions());
        bot->rule = test::acceptAndType("");
        model->sides().setFocusedPaneIsLeft(true);
        profile = test::serverProfile(
            "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
        profile->authMethod = AuthMethod::privateKey;
        profile->privateKeyPath = server.key;
        profile->remotePath = folder->path();
        ASSERT_TRUE(test::awaitedValue(model->profiles().save(*profile, std::nullopt)));
        const auto service = test::awaited(model->connections().service(*profile));
        ASSERT_NE(service, nullptr);
        await(model->sides().right().currentTab().navigation().attachService(service, folder->path(),
                                                                             *profile));
    }

    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<test::AnsweringBot> bot;
    std::optional<ConnectionProfile> profile;
    fs::path from = home.home() / "from";
};

TEST_F(AppArchivesServerTest, APackedArchiveIsQueuedToTheServerPaneAndAJoinThereIsRefused)
{
    test::writeFile(from / "report.txt", std::string(200'000, 'r'));
    test::writeFile(from / "report.txt.001", "part");
    PaneModel &left = model->sides().left().currentTab();
    await(left.navigation().navigate(from.string()));
    left.selection().focusEntry("report.txt");
    await(model->archives().pack(true));
    ASSERT_TRUE(test::queueSettled(model->queue(), 60'000));
    const fs::path uploaded = fs::path(folder->path()) / "report.zip";
    ASSERT_TRUE(fs::exists(uploaded));
    EXPECT_EQ(zipNames(uploaded), Names{"report.txt"});
    EXPECT_EQ(test::runCommand({"unzip", "-tq", uploaded.string()}).exitCode, 0);

    left.selection().focusEntry("report.txt.001");
    await(model->archives().joinParts());
    EXPECT_EQ(model->messages().operationFailure(),
              QString("Joining writes the whole file, so the destination has to be on this computer."));
}

} // namespace
} // namespace corvane
