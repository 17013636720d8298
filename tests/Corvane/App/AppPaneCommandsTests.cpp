// Aliases, archive tests and the command line over a real application model in a private home: the links
// and archives on the real disk, archives made by Info-ZIP and bsdtar, commands run by the real shell, and a
// pane on the test sshd where the other pane's place matters.

#include "Corvane/App/AppMenus.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Archives/ArchivesController.h"
#include "Corvane/CommandLine/CommandLineModel.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/AppPaneCommands.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Shared/AppMessages.h"
#include "Platform/UserDefaults.h"
#include "TransferCore/Archives/ZipArchive.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/SFTPAdapter/SftpTestServer.h"

#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::await;

// The left side, focused, lists "files" (a.txt, b.txt and the folder sub); the right side lists "other".
class PaneCommandsTest : public testing::Test {
protected:
    // The folders and files are made before the panes list them, so the first listing already
    // shows them. The left pane goes last and gets its cursor on a.txt, the item that commands act
    // on while nothing is marked.
    void SetUp() override
    {
        folder = home.home() / "files";
        other = home.home() / "other";
        fs::create_directories(folder / "sub");
        fs::create_directories(other);
        // Each text begins with its file's name, such as "b.txt holds some text to store", so a
        // file's contents can be found again inside an archive that stores them uncompressed.
        for (const char *name : {"a.txt", "b.txt"})
            test::writeFile(folder / name, std::string(name) + " holds some text to store");
        model = std::make_unique<AppModel>();
        await(right().navigation().navigate(other.string()));
        await(left().navigation().navigate(folder.string()));
        left().selection().focusEntry("a.txt");
    }

    // Looked up on each call, so the result is the tab that is current at that moment.
    PaneModel &left() const { return model->sides().left().currentTab(); }
    PaneModel &right() const { return model->sides().right().currentTab(); }
    // Lists the left pane again, with the cursor on `name`.
    void focus(const std::string &name)
    {
        // Files made through shell() are newer than the pane's listing, and the cursor can only go
        // to a name that is listed.
        await(left().navigation().reload(true));
        left().selection().focusEntry(name);
        ASSERT_TRUE(left().selection().cursorEntry());
        ASSERT_EQ(left().selection().cursorEntry()->name, name);
    }
    // The line follows "&&" unquoted, so it may hold several commands, and a failed cd or a failed
    // last command fails the assertion.
    void shell(const std::string &line)
    {
        ASSERT_EQ(test::runCommand({"sh", "-c", "cd '" + folder.string() + "' && " + line}).exitCode, 0)
            << line;
    }
    // For results that no future reports, such as the end of a running command. Events are handled
    // between the checks.
    static bool eventually(const std::function<bool()> &done)
    {
        return QTest::qWaitFor(done, test::futurePatienceMs);
    }
    // False while the pane has no listing, and also if the name were listed twice.
    bool lists(const PaneModel &pane, const std::string &name) const
    {
        const auto names = pane.entries().listedNames();
        return names && std::ranges::count(*names, name) == 1;
    }
    // Collects what is left in the private temporary folder, so that the archive tests can check
    // that nothing stays behind after a pass or a failure.
    std::vector<std::string> testFolders() const
    {
        std::vector<std::string> names;
        for (const auto &item : fs::directory_iterator(home.temporaryFolder()))
            if (item.path().filename().string().starts_with("corvane-test-"))
                names.push_back(item.path().filename().string());
        return names;
    }

    // Members are destroyed in reverse order: the model goes first, while the application and the
    // home folder still exist.
    test::AppHome home;
    test::TestApplication application;
    fs::path folder;
    fs::path other;
    std::unique_ptr<AppModel> model;
};

// -- Aliases --

TEST_F(PaneCommandsTest, AliasesCountUpPastTakenNamesAndLeadToTheirItems)
{
    test::writeFile(other / "Link to a.txt", "taken");
    // This link points at a name that does not exist. A check that follows links would call "Link
    // to a.txt (2)" free, so the test holds only if the link itself counts as taken.
    fs::create_symlink(other / "gone", other / "Link to a.txt (2)");
    // Two marks give one alias each. For a.txt the plain name and (2) are taken, which leaves (3);
    // for sub the plain name is free.
    left().marks().replaceMarks(NameSet{"a.txt", "sub"});

    await(createSymbolicLink(paneCommandModels(*model)));
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
    for (const auto &[alias, item] :
         {std::pair{"Link to a.txt (3)", "a.txt"}, std::pair{"Link to sub", "sub"}}) {
        // readlink -f follows the alias to its end, so the comparison holds whether the link text
        // is relative or absolute. The tool ends its output with a newline.
        const std::string resolved =
            test::runCommand({"readlink", "-f", (other / alias).string()}).standardOutput;
        EXPECT_EQ(resolved, (folder / item).string() + "\n") << alias;
    }
    EXPECT_TRUE(lists(right(), "Link to a.txt (3)")) << "the other pane is listed again";
    EXPECT_TRUE(lists(right(), "Link to sub"));
}

TEST_F(PaneCommandsTest, FiveFailedAliasesAreCountedAndThreeListed)
{
    // A name of 250 letters is valid itself, but "Link to " adds 8 and makes 258, above the usual
    // limit of 255 bytes for a file name.
    for (char letter : std::string("vwxyz"))
        test::writeFile(folder / (std::string(250, letter)), "x");
    await(left().navigation().reload(true));
    // Marks all eight items: the five long names, which fail, and a.txt, b.txt and sub, which
    // succeed.
    left().marks().selectAll();

    await(createSymbolicLink(paneCommandModels(*model)));
    ASSERT_TRUE(model->messages().operationFailure());
    const QString failure = *model->messages().operationFailure();
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Could not create 5 symbolic links: ")))
        << failure.toStdString();
    // The count in the message covers all five failures while only three reasons are spelled out,
    // hence two separators between them.
    EXPECT_EQ(failure.count(QStringLiteral(": File name too long")), 3) << failure.toStdString();
    EXPECT_EQ(failure.count(QStringLiteral("; ")), 2);
    EXPECT_TRUE(fs::is_symlink(other / "Link to a.txt")) << "the aliases that could be made stay";
}

TEST_F(PaneCommandsTest, AliasesInsideAnArchiveAreRefused)
{
    shell("zip -q pack.zip a.txt");
    focus("pack.zip");
    await(left().navigation().open(*left().selection().cursorEntry()));
    // Makes sure the pane really shows the archive; otherwise a.txt would be the file on disk and
    // an alias to it would be allowed.
    ASSERT_TRUE(left().beforeArchive());
    left().selection().focusEntry("a.txt");
    await(createSymbolicLink(paneCommandModels(*model)));
    EXPECT_EQ(model->messages().operationFailure(),
              QStringLiteral("A symbolic link made here can only point at a file on this computer."));
    EXPECT_TRUE(fs::is_empty(other));
}

TEST_F(PaneCommandsTest, AFolderInsideAnArchiveDoesNotOpenInANewTabAndTheNoticeSaysWhy)
{
    shell("mkdir -p packed/inner && zip -qr pack.zip packed");
    focus("pack.zip");
    await(left().navigation().open(*left().selection().cursorEntry()));
    ASSERT_TRUE(left().beforeArchive());
    left().selection().focusEntry("packed");
    await(openInNewTab(paneCommandModels(*model)));
    EXPECT_EQ(
        model->messages().notice(),
        QStringLiteral("A folder inside an archive opens only in the tab that shows the archive. Extract "
                       "the archive to open its folders in other tabs."));
    // The refusal must also leave no empty tab behind.
    EXPECT_EQ(model->sides().left().count(), 1U);
}

// -- Testing archives --

TEST_F(PaneCommandsTest, ArchivesOfTheStandardToolsPassWithTheirCounts)
{
    // The capital letters in Pack.ZIP check that the ending is recognised in any case. The tar
    // archive counts three items because the empty folder sub is an entry of its own.
    shell("zip -q -0 Pack.ZIP a.txt b.txt && bsdtar -czf pack.tar.gz a.txt b.txt sub");
    focus("Pack.ZIP");
    await(model->archives().testArchive());
    EXPECT_EQ(model->messages().notice(),
              QStringLiteral("Pack.ZIP: 2 items, all read, nothing wrong found."));
    focus("pack.tar.gz");
    await(model->archives().testArchive());
    EXPECT_EQ(model->messages().notice(),
              QStringLiteral("pack.tar.gz: 3 items, all read, nothing wrong found."));
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
    EXPECT_TRUE(testFolders().empty());
}

TEST_F(PaneCommandsTest, ADamagedZipFailsWithTheReadersTextAndLeavesNoFolder)
{
    // With -0 the contents are stored as they are, so the text can be found and changed in the
    // archive's bytes.
    shell("zip -q -0 pack.zip a.txt b.txt");
    std::string bytes = test::readFile(folder / "pack.zip");
    // Searching for the name with the word after it finds the contents and not the file name in a
    // zip header, which has no " holds" behind it.
    const std::size_t at = bytes.find("b.txt holds");
    ASSERT_NE(at, std::string::npos);
    // Six characters, "b.txt ", come before the h. Swapping one letter keeps every length and
    // offset right, so only the checksum can show the damage.
    bytes[at + 6] = 'H';
    test::writeFile(folder / "pack.zip", bytes);
    // The expected text comes from the reader itself, so the test does not depend on its wording.
    // If the extraction did not throw, the text would stay empty and the assertion below would
    // stop the test.
    std::string readerText;
    try {
        ZipArchive::extract((folder / "pack.zip").string(), (home.root() / "scratch").string(), {});
    } catch (const std::exception &failure) {
        readerText = failure.what();
    }
    ASSERT_FALSE(readerText.empty());

    focus("pack.zip");
    await(model->archives().testArchive());
    EXPECT_EQ(model->messages().operationFailure(),
              QString::fromStdString("pack.zip did not pass: " + readerText));
    EXPECT_EQ(model->messages().notice(), std::nullopt);
    EXPECT_TRUE(testFolders().empty());
}

// -- The command line --

TEST_F(PaneCommandsTest, ACommandRunsInThePanesFolderAndBothPanesAreListedAgain)
{
    // Only the end of the command lists the panes again, not the folder watching.
    model->settings().setBool(PreferenceKeys::watchesFolders, false);
    // Both panes now show the folder that the command writes to, so each needs a new listing to
    // show x.
    await(right().navigation().navigate(folder.string()));
    model->commandLine().setText(QStringLiteral("touch x"));
    await(runCommandLine(paneCommandModels(*model)));
    EXPECT_EQ(model->commandLine().text(), QString());
    // The listings are polled for, because they follow the end of the command and not its
    // submission.
    ASSERT_TRUE(eventually([&] { return lists(left(), "x") && lists(right(), "x"); }));
    EXPECT_TRUE(fs::is_regular_file(folder / "x"));
    EXPECT_FALSE(model->commandLine().isRunning());
}

TEST_F(PaneCommandsTest, ChangingToAMissingFolderIsRefusedAndKeepsTheText)
{
    const QString line = QStringLiteral("cd missing");
    model->commandLine().setText(line);
    await(runCommandLine(paneCommandModels(*model)));
    EXPECT_EQ(model->messages().notice(), QStringLiteral("missing is not a folder."));
    // A refused line stays in the field, whereas the accepted "cd sub" below empties it.
    EXPECT_EQ(model->commandLine().text(), line);
    EXPECT_EQ(left().location(), folder.string());

    // The relative name is resolved against the left pane's folder, which the refused line left
    // unchanged.
    model->commandLine().setText(QStringLiteral("cd sub"));
    await(runCommandLine(paneCommandModels(*model)));
    EXPECT_EQ(left().location(), (folder / "sub").string());
    EXPECT_EQ(model->commandLine().text(), QString());
}

TEST_F(PaneCommandsTest, NothingIsSubmittedWhileACommandRuns)
{
    // Started directly on the model, so the text field plays no part, and long enough to be still
    // running when the next line is submitted.
    model->commandLine().run(QStringLiteral("sleep 5"), QString::fromStdString(folder.string()));
    ASSERT_TRUE(model->commandLine().isRunning());
    model->commandLine().setText(QStringLiteral("touch y"));
    await(runCommandLine(paneCommandModels(*model)));
    EXPECT_EQ(model->commandLine().text(), QStringLiteral("touch y"));
    model->commandLine().stop();
    // stop() does not promise that the command has ended on return, so the end is waited for.
    // Checking for y only afterwards also shows that the kept line was not run once the first
    // command was over.
    ASSERT_TRUE(eventually([&] { return !model->commandLine().isRunning(); }));
    EXPECT_FALSE(fs::exists(folder / "y"));
}

TEST_F(PaneCommandsTest, HidingGivesTheFocusBackToThePanes)
{
    showCommandLine(paneCommandModels(*model));
    EXPECT_TRUE(model->preferences().browsing().showsCommandLine());
    // The counter is read after showing and compared as a difference, so earlier requests do not
    // matter and hiding must add exactly one.
    const int returns = model->commandLine().returnFocusRequest();
    hideCommandLine(model->preferences(), model->commandLine());
    EXPECT_FALSE(model->preferences().browsing().showsCommandLine());
    EXPECT_FALSE(model->settings().boolValue("commandLine.visible"));
    EXPECT_EQ(model->commandLine().returnFocusRequest(), returns + 1);
}

// -- With a server in the other pane --

class PaneCommandsServerTest : public test::SftpServerTest {
protected:
    // The model is a local of the test here, so it is destroyed before these members and before
    // the base fixture's server folder and session.
    test::AppHome home;
    test::TestApplication application;
};

TEST_F(PaneCommandsServerTest, AliasesLandInTheFocusedFolderWhileTheOtherPaneShowsAServer)
{
    // The local folder has its own name because folder, in this fixture, is the one on the server.
    const fs::path local = home.home() / "files";
    test::writeFile(local / "a.txt", "a");
    auto model = std::make_unique<AppModel>();
    const ConnectionProfile profile = test::serverProfile(
        "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
    await(model->sides().right().currentTab().navigation().attachService(session, folder->path(), profile));
    await(model->sides().left().currentTab().navigation().navigate(local.string()));
    // The focused side is where the alias command takes its items from, so it is set outright
    // after both panes have been filled.
    model->sides().setFocusedPaneIsLeft(true);
    model->sides().left().currentTab().selection().focusEntry("a.txt");

    await(createSymbolicLink(paneCommandModels(*model)));
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
    // The alias lies beside its item: with a server in the other pane, the link goes into the
    // focused pane's own folder.
    EXPECT_EQ(test::runCommand({"readlink", "-f", (local / "Link to a.txt").string()}).standardOutput,
              (local / "a.txt").string() + "\n");
}

} // namespace
} // namespace corvane
