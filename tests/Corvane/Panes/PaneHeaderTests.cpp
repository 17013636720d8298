// The pane header over a real application model and a folder of the test's own: history, the filter field,
// hidden files and the marks, which buttons a pane has, what the identity strip says.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/Breadcrumb.h"
#include "Corvane/Panes/PaneHeader.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Profiles/ProtocolLabel.h"
#include "Corvane/Volumes/VolumesMenu.h"
#include "Platform/FreeSpace.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

// Puts a pane view over a real application model and checks that its header and the pane's state
// follow each other in both directions. The fixture fills a folder under a temporary home, shows
// the view and navigates there; tests then click and type in the header and read the pane, or
// change the pane and read the header. Server panes are only imitated by setting the remote flag
// and a profile, so nothing connects. Separate fixtures cover the free-space figure, with a folder
// on a memory file system, and the protocol names, which need no window.
ConnectionProfile serverProfile(TransferProtocol protocol, ServerEnvironment environment)
{
    return ConnectionProfile({.id = Uuid::random(),
                              .name = "Build host",
                              .endpoint = Endpoint{"127.0.0.1", 22, protocol},
                              .username = "ana",
                              .remotePath = "",
                              .environment = environment});
}

class PaneHeaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // With the folder "inner" this gives four entries that show and one that is hidden, the
        // numbers the filter test counts on.
        for (const char *name : {"alpha.txt", "beta.txt", "cherry.txt", ".hidden"})
            test::writeFile(home.home() / "listed" / name, "x");
        std::filesystem::create_directories(home.home() / "listed" / "inner");
        view = std::make_unique<PaneView>(pane, true, paneViewModels(model));
        view->resize(640, 400);
        view->show();
        // A widget reports keyboard focus only in the active window, so being visible is not
        // enough for the focus checks.
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        // This first move gives the pane a history, so a test that needs an empty one has to use
        // another tab.
        go(home.home() / "listed");
    }

    // Returns only when the navigation has finished, so the listing can be read straight
    // afterwards.
    void go(const std::filesystem::path &folder)
    {
        ASSERT_TRUE(test::finishes(pane.navigation().navigate(folder.string())));
    }

    PaneHeader &header() { return *view->header(); }

    // Both events go to the given widget, even when the press moves the focus elsewhere, as Return
    // and Escape do in the filter field.
    static void press(QWidget *target, Qt::Key key)
    {
        QTest::sendKeyEvent(QTest::Press, target, key, QString(), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, key, QString(), Qt::NoModifier);
    }

    std::vector<std::string> visibleNames() const { return pane.entries().visibleEntries().names; }

    test::AppHome home;
    test::TestApplication application;
    AppModel model;
    // Refers to a tab inside the model, so it must stay declared after the model, and the view
    // after both.
    PaneModel &pane = model.sides().left().currentTab();
    std::unique_ptr<PaneView> view;
};

TEST_F(PaneHeaderTest, BackIsDisabledOnAFreshTabAndEnabledAfterAMove)
{
    PaneModel &fresh = model.sides().right().currentTab(); // never moved: its history is empty
    // A second view over the same model is enough here, as the buttons take their state from the
    // pane they are given.
    PaneView freshView(fresh, false, paneViewModels(model));
    EXPECT_FALSE(freshView.header()->button(QStringLiteral("Back"))->isEnabled());
    EXPECT_TRUE(freshView.header()->button(QStringLiteral("Enclosing folder"))->isEnabled());

    go(home.home() / "listed" / "inner");
    QToolButton *back = header().button(QStringLiteral("Back"));
    // Back now leads from "inner" to "listed", and the enclosing folder of that is the home
    // folder, so the two clicks end there.
    ASSERT_TRUE(back->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.location() == (home.home() / "listed").string(); }));
    QTest::mouseClick(header().button(QStringLiteral("Enclosing folder")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.location() == home.home().string(); }));
    EXPECT_EQ(header().pathBar()->location(), QString::fromStdString(home.home().string()));
}

TEST_F(PaneHeaderTest, TheFilterNarrowsTheListingAndItsKeysLeaveOrKeepTheField)
{
    QLineEdit *field = header().filterField();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Filter this folder"));
    EXPECT_FALSE(header().clearFilterButton()->isVisibleTo(&header()));
    field->setFocus();
    // Typed in capitals to show that matching ignores case. The listing narrows while typing,
    // without Return.
    QTest::keyClicks(field, QStringLiteral("ALP"));
    EXPECT_EQ(pane.display().filter(), "ALP");
    EXPECT_EQ(visibleNames(), std::vector<std::string>{"alpha.txt"});
    EXPECT_TRUE(header().clearFilterButton()->isVisibleTo(&header()));

    press(field, Qt::Key_Return);
    EXPECT_FALSE(field->hasFocus()) << "Return leaves the field";
    EXPECT_TRUE(view->listingFocused());
    EXPECT_EQ(pane.display().filter(), "ALP") << "and keeps the text";

    // The filter command's request puts the focus back in the field.
    pane.request(PaneModel::Request::focusFilter);
    EXPECT_TRUE(field->hasFocus());
    QTest::mouseClick(header().clearFilterButton(), Qt::LeftButton);
    EXPECT_EQ(pane.display().filter(), "");
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(field->hasFocus()) << "the clear button leaves the focus where it was";
    // The three text files and "inner"; the hidden file stays out of the listing with or without a
    // filter.
    EXPECT_EQ(visibleNames().size(), 4u);

    // The field needs some text first, or Escape would have nothing to empty.
    QTest::keyClicks(field, QStringLiteral("e"));
    press(field, Qt::Key_Escape);
    EXPECT_EQ(pane.display().filter(), "") << "Escape empties the filter";
    EXPECT_FALSE(field->hasFocus()) << "and leaves the field";

    // Set from elsewhere, the filter shows in the field.
    pane.display().setFilter("cher");
    EXPECT_EQ(field->text(), QStringLiteral("cher"));
}

TEST_F(PaneHeaderTest, TurningHiddenFilesOnOrOffClearsEveryMark)
{
    pane.marks().selectAll();
    // Makes sure that there are marks to lose, as the check after the click would otherwise prove
    // nothing.
    ASSERT_FALSE(pane.selection().markedNames().empty());
    // The cursor is kept apart from the marks, and this entry shows in both modes, so the cursor
    // can stay on it.
    pane.selection().focusEntry("beta.txt");
    QToolButton *toggle = header().button(QStringLiteral("Show hidden files"));
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Show hidden files"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(pane.display().showsHiddenFiles());
    EXPECT_TRUE(toggle->isChecked());
    // The tip names what the next click would do, so it changes with the state.
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Hide hidden files"));
    EXPECT_TRUE(pane.selection().markedNames().empty());
    EXPECT_EQ(pane.selection().cursorEntry()->name, "beta.txt") << "the cursor stays on its entry";

    // A change from anywhere else does the same.
    pane.marks().selectAll();
    // With hidden files showing, ".hidden" could be marked too. Clearing the marks here means that
    // none can remain on an entry that has just gone out of view.
    pane.display().setShowsHiddenFiles(false);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(pane.selection().markedNames().empty());
}

// The first two flags are what the pane is set to, the last two whether each button is expected.
struct ButtonsRow {
    const char *name;
    bool remote;
    bool profile;
    bool remember;
    bool disconnect;
};

class PaneHeaderButtonsTest : public PaneHeaderTest, public testing::WithParamInterface<ButtonsRow> {};

TEST_P(PaneHeaderButtonsTest, RememberOnServersAndDisconnectWithAProfile)
{
    // The remote flag and the profile are set separately, which allows a server pane without a
    // profile. The header already exists and has to adapt its buttons to both.
    pane.setIsRemote(GetParam().remote);
    if (GetParam().profile)
        pane.setProfile(serverProfile(TransferProtocol::sftp, ServerEnvironment::staging));
    // The lookup gives null for a button that is not there, so its presence is compared directly
    // with the row's flag.
    EXPECT_EQ(header().button(QStringLiteral("Remember this folder")) != nullptr, GetParam().remember);
    EXPECT_EQ(header().button(QStringLiteral("Disconnect from Build host")) != nullptr,
              GetParam().disconnect);
    for (const char *always : {"Show hidden files", "New folder", "Refresh", "Back", "Enclosing folder"})
        EXPECT_NE(header().button(QString::fromUtf8(always)), nullptr) << always;
}

// The third row separates the two conditions: a server without a profile still offers to remember
// the folder, so that button follows the remote flag, while disconnecting follows the profile.
INSTANTIATE_TEST_SUITE_P(Panes, PaneHeaderButtonsTest,
                         testing::Values(ButtonsRow{"local", false, false, false, false},
                                         ButtonsRow{"server", true, true, true, true},
                                         ButtonsRow{"serverWithoutProfile", true, false, true, false}),
                         [](const testing::TestParamInfo<ButtonsRow> &info) { return info.param.name; });

TEST_F(PaneHeaderTest, TheStripSpeaksForALocalAndAProductionServerPane)
{
    EXPECT_EQ(header().identityStrip()->accessibleName(), QStringLiteral("Local, local"));
    ASSERT_NE(header().volumesMenu(), nullptr);
    EXPECT_TRUE(header().volumesMenu()->isVisibleTo(&header()));

    pane.setIsRemote(true);
    pane.setRemoteTitle("deploy@build");
    pane.setProfile(serverProfile(TransferProtocol::sftp, ServerEnvironment::production));
    // The parts are the pane's title, where it is, the protocol and the environment. A local pane
    // has only the first two, which gives "Local, local".
    EXPECT_EQ(header().identityStrip()->accessibleName(),
              QStringLiteral("deploy@build, remote, SFTP, production"));
    EXPECT_FALSE(header().volumesMenu()->isVisibleTo(&header()));
}

TEST_F(PaneHeaderTest, NewFolderAsksForTheSheetAndTheFlatTitleTakesThePathBarsPlace)
{
    QTest::mouseClick(header().button(QStringLiteral("New folder")), Qt::LeftButton);
    // The button only asks for a sheet. The assertion also guards the next line, which reads the
    // sheet.
    ASSERT_TRUE(view->sheets().sheet().has_value());
    EXPECT_EQ(view->sheets().sheet()->kind, PaneView::Sheet::Kind::newFolder);

    // Setting the title alone puts the header into its flat form, so no listing of a whole folder
    // tree is needed.
    pane.flat().setTitle("Every file below listed");
    EXPECT_TRUE(header().flatTitle()->isVisibleTo(&header()));
    EXPECT_FALSE(header().pathBar()->isVisibleTo(&header()));
    EXPECT_EQ(header().identityStrip()->accessibleName(), QStringLiteral("Local, local"));
    EXPECT_FALSE(header().volumesMenu()->isVisibleTo(&header())) << "a flat listing takes the server form";
}

struct ProtocolRow {
    const char *name;
    TransferProtocol protocol;
    const char *label;
    // True when the header should show the label as a warning.
    bool orange;
};

// Both functions under test depend on the protocol alone, so there is no pane, window or
// application here.
class PaneHeaderProtocolTest : public testing::TestWithParam<ProtocolRow> {};

TEST_P(PaneHeaderProtocolTest, NamesTheProtocolAndWarnsOfPlainFtp)
{
    EXPECT_EQ(protocolLabel(GetParam().protocol), QString::fromUtf8(GetParam().label));
    EXPECT_EQ(PaneHeader::protocolIsWarning(GetParam().protocol), GetParam().orange);
}

// Only plain FTP warns. Both FTPS forms are encrypted, and SCP says in its label that it runs
// commands but is not coloured for it.
INSTANTIATE_TEST_SUITE_P(
    Protocols, PaneHeaderProtocolTest,
    testing::Values(ProtocolRow{"sftp", TransferProtocol::sftp, "SFTP", false},
                    ProtocolRow{"ftp", TransferProtocol::ftp, "FTP (not encrypted)", true},
                    ProtocolRow{"ftpsExplicit", TransferProtocol::ftpsExplicit, "FTPS explicit", false},
                    ProtocolRow{"ftpsImplicit", TransferProtocol::ftpsImplicit, "FTPS implicit", false},
                    ProtocolRow{"scp", TransferProtocol::scp, "SCP (runs commands)", false}),
    [](const testing::TestParamInfo<ProtocolRow> &info) { return info.param.name; });

// A folder on /dev/shm, a memory file system of its own below "/", which is no volume of the list; removed
// with the fixture.
class PaneHeaderFreeSpaceTest : public PaneHeaderTest {
protected:
    void SetUp() override
    {
        PaneHeaderTest::SetUp();
        // A failed assertion in the base setup only leaves that function, so the result has to be
        // checked before going on.
        if (HasFatalFailure())
            return;
        // mkdtemp replaces the six X characters in this very string, so afterwards it holds the
        // real path. That is why it is given the writable buffer.
        place = "/dev/shm/corvane-free-XXXXXX";
        if (!std::filesystem::is_directory("/dev/shm") || !::mkdtemp(place.data()))
            GTEST_SKIP() << "no memory file system to hold a folder";
        // Set only once the folder exists, so the teardown never removes a path that was not made
        // here. It comes before the second possible skip, after which the teardown still has to
        // remove the folder.
        made = true;
        const auto folderSizes = FreeSpace::of(place);
        const auto rootSizes = FreeSpace::of("/");
        ASSERT_TRUE(folderSizes && rootSizes);
        // Both figures are compared in whole megabytes. If they were equal, a header that wrongly
        // showed the disk's room could not be told from a correct one.
        if (folderSizes->freeBytes / 1'000'000 == rootSizes->freeBytes / 1'000'000)
            GTEST_SKIP() << "the memory file system has as much room as the disk";
        // The labels below are built from the volume that holds the folder, and the list of
        // volumes is filled in the background.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.volumes().volumeContaining(place).has_value(); }));
    }
    void TearDown() override
    {
        if (made)
            std::filesystem::remove_all(place);
    }

    // The label the header shows for the folder's file system as it is now.
    QString expectedLabel() const
    {
        // The listed volume that contains the folder is that of "/", whose figures are the disk's.
        // Its copy gets the free bytes measured at the folder itself, so the label has the
        // volume's form and the memory file system's number.
        VolumesModel::Volume holding = *model.volumes().volumeContaining(place);
        holding.freeBytes = FreeSpace::of(place)->freeBytes;
        return PaneHeader::freeSpaceLabel(holding);
    }
    // Whether the header comes to show the figure of the file system as it is then.
    bool showsCurrentFreeSpace()
    {
        return QTest::qWaitFor([&] {
            // Worked out again at each poll, because other programs may use the same memory file
            // system and shift the figure during the wait.
            const QString expected = expectedLabel();
            const auto labels = header().findChildren<QLabel *>();
            // Any label with this text will do, so the check does not depend on where the header
            // keeps the figure.
            return std::ranges::any_of(labels,
                                       [&](const QLabel *label) { return label->text() == expected; });
        });
    }

    std::string place;
    bool made = false;
};

TEST_F(PaneHeaderFreeSpaceTest, TheFreeSpaceIsThatOfTheFileSystemHoldingTheFolder)
{
    go(place);
    EXPECT_TRUE(showsCurrentFreeSpace()) << expectedLabel().toStdString();
}

TEST_F(PaneHeaderFreeSpaceTest, EachListingReadsTheFreeSpaceAgain)
{
    go(place);
    // The old figure has to be on show first; otherwise the new one could come from a late first
    // reading and not from the reload.
    ASSERT_TRUE(showsCurrentFreeSpace());
    const QString before = expectedLabel();
    // 30 MB moves the figure, which is shown to ten megabytes.
    std::ofstream(std::filesystem::path(place) / "filler.bin", std::ios::binary)
        << std::string(30'000'000, 'x');
    // If the label had not changed, the last check would pass without a new reading.
    ASSERT_NE(expectedLabel(), before);
    ASSERT_TRUE(test::finishes(pane.navigation().reload(true))); // what Ctrl+R asks for
    EXPECT_TRUE(showsCurrentFreeSpace()) << "still " << before.toStdString();
}

TEST(PaneHeaderTexts, AReadOnlyVolumeWithoutAFigureSaysFreeSpaceUnknown)
{
    const VolumesModel::Volume volume{"/mnt/ro", "ro", "/mnt/ro", std::nullopt, std::nullopt, false, true};
    // Without a figure the label says so and does not show a zero.
    EXPECT_EQ(PaneHeader::freeSpaceLabel(volume), QStringLiteral("free space unknown"));
    const VolumesModel::Volume zero{"/m", "m", "/m", 0, 10, false, false};
    // Zero is a known figure and must not be taken for a missing one, so a full volume gets a text
    // of its own.
    EXPECT_EQ(PaneHeader::freeSpaceLabel(zero), QStringLiteral("Zero bytes free"));
}

} // namespace
} // namespace corvane
