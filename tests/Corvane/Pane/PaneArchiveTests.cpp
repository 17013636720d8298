// Archives opened as read-only folders of a pane: a ZIP made by Info-ZIP `zip`, a tar.gz and a 7z made by
// bsdtar, browsed, gone up out of and left with the cursor on the archive, the history untouched; an archive
// that cannot be read, an archive on a server pane, and an archive opened from a flat listing.

#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneHistory.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneViewState.h"

#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::finishes;

struct ArchiveCase {
    const char *name;
    const char *file;
    std::vector<std::string> make; // run in the tree's folder; "$OUT" is the archive's path
};

class PaneArchiveTest : public test::PaneTest, public testing::WithParamInterface<ArchiveCase> {
protected:
    void SetUp() override
    {
        // `tree` is what gets packed and `shelf` is where the archive lies. The shelf also holds
        // aaa.txt, so the archive is not its only entry and a cursor found on it says something.
        fs::create_directories(temp / "tree" / "Docs" / "Old");
        std::ofstream(temp / "tree" / "Docs" / "Old" / "letter.txt") << "dear";
        std::ofstream(temp / "tree" / "Docs" / "plan.txt") << "plan";
        std::ofstream(temp / "tree" / "readme.txt") << "hello";
        fs::create_directories(temp / "shelf");
        std::ofstream(temp / "shelf" / "aaa.txt") << "first";
    }

    // Makes the archive `file` of the tree in the shelf with `make`, then lists the shelf in a new pane.
    std::unique_ptr<PaneModel> paneWithArchive(const std::string &file, std::vector<std::string> make)
    {
        // `make` is a copy, so filling in the path leaves the shared test parameter as it was.
        for (std::string &argument : make)
            if (argument == "$OUT")
                argument = (temp / "shelf" / file).string();
        // Each argument is put in single quotes for the shell, so none may contain one. Packing
        // "." from inside the tree keeps the entry paths relative.
        const std::string command = [&] {
            std::string line = "cd '" + (temp / "tree").string() + "' &&";
            for (const std::string &argument : make)
                line += " '" + argument + "'";
            return line;
        }();
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void. A missing packing tool shows up here, with the command.
        EXPECT_EQ(test::runCommand({"sh", "-c", command}).exitCode, 0) << command;
        auto pane = std::make_unique<PaneModel>("Local", std::make_shared<LocalFileService>(),
                                                (temp / "shelf").string(), *defaults);
        // The listing must come after the archive is made, or `opens` would not find its name.
        EXPECT_TRUE(finishes(pane->navigation().reload(false)));
        return pane;
    }

    static std::vector<std::string> names(const PaneModel &pane)
    {
        return pane.entries().listedNames().value_or(std::vector<std::string>{});
    }

    // Opens the entry `name` of the pane as the open command does and waits for it to settle.
    static bool opens(PaneModel &pane, const std::string &name)
    {
        // True means only that the open finished, not that it worked: a refused archive gives true
        // as well, so callers check the failure text and the location. A name that is not listed
        // gives false.
        for (const RemoteEntry &entry : pane.entries().content().entries)
            if (entry.name == name)
                return finishes(pane.navigation().open(entry));
        return false;
    }

    test::TempFolder temp;
};

TEST_P(PaneArchiveTest, BrowsesTheArchiveAndLeavesItWithTheCursorOnTheArchive)
{
    const ArchiveCase &row = GetParam();
    auto pane = paneWithArchive(row.file, row.make);
    const std::string archive = (temp / "shelf" / row.file).string();
    ASSERT_TRUE(opens(*pane, row.file));
    EXPECT_EQ(pane->viewState().archiveFailure(), std::nullopt);
    // A place inside an archive is written as the archive's path, "!/" and the inner path; the
    // root has nothing after the slash.
    EXPECT_EQ(pane->location(), archive + "!/");
    ASSERT_TRUE(pane->beforeArchive().has_value());
    // Where the pane stood is kept apart from the history, which stays empty when an archive is
    // opened.
    EXPECT_EQ(pane->beforeArchive()->location, (temp / "shelf").string());
    EXPECT_TRUE(pane->history().earlier().empty());
    // The local location remains the real folder holding the archive, since the inner path is no
    // folder on the disk.
    EXPECT_EQ(pane->localLocation(), (temp / "shelf").string());
    // The archive's root still has a way up, which leads out to the shelf.
    EXPECT_TRUE(pane->navigation().canGoUp());
    std::vector<std::string> top = names(*pane);
    // Sorted so that the check covers which names are there and not the order of the listing.
    std::ranges::sort(top);
    EXPECT_EQ(top, (std::vector<std::string>{"Docs", "readme.txt"}));

    // Down two folders, back up to the root, and out.
    ASSERT_TRUE(opens(*pane, "Docs"));
    ASSERT_TRUE(opens(*pane, "Old"));
    EXPECT_EQ(pane->location(), archive + "!/Docs/Old");
    EXPECT_EQ(names(*pane), std::vector<std::string>{"letter.txt"});
    // From two folders down, the root reached is the archive's and not the disk's.
    ASSERT_TRUE(finishes(pane->navigation().goToRoot()));
    EXPECT_EQ(pane->location(), archive + "!/");
    ASSERT_TRUE(opens(*pane, "Docs"));
    ASSERT_TRUE(finishes(pane->navigation().goToEnclosingFolder()));
    EXPECT_EQ(pane->location(), archive + "!/");
    // Going up puts the cursor on the folder just left.
    EXPECT_EQ(pane->selection().cursorEntry()->name, "Docs");
    // The same command at the archive's root leaves the archive, drops the remembered place and
    // puts the cursor on the archive file.
    ASSERT_TRUE(finishes(pane->navigation().goToEnclosingFolder()));
    EXPECT_EQ(pane->location(), (temp / "shelf").string());
    EXPECT_FALSE(pane->beforeArchive().has_value());
    ASSERT_TRUE(pane->selection().cursorEntry().has_value());
    EXPECT_EQ(pane->selection().cursorEntry()->name, row.file);

    // Opening and leaving at once leaves the history as it was.
    const std::vector<std::string> history = pane->history().earlier();
    ASSERT_TRUE(opens(*pane, row.file));
    ASSERT_TRUE(finishes(pane->navigation().leaveArchive()));
    // Compared with the copy taken just before opening, so whatever the browsing above recorded
    // does not matter.
    EXPECT_EQ(pane->history().earlier(), history);
    EXPECT_EQ(pane->selection().cursorEntry()->name, row.file);
}

// The upper-case extension checks that an archive is recognised whatever the case of its name.
// `$OUT` has to be an argument of its own, as only a whole match is replaced.
INSTANTIATE_TEST_SUITE_P(
    Formats, PaneArchiveTest,
    testing::Values(ArchiveCase{"InfoZipUpperCase", "Bundle.ZIP", {"zip", "-qr", "$OUT", "."}},
                    ArchiveCase{"TarGz", "bundle.tar.gz", {"bsdtar", "-czf", "$OUT", "."}},
                    ArchiveCase{"SevenZip", "bundle.7z", {"bsdtar", "--format", "7zip", "-cf", "$OUT", "."}}),
    [](const testing::TestParamInfo<ArchiveCase> &info) { return std::string(info.param.name); });

// A suite of its own, because GoogleTest does not allow TEST_F and TEST_P in the same one. Its
// tests get no parameter and must not call GetParam.
class PaneArchiveRefusalTest : public PaneArchiveTest {};

TEST_F(PaneArchiveRefusalTest, AnUnreadableArchiveLeavesThePaneWhereItWasWithTheReason)
{
    // Both broken files are written before the pane lists the shelf, so they can be opened by
    // name.
    std::ofstream(temp / "shelf" / "broken.zip") << "this is no archive";
    std::ofstream(temp / "shelf" / "broken.tar.gz") << "nor is this";
    auto pane = paneWithArchive("bundle.zip", {"zip", "-qr", "$OUT", "."});
    const std::string shelf = (temp / "shelf").string();
    ASSERT_TRUE(finishes(pane->navigation().reload(false)));

    ASSERT_TRUE(opens(*pane, "broken.zip"));
    EXPECT_EQ(pane->viewState().archiveFailure(), "this file is not a ZIP archive");
    EXPECT_EQ(pane->location(), shelf);
    EXPECT_FALSE(pane->beforeArchive().has_value());
    ASSERT_TRUE(opens(*pane, "broken.tar.gz"));
    // For the tarball only the presence of a reason is checked, while the ZIP text above is fixed
    // word for word.
    EXPECT_TRUE(pane->viewState().archiveFailure().has_value());
    EXPECT_EQ(pane->location(), shelf);

    // A success clears the last failure.
    ASSERT_TRUE(opens(*pane, "bundle.zip"));
    EXPECT_EQ(pane->viewState().archiveFailure(), std::nullopt);
}

TEST_F(PaneArchiveRefusalTest, AServerPaneRefusesAndAFlatListingEndsWhenAnArchiveOpensFromIt)
{
    auto pane = paneWithArchive("bundle.zip", {"zip", "-qr", "$OUT", "."});
    const ConnectionProfile profile =
        test::serverProfile("Web", Endpoint{"127.0.0.1", 22, TransferProtocol::sftp}, "someone");
    // The service attached is still the local one; the server profile is what makes this a server
    // pane. The refusal therefore depends on the profile, and no server needs to run.
    ASSERT_TRUE(finishes(pane->navigation().attachService(std::make_shared<LocalFileService>(),
                                                          (temp / "shelf").string(), profile)));
    ASSERT_TRUE(opens(*pane, "bundle.zip"));
    EXPECT_EQ(pane->viewState().archiveFailure(),
              "An archive on a server has to be copied across before it can be opened.");
    EXPECT_EQ(pane->location(), (temp / "shelf").string());

    // The archive exists already from the first call, and zip then updates it in place, so its
    // content is still the tree.
    auto local = paneWithArchive("bundle.zip", {"zip", "-qr", "$OUT", "."});
    local->flat().showBranch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !local->flat().isWalking(); }, 10000));
    // Without this check the later one, that the title is gone, would also pass if the flat
    // listing had never started.
    ASSERT_TRUE(local->flat().title().has_value());
    ASSERT_TRUE(opens(*local, "bundle.zip"));
    EXPECT_FALSE(local->flat().title().has_value());
    EXPECT_EQ(local->location(), (temp / "shelf" / "bundle.zip").string() + "!/");
    ASSERT_TRUE(finishes(local->navigation().leaveArchive()));
    EXPECT_EQ(local->location(), (temp / "shelf").string());
}

} // namespace
} // namespace corvane
