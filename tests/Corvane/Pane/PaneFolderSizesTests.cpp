// Folder sizes in a pane: measured over real folders (checked against du), on command and automatically
// under "browser.measureLocalFolders", stopped by the user, switched off and on, replaced by a command,
// kept for unchanged folders after a refresh, never automatic on a server or in a flat listing.

#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"

#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Preferences/Preferences.h"
#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/Pane/GatedPaneTest.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/support/CommandOutput.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::finishes;

// Gives false after 20 seconds. It is true at once if nothing is being measured, so start a run
// before calling it.
bool measuringEnds(const PaneModel &pane)
{
    return QTest::qWaitFor([&] { return !pane.sizes().isMeasuring(); }, 20000);
}

// Creates missing parent folders and writes exactly `count` bytes, so the sums expected of a
// folder can be worked out by hand.
void writeBytes(const fs::path &file, std::size_t count)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << std::string(count, 'x');
}

// The bytes of the files below `folder` as du counts them (apparent sizes), without the sizes of the folders
// and links themselves, which a folder size in a pane does not include.
std::int64_t duFileBytes(const fs::path &folder)
{
    // du prints the total, then the path; stoll reads the leading digits and stops there. If there
    // are none it throws, which fails the test.
    const auto du = test::runCommand({"du", "-sb", "--apparent-size", folder.string()});
    std::int64_t total = std::stoll(du.standardOutput);
    // du adds the own size of each folder and link to its total. find lists the same ones, the
    // starting folder included, so subtracting them leaves the files alone: 30,000 + 12,345 =
    // 42,345 for "big".
    const auto folders = test::runCommand(
        {"find", folder.string(), "(", "-type", "d", "-o", "-type", "l", ")", "-printf", "%s\n"});
    std::istringstream sizes(folders.standardOutput);
    // The loop ends when no further number can be read.
    for (std::int64_t size = 0; sizes >> size;)
        total -= size;
    return total;
}

class LocalSizesTest : public test::PaneTest {
protected:
    void SetUp() override
    {
        // The sizes are far apart, 42,345 for "big", 5,000 for "mid" and 7 for "small", so that
        // their order is beyond doubt.
        writeBytes(temp / "top" / "big" / "one", 30'000);
        writeBytes(temp / "top" / "big" / "inner" / "deeper" / "two", 12'345);
        writeBytes(temp / "top" / "mid" / "three", 5'000);
        // Must add nothing to "mid", whose size stays that of its one file.
        fs::create_directories(temp / "top" / "mid" / "emptyFolder");
        // Counted in the folder's size although the name is a hidden one.
        writeBytes(temp / "top" / "small" / ".hidden", 7);
        // An empty file adds no bytes but does count as a file, which makes two in "small".
        std::ofstream(temp / "top" / "small" / "zero");
        // Points back to the top: a sizer that followed it would count "big" and "mid" inside
        // "small" as well.
        fs::create_directory_symlink(temp / "top", temp / "top" / "small" / "loop");
        writeBytes(temp / "top" / "file.txt", 3);
    }

    std::unique_ptr<PaneModel> paneOn(const fs::path &folder)
    {
        auto pane = std::make_unique<PaneModel>("Local", std::make_shared<LocalFileService>(),
                                                folder.string(), *defaults);
        EXPECT_TRUE(finishes(pane->navigation().reload(false)));
        return pane;
    }

    Preferences preferences{*defaults};
    test::TempFolder temp;
};

TEST_F(LocalSizesTest, CommandedSizesEqualDuAndOrderTheFoldersBySize)
{
    auto pane = paneOn(temp / "top");
    // The setting is off here, so only this command can have started the run.
    pane->sizes().calculate(false);
    EXPECT_TRUE(pane->sizes().isMeasuring());
    EXPECT_FALSE(pane->sizes().measuringIsAutomatic());
    ASSERT_TRUE(measuringEnds(*pane));

    for (const char *name : {"big", "mid", "small"}) {
        // at() throws for a missing name, so a folder that was not measured fails the test here.
        const DirectorySize &size = pane->sizes().directorySizes().at(name);
        EXPECT_EQ(size.bytes, duFileBytes(temp / "top" / name)) << name;
        EXPECT_TRUE(size.isExact()) << name;
        EXPECT_EQ(pane->sizes().sortableSizes().at(name), size.bytes) << name;
    }
    // One file lies directly in "big" and the other two folders down, so the count covers the
    // whole tree.
    EXPECT_EQ(pane->sizes().directorySizes().at("big").files, 2);
    EXPECT_EQ(pane->sizes().directorySizes().at("small").files, 2)
        << "the link is neither counted nor followed";
    // The first call chooses the key, ascending; repeating it turns the order round.
    pane->display().sortBy(PaneSortKey::size);
    pane->display().sortBy(PaneSortKey::size); // descending
    EXPECT_EQ(pane->entries().visibleEntries().names,
              (std::vector<std::string>{"big", "mid", "small", "file.txt"}));
}

TEST_F(LocalSizesTest, AutomaticMeasuringFollowsTheSettingAndTheUsersStop)
{
    // Off: a load measures nothing.
    auto pane = paneOn(temp / "top");
    EXPECT_FALSE(pane->sizes().isMeasuring());
    EXPECT_TRUE(pane->sizes().directorySizes().empty());

    // On: the visible folders are measured one by one, in visible order, each shown when ready.
    std::vector<std::vector<std::string>> measuredAtEachStep;
    QObject context;
    QObject::connect(&pane->sizes(), &PaneSizes::changed, &context, [&](PaneSizes::Field field) {
        // Other fields of the sizes change during a run too, and recording them would put repeated
        // steps into the list.
        if (field != PaneSizes::Field::directorySizes)
            return;
        std::vector<std::string> names;
        for (const auto &[name, size] : pane->sizes().directorySizes())
            names.push_back(name);
        measuredAtEachStep.push_back(names);
    });
    // The setting is stored before the pane is told, so the stored value and the announced one
    // agree when measuring starts.
    preferences.browsing().setMeasuresLocalFolders(true);
    pane->sizes().measuringSettingChanged(true);
    // Both conditions are needed: "not measuring" also holds before a run begins, and the third
    // size may be there before the run has closed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pane->sizes().sortableSizes().size() == 3 && !pane->sizes().isMeasuring(); }, 5000));
    // The flag describes the last run and stays set after that run has ended.
    EXPECT_TRUE(pane->sizes().measuringIsAutomatic());
    EXPECT_EQ(measuredAtEachStep,
              (std::vector<std::vector<std::string>>{{"big"}, {"big", "mid"}, {"big", "mid", "small"}}));
    EXPECT_EQ(pane->sizes().sortableSizes().size(), 3u);

    // The user's stop holds through filter changes until a fresh load.
    ASSERT_TRUE(finishes(pane->navigation().reload(false)));
    // reload(false) drops all sizes, while reload(true) keeps those of unchanged folders.
    EXPECT_TRUE(pane->sizes().directorySizes().empty());
    // Two separate steps: this one ends the current run, and the flag set next keeps the automatic
    // rule from starting another.
    pane->sizes().stopMeasuring();
    pane->sizes().setAutomaticSizesStopped(true);
    // "i" hides "small" and clearing it brings the folder back. Each change of the visible entries
    // is an occasion for the rule to start again, which the flag must prevent.
    pane->display().setFilter("i");
    pane->display().setFilter({});
    pane->display().setShowsHiddenFiles(true);
    EXPECT_FALSE(pane->sizes().isMeasuring());
    ASSERT_TRUE(finishes(pane->navigation().reload(false)));
    // Only a fresh load lifts the user's stop, and measuring then starts by itself.
    EXPECT_FALSE(pane->sizes().automaticSizesStopped());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pane->sizes().sortableSizes().size() == 3 && !pane->sizes().isMeasuring(); }, 5000));

    // Never in a flat listing.
    pane->flat().showBranch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->flat().isWalking(); }, 5000));
    // The setting is still on, so it is the flat listing alone that makes this call do nothing.
    pane->sizes().measureAutomaticallyIfWanted();
    EXPECT_FALSE(pane->sizes().isMeasuring());
}

// Measuring over a service whose listings the test answers, in a real folder (the volume test needs one).
class GatedSizesTest : public test::GatedPaneTest {
protected:
    void SetUp() override
    {
        // The base class has to run first, since the pane, the service and the defaults used below
        // come from it.
        GatedPaneTest::SetUp();
        for (const char *name : {"a", "b", "c"})
            fs::create_directories(temp / name);
        root = temp.path().string();
        // Must come before load(), as the sizer builds the paths it lists from the pane's
        // location.
        pane->setLocation(root);
        // With this on before a test calls load(), the load itself starts an automatic run.
        defaults->setBool(PreferenceKeys::measuresLocalFolders, true);
    }

    // Has to match the path the sizer asks for character by character, because listings are found
    // by comparing strings.
    std::string folder(const char *name) const { return root + "/" + name; }

    // Waits for the sizer's `occurrence`th listing of `name` and answers it with one file of `bytes`.
    void answerFolder(const char *name, std::int64_t bytes, std::size_t occurrence = 1)
    {
        const std::optional<std::size_t> index = awaitFolderListing(name, occurrence);
        ASSERT_TRUE(index) << name << " #" << occurrence;
        // Answered by index, since an answer by path could not tell two listings of one folder
        // apart.
        service->answerListing(*index, test::listingOf({test::fileEntry("f", bytes)}));
    }

    // The index of the sizer's `occurrence`th listing of `name` once it has been asked for.
    std::optional<std::size_t> awaitFolderListing(const char *name, std::size_t occurrence = 1)
    {
        std::optional<std::size_t> index;
        (void)QTest::qWaitFor(
            [&] {
                // Starts from zero on each poll, because the whole record of listings is searched
                // again, answered ones included.
                std::size_t seen = 0;
                for (std::size_t i = 0; i < service->listingCount(); ++i) {
                    // The counter rises only when the path matches, so with `occurrence` 2 the
                    // first match is passed over. If none comes within 5 seconds, the result stays
                    // empty.
                    if (service->listedPath(i) == folder(name) && ++seen == occurrence) {
                        index = i;
                        return true;
                    }
                }
                return false;
            },
            5000);
        return index;
    }

    // Lets every background task end and what it posted arrive.
    static void settle()
    {
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Also true for an incomplete size; sortableSizes() is the one that leaves those out.
    bool hasSize(const char *name) const { return pane->sizes().directorySizes().contains(name); }

    test::TempFolder temp;
    std::string root;
    const std::vector<RemoteEntry> folders{test::folderEntry("a"), test::folderEntry("b"),
                                           test::folderEntry("c")};
};

TEST_F(GatedSizesTest, SwitchingOffStopsAnAutomaticRunAndSwitchingOnMeasuresTheRest)
{
    load(folders);
    answerFolder("a", 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasSize("a"); }, 5000));
    EXPECT_TRUE(pane->sizes().measuringIsAutomatic());
    // Waits until "b" is being listed, so that switching off hits a run in the middle of a folder.
    ASSERT_TRUE(awaitFolderListing("b"));

    defaults->setBool(PreferenceKeys::measuresLocalFolders, false);
    pane->sizes().measuringSettingChanged(false);
    EXPECT_FALSE(pane->sizes().isMeasuring());
    answerFolder("b", 20); // the stopped run's answer is dropped
    settle();
    EXPECT_FALSE(hasSize("b"));
    EXPECT_EQ(pane->sizes().directorySizes().at("a").bytes, 10);

    defaults->setBool(PreferenceKeys::measuresLocalFolders, true);
    pane->sizes().measuringSettingChanged(true);
    // The second listing of "b". The values 20 and 21 differ so that the result shows which answer
    // was used. "a" is not listed again, as its size was kept.
    answerFolder("b", 21, 2);
    answerFolder("c", 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->sizes().isMeasuring() && hasSize("c"); }, 5000));
    EXPECT_EQ(pane->sizes().directorySizes().at("b").bytes, 21);
    EXPECT_EQ(pane->sizes().sortableSizes(), (SortableSizes{{"a", 10}, {"b", 21}, {"c", 30}}));
}

TEST_F(GatedSizesTest, ACommandReplacesAnAutomaticRunAndTheRuleMeasuresTheRestAfterIt)
{
    load(folders);
    answerFolder("a", 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasSize("a"); }, 5000));
    ASSERT_TRUE(awaitFolderListing("b"));

    // Space on "c": only that folder, no longer automatic; then the rule takes up "b".
    pane->sizes().startMeasuring({{"c", folder("c")}}, [](const std::string &) { return true; });
    EXPECT_FALSE(pane->sizes().measuringIsAutomatic());
    answerFolder("c", 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasSize("c"); }, 5000));
    answerFolder("b", 19);    // the replaced run's, dropped
    answerFolder("b", 20, 2); // the rule's, once the command's run ended
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->sizes().isMeasuring() && hasSize("b"); }, 5000));
    EXPECT_EQ(pane->sizes().directorySizes().at("b").bytes, 20);
    // The command replaced the run but not its results: the size of "a" is still there.
    EXPECT_EQ(pane->sizes().directorySizes().size(), 3u);
}

TEST_F(GatedSizesTest, ARefreshKeepsTheSizesOfUnchangedFoldersAndMeasuresAChangedOneAgain)
{
    load(folders);
    answerFolder("a", 10);
    answerFolder("b", 20);
    answerFolder("c", 30);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !pane->sizes().isMeasuring() && pane->sizes().sortableSizes().size() == 3; }, 5000));

    std::vector<RemoteEntry> changed = folders;
    // Only the modification time of "b" changes, and that alone must be enough to discard its
    // size.
    changed[1].modifiedAt = Date(std::chrono::seconds(1'700'000'000));
    // The sizer's listings have raised the service's count since the load, so the base for further
    // waits has to be brought up to date.
    answered = service->listingCount();
    answerWith(changed, pane->navigation().reload(true));
    // The old size goes as soon as the refresh is shown, not when the new one is ready.
    EXPECT_FALSE(hasSize("b"));
    EXPECT_EQ(pane->sizes().sortableSizes(), (SortableSizes{{"a", 10}, {"c", 30}}));
    answerFolder("b", 25, 2);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !pane->sizes().isMeasuring() && pane->sizes().sortableSizes().size() == 3; }, 5000));
    EXPECT_EQ(pane->sizes().sortableSizes().at("b"), 25);
}

TEST_F(GatedSizesTest, AnIncompleteMeasurementIsShownButSortsAsUnmeasured)
{
    // Switched off so that the load starts no run and every listing after it belongs to the
    // command.
    defaults->setBool(PreferenceKeys::measuresLocalFolders, false);
    load({test::folderEntry("a")});
    pane->sizes().calculate(false);
    ASSERT_TRUE(service->awaitListings(answered + 1));
    service->answerListingOf(
        folder("a"),
        test::listingOf({test::fileEntry("sized", 5), test::fileEntry("unsized"), test::folderEntry("x")}));
    // The second listing is that of the subfolder "x", which is refused below.
    ASSERT_TRUE(service->awaitListings(answered + 2));
    service->answerListingOf(folder("a") + "/x",
                             TransferError(TransferErrorCategory::permissionDenied, std::nullopt, "no"));
    ASSERT_TRUE(measuringEnds(*pane));
    // The 5 bytes come from the one file with a known size, while both files are counted.
    EXPECT_EQ(pane->sizes().directorySizes().at("a"), (DirectorySize{5, 2, 1, 1, true}));
    EXPECT_TRUE(pane->sizes().sortableSizes().empty());
    // A value below zero keeps an unmeasured folder apart from one measured as 0 bytes.
    EXPECT_EQ(pane->sizes().sizeForSorting(test::folderEntry("a")), -1);
}

TEST_F(GatedSizesTest, AServerPaneIsMeasuredOnlyOnCommandAndThenEveryFolder)
{
    // Comes before load(), because the setting is on and a local pane would start measuring at
    // once.
    pane->setIsRemote(true);
    load(folders);
    EXPECT_FALSE(pane->sizes().isMeasuring()) << "never automatically on a server";
    // Gives "a" a complete size beforehand. A command that skipped folders already measured would
    // never list "a", and the wait for it below would fail.
    pane->sizes().setDirectorySizes({{"a", DirectorySize{1, 1, 0, 0, true}}});
    pane->sizes().calculate(false);
    answerFolder("a", 10);
    answerFolder("b", 20);
    answerFolder("c", 30);
    ASSERT_TRUE(measuringEnds(*pane));
    EXPECT_EQ(pane->sizes().directorySizes().at("a").bytes, 10) << "measured again";
    EXPECT_EQ(pane->sizes().directorySizes().size(), 3u);
}

} // namespace
} // namespace corvane
