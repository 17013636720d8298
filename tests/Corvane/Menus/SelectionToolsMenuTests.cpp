/*
 * Triggers rows of the Selection and Tools menus over a real application model and checks what
 * they do to the focused pane, the messages, the clipboard route and the files they write. The
 * fixture lists a private home on both sides, builds the bar and then replaces the model's panels,
 * so that a row which asks for a path gets the one the test has set. A test finds a row by its
 * titles and triggers it; it reads the result at once where the row acts inside trigger(), and
 * waits for a message or a file where the work ends later. The reading of list files and the
 * proposed export names are also tested directly, as tables of cases without a model.
 */
#include "Corvane/App/AppMenus.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/Menus/ListingOutput.h"
#include "Corvane/Menus/MenuBar.h"
#include "Corvane/Menus/OutputPanels.h"
#include "Corvane/Menus/SelectionLists.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneOperations.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Shared/AppMessages.h"
#include "TransferCore/Listing/SelectionText.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Menus/MenuBarDump.h"
#include "tests/Corvane/Pane/PaneRequestRecorder.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPrinter>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

// Panels that answer at once with the paths a test gives, and cancel without one.
class AnsweringPanels : public OutputPanels {
public:
    // A path left unset stands for a cancelled panel: the request is counted, but the callback is
    // not called.
    std::optional<QString> savePath;
    std::optional<QString> openPath;
    std::optional<QString> pdfPath;
    QString suggestedName;
    // Counts requests of all three kinds, cancelled ones included, so zero proves that no panel
    // was opened.
    int asked = 0;

    // The callback runs before this method returns, so whatever the caller does with the path
    // starts inside the row's trigger().
    void chooseSaveLocation(const QString &suggested, std::function<void(const QString &)> chosen) override
    {
        ++asked;
        suggestedName = suggested;
        if (savePath)
            chosen(*savePath);
    }
    void chooseFileToOpen(std::function<void(const QString &)> chosen) override
    {
        ++asked;
        if (openPath)
            chosen(*openPath);
    }
    // A printer set to PDF output with a file name writes to that file and needs no real device.
    // It lives on this stack frame, so the callback must be done with it when it returns.
    void choosePrinter(std::function<void(QPrinter &)> print) override
    {
        ++asked;
        if (!pdfPath)
            return;
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(*pdfPath);
        print(printer);
    }
};

// Reads in binary so that line ends stay as written. A file that cannot be opened gives an empty
// string.
std::string readBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An application model in a private home holding alpha, bravo, charlie and a folder "other" that holds
// bravo; the menu bar over it; and panels that answer with the test's paths.
class SelectionToolsMenuTest : public ::testing::Test {
protected:
    // The files are made before the model starts, so the first listings already hold them. Both
    // sides are waited for because tests move the focus to the other pane. The bar is built on the
    // started model, and the panels are replaced last, before any row is triggered.
    void SetUp() override
    {
        for (const char *name : {"alpha", "bravo", "charlie"})
            test::writeFile(home.home() / name, "x");
        test::writeFile(home.home() / "other" / "bravo", "x");
        model = std::make_unique<AppModel>();
        waitFor(model->start());
        waitUntilListed(model->sides().left().currentTab());
        waitUntilListed(model->sides().right().currentTab());
        bar = std::make_unique<MenuBar>(menuModels(*model));
        auto owned = std::make_unique<AnsweringPanels>();
        // The raw pointer is taken before ownership moves to the model, so that tests can still
        // set paths and read what was asked. It must not be used after the model drops these
        // panels.
        panels = owned.get();
        model->panels().replaceWith(std::move(owned));
    }

    // qWaitFor keeps the event loop turning, so work queued to this thread can run while the test
    // waits.
    static void waitFor(const QFuture<void> &future)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 20000));
    }
    static void waitUntilListed(const PaneModel &pane)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return pane.entries().content().kind == PaneContent::Kind::entries; }, 20000));
    }
    // Looks the row up anew at each call, so a test that changes the model calls this again before
    // it reads a title or an enabled state. A missing row is recorded as a failure and a shared
    // dummy action is returned, which lets the caller go on with a valid reference.
    QAction &action(const std::vector<QString> &path)
    {
        QAction *found = test::menuAction(*bar, path);
        EXPECT_NE(found, nullptr) << path.back().toStdString();
        static QAction none;
        return found ? *found : none;
    }
    bool enabled(const std::vector<QString> &path) { return action(path).isEnabled(); }
    // This is the pane that has the focus at the moment of the call: after setFocusedPaneIsLeft
    // the same expression gives the other pane.
    PaneModel &pane() { return model->sides().focusedPane(); }
    // Gives an empty string both for no message and for an empty one. Tests that must see that
    // nothing was said check the optional in the model instead.
    QString notice() const { return model->messages().notice().value_or(QString()); }
    QString failure() const { return model->messages().operationFailure().value_or(QString()); }
    // Replaces the whole set of marks, so mark({}) clears it.
    void mark(std::initializer_list<std::string> names) { pane().marks().replaceMarks(NameSet(names)); }
    // Returns at once if the field already holds a message, so a test that waits for a second one
    // must clear the first.
    void waitForMessage(AppMessage field)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->messages().message(field).has_value(); }, 20000));
    }

    // Members are destroyed in reverse order: the bar goes before the model it was built on, and
    // both go before the application and the home folder.
    test::AppHome home;
    test::TestApplication application;
    test::TempFolder scratch;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MenuBar> bar;
    AnsweringPanels *panels = nullptr;
};

// -- Enabled states and titles --

TEST_F(SelectionToolsMenuTest, KeepASelectionRowsFollowTheMarksAndTheStoredSelection)
{
    const std::vector<QString> store{"Selection", "Keep a Selection", "Store Selection"};
    const std::vector<QString> recall{"Selection", "Keep a Selection", "Recall Selection"};
    const std::vector<QString> save{"Selection", "Keep a Selection", "Save Selection to File…"};
    EXPECT_FALSE(enabled(store));
    EXPECT_FALSE(enabled(save));
    EXPECT_FALSE(enabled(recall));

    mark({"alpha"});
    EXPECT_TRUE(enabled(store));
    EXPECT_TRUE(enabled(save));
    EXPECT_FALSE(enabled(recall)) << "nothing stored in this pane yet";
    action(store).trigger();
    EXPECT_TRUE(enabled(recall));

    // The focus moves to a pane with neither marks nor a stored selection, so both rows are
    // disabled although the first pane still has both.
    model->sides().setFocusedPaneIsLeft(!model->sides().focusedPaneIsLeft());
    EXPECT_FALSE(enabled(recall)) << "the other pane stores its own selection";
    EXPECT_FALSE(enabled(store));
}

TEST_F(SelectionToolsMenuTest, StopMeasuringAndUndoRenameFollowTheFocusedPane)
{
    const std::vector<QString> stop{"Tools", "Stop Measuring"};
    const std::vector<QString> undo{"Tools", "Undo Rename"};
    EXPECT_FALSE(enabled(stop));
    EXPECT_FALSE(enabled(undo));

    // Both states are set by hand, so no measuring or renaming runs and nothing can end them
    // between the checks. The batch holds one pair, the old name and the new one.
    pane().sizes().setIsMeasuring(true);
    pane().operations().setLastRenameBatch({{"alpha", "alpha2"}});
    EXPECT_TRUE(enabled(stop));
    EXPECT_TRUE(enabled(undo));

    model->sides().setFocusedPaneIsLeft(!model->sides().focusedPaneIsLeft());
    EXPECT_FALSE(enabled(stop)) << "the other pane measures nothing";
    EXPECT_FALSE(enabled(undo));
}

// The row does two things inside trigger(): it ends the measuring under way and sets the pane's
// flag against automatic sizes. Both are read without a wait.
TEST_F(SelectionToolsMenuTest, StopMeasuringKeepsAutomaticSizesFromStartingAgain)
{
    pane().sizes().setIsMeasuring(true);
    action({"Tools", "Stop Measuring"}).trigger();
    EXPECT_FALSE(pane().sizes().isMeasuring());
    EXPECT_TRUE(pane().sizes().automaticSizesStopped());
}

TEST_F(SelectionToolsMenuTest, SplitAndJoinNeedExactlyOneTarget)
{
    test::RequestRecorder requests(pane());
    mark({"alpha", "bravo"});
    EXPECT_FALSE(enabled({"Tools", "Archive", "Split…"}));
    EXPECT_FALSE(enabled({"Tools", "Archive", "Join Parts"}));
    mark({"alpha"});
    EXPECT_TRUE(enabled({"Tools", "Archive", "Split…"}));
    EXPECT_TRUE(enabled({"Tools", "Archive", "Join Parts"}));
    // Compared as a difference, so requests raised before this point do not matter. The request is
    // raised inside trigger(), and the recorder has to exist before that.
    const auto before = requests.count(PaneModel::Request::split);
    action({"Tools", "Archive", "Split…"}).trigger();
    EXPECT_EQ(requests.count(PaneModel::Request::split), before + 1);
}

// -- The marked-only listing and moves between marked entries --

TEST_F(SelectionToolsMenuTest, ShowOnlyMarkedNeedsMarksAndThenNarrowsTheListing)
{
    const std::vector<QString> toggle{"Selection", "Show Only Marked"};
    action(toggle).trigger();
    EXPECT_FALSE(pane().display().showsOnlyMarked()) << "nothing marked: nothing happens";

    mark({"bravo"});
    // The cursor is put on the entry that will stay, so the check below shows that narrowing the
    // listing keeps it there.
    pane().selection().focusEntry("bravo");
    action(toggle).trigger();
    EXPECT_TRUE(pane().display().showsOnlyMarked());
    EXPECT_EQ(pane().entries().visibleEntries().names, std::vector<std::string>{"bravo"});
    EXPECT_EQ(pane().selection().cursorEntry()->name, "bravo");

    // The marks are cleared while the listing is narrowed. The row must stay enabled all the same,
    // or it could not bring the full listing back.
    mark({});
    QAction &showAll = action({"Selection", "Show All Files"});
    EXPECT_TRUE(showAll.isEnabled());
    showAll.trigger();
    EXPECT_FALSE(pane().display().showsOnlyMarked()) << "showing all works with nothing marked";
    EXPECT_EQ(test::shownTitle(action({"Selection", "Show Only Marked"})),
              QStringLiteral("Show Only Marked"));
}

TEST_F(SelectionToolsMenuTest, GoingToMarkedEntriesStopsAtTheEnds)
{
    // Bravo lies between the two marked entries and is not marked, so the first step has to pass
    // over it. The second step finds nothing further and leaves the cursor on charlie.
    mark({"alpha", "charlie"});
    pane().selection().focusEntry("alpha");
    action({"Selection", "Go to Next Marked"}).trigger();
    EXPECT_EQ(pane().selection().cursorEntry()->name, "charlie");
    action({"Selection", "Go to Next Marked"}).trigger();
    EXPECT_EQ(pane().selection().cursorEntry()->name, "charlie") << "no wrap from the last marked entry";
    action({"Selection", "Go to Previous Marked"}).trigger();
    EXPECT_EQ(pane().selection().cursorEntry()->name, "alpha");
}

// -- Stored selections --

TEST_F(SelectionToolsMenuTest, RecallMarksWhatIsStillThereAndNamesWhatIsNot)
{
    mark({"alpha", "bravo", "charlie"});
    action({"Selection", "Keep a Selection", "Store Selection"}).trigger();
    // The stored selection belongs to the pane and not to the folder, so it outlives this move.
    // The new listing is waited for because the names are matched against it: of alpha, bravo and
    // charlie only bravo is in "other", which leaves two to report.
    waitFor(pane().navigation().navigate((home.home() / "other").string()));
    waitUntilListed(pane());

    action({"Selection", "Keep a Selection", "Recall Selection"}).trigger();
    EXPECT_EQ(pane().selection().markedNames(), std::vector<std::string>{"bravo"});
    EXPECT_EQ(notice(), QStringLiteral("2 of the stored items are no longer in this folder: alpha, charlie"));
    EXPECT_EQ(pane().marks().storedSelection()->size(), 3u) << "the stored selection is kept as it was";

    // The notice of the first recall would still be there and would make the last check fail.
    model->messages().setMessage(AppMessage::notice, std::nullopt);
    mark({});
    pane().marks().setStoredSelection(NameSet{"bravo"});
    action({"Selection", "Keep a Selection", "Recall Selection"}).trigger();
    EXPECT_EQ(pane().selection().markedNames(), std::vector<std::string>{"bravo"});
    EXPECT_FALSE(model->messages().notice()) << "every stored name is there: no message";
}

TEST_F(SelectionToolsMenuTest, SavedListIsTheMarkedNamesInListingOrder)
{
    const std::filesystem::path saved = scratch / "selection.txt";
    // The old content is longer than the three names, so a save that wrote over it without cutting
    // the file would leave a tail that cmp finds.
    test::writeFile(saved, "an older, longer list that the new one replaces whole");
    panels->savePath = QString::fromStdString(saved.string());
    // The names are given out of order on purpose: the file has to follow the listing, not the
    // order of marking.
    mark({"charlie", "alpha", "bravo"});
    action({"Selection", "Keep a Selection", "Save Selection to File…"}).trigger();
    EXPECT_EQ(panels->suggestedName, QStringLiteral("selection.txt"));
    waitForMessage(AppMessage::notice);
    EXPECT_EQ(notice(), QStringLiteral("3 names saved."));
    // The notice has been waited for, so the file is written by now. cmp exits with 0 only when
    // both files are equal byte for byte, line ends included; QProcess::execute gives a negative
    // result if cmp cannot be started, which fails the check too.
    EXPECT_EQ(QProcess::execute(
                  QStringLiteral("cmp"),
                  {QString::fromStdString(saved.string()),
                   QString::fromStdString(test::fixturePath("selection-lists/three-names.txt").string())}),
              0);
}

TEST_F(SelectionToolsMenuTest, AFailedSaveShowsWhyAndSaysNothingSaved)
{
    // A path below a regular file cannot be created by any user, so the save fails even when the
    // tests run as root, where a folder without write permission might not stop it.
    test::writeFile(scratch / "plain", "x");
    panels->savePath = QString::fromStdString((scratch / "plain" / "selection.txt").string());
    mark({"alpha"});
    action({"Selection", "Keep a Selection", "Save Selection to File…"}).trigger();
    waitForMessage(AppMessage::operationFailure);
    EXPECT_FALSE(failure().isEmpty());
    EXPECT_FALSE(model->messages().notice());
}

TEST_F(SelectionToolsMenuTest, LoadingAListMarksItsNamesAndACancelledPanelDoesNothing)
{
    // No open path is set yet, so this panel is cancelled: it was asked for once and no mark
    // changed.
    action({"Selection", "Keep a Selection", "Load Selection from File…"}).trigger();
    EXPECT_EQ(panels->asked, 1);
    EXPECT_TRUE(pane().selection().markedNames().empty());

    const std::filesystem::path list = scratch / "list.txt";
    // Spaces, carriage returns and the blank line are dropped. The path line counts both as the
    // whole path and as its last component, so charlie is marked while the path itself is
    // reported. That makes two items marked, alpha and charlie, and two names not found, the path
    // and zulu.
    test::writeFile(list, "  alpha\r\n\r\n/somewhere/else/charlie\r\nzulu\r\n");
    panels->openPath = QString::fromStdString(list.string());
    action({"Selection", "Keep a Selection", "Load Selection from File…"}).trigger();
    waitForMessage(AppMessage::notice);
    EXPECT_EQ(pane().selection().markedNames(), (std::vector<std::string>{"alpha", "charlie"}));
    EXPECT_EQ(notice(), QStringLiteral("2 items selected. 2 names are not in this folder: "
                                       "/somewhere/else/charlie, zulu"));
}

TEST_F(SelectionToolsMenuTest, ARefusedListLeavesTheMarksAndSaysWhy)
{
    const std::filesystem::path list = scratch / "utf16.txt";
    // The length is given because the text holds zero bytes, at which a plain C string would end:
    // 2 leading bytes and 5 letters of 2 bytes each make 12. The literal is split after \xfe
    // because a hex escape would take the following "a" as one more digit.
    test::writeFile(list, std::string("\xff\xfe"
                                      "a\0l\0p\0h\0a\0",
                                      12));
    panels->openPath = QString::fromStdString(list.string());
    mark({"bravo"});
    action({"Selection", "Keep a Selection", "Load Selection from File…"}).trigger();
    waitForMessage(AppMessage::operationFailure);
    EXPECT_EQ(failure(), QStringLiteral("That file is not a list of names Corvane can read."));
    EXPECT_EQ(pane().selection().markedNames(), std::vector<std::string>{"bravo"});
}

TEST_F(SelectionToolsMenuTest, LoadingFromTheClipboardReadsItsPlainText)
{
    // With an empty clipboard the row neither marks anything nor shows a message. Unlike a load
    // from a file, this route ends inside trigger(), so the results here are read without a wait.
    QGuiApplication::clipboard()->clear();
    action({"Selection", "Keep a Selection", "Load Selection from Clipboard"}).trigger();
    EXPECT_FALSE(model->messages().notice()) << "no text: nothing happens";

    QGuiApplication::clipboard()->setText(QStringLiteral("bravo\ncharlie\n"));
    action({"Selection", "Keep a Selection", "Load Selection from Clipboard"}).trigger();
    EXPECT_EQ(pane().selection().markedNames(), (std::vector<std::string>{"bravo", "charlie"}));
    EXPECT_EQ(notice(), QStringLiteral("2 items selected."));
}

// -- Reading list files --

struct ListCase {
    // The bytes are a std::string so that a case can hold zero bytes.
    const char *name;
    std::string bytes;
    std::optional<std::vector<std::string>> names; // none: refused
};

// Makes two lines of "a" with one line feed at size / 2. The size must be at least 1, as the line
// feed replaces one of the characters.
std::string ofSize(std::size_t size)
{
    std::string text(size, 'a');
    text[size / 2] = '\n';
    return text;
}

class ListFileTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListFileTest, ReadsOnlyWhatIsAListOfNames)
{
    test::TempFolder folder;
    const std::filesystem::path path = folder / "list.txt";
    test::writeFile(path, GetParam().bytes);
    const std::optional<std::string> text = SelectionLists::readList(path);
    // Refusal is decided by readList alone. The assertion comes first so that the names below are
    // read only when both the text and the expected list exist.
    ASSERT_EQ(text.has_value(), GetParam().names.has_value());
    if (!text)
        return;
    const NameSet read = SelectionText::names(*text);
    EXPECT_EQ(read, NameSet(std::span<const std::string>(*GetParam().names)));
}

// In "blankAndIndented" three of the six lines are blank and the others lose the spaces and tabs
// around them, which leaves a, b and c. In "paths" one line gives two names, the path and its last
// component. In "invalidUtf8" the byte c3 opens a two-byte sequence that 28 cannot continue, so
// the whole list is refused although its first line is fine.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListFileTest,
    ::testing::Values(ListCase{"plainLineFeeds", "a\nb\nc", std::vector<std::string>{"a", "b", "c"}},
                      ListCase{"windowsLineEnds", "a\r\nb\r\nc\r\n", std::vector<std::string>{"a", "b", "c"}},
                      ListCase{"blankAndIndented", "\n  a\t\n\n\tb\n   \nc",
                               std::vector<std::string>{"a", "b", "c"}},
                      ListCase{"paths", "x/y/a\n", std::vector<std::string>{"x/y/a", "a"}},
                      ListCase{"utf16",
                               std::string("\xff\xfe"
                                           "a\0\n\0b\0",
                                           8),
                               std::nullopt},
                      ListCase{"invalidUtf8", "a\n\xc3\x28", std::nullopt}),
    [](const ::testing::TestParamInfo<ListCase> &info) { return std::string(info.param.name); });

// Kept out of the cases above: their bytes would be made again at every start of the test program.
TEST(SelectionListFileTest, AListOfFourMillionBytesIsReadAndOneByteMoreIsRefused)
{
    test::TempFolder folder;
    const std::filesystem::path path = folder / "list.txt";
    test::writeFile(path, ofSize(4'000'000));
    const std::optional<std::string> text = SelectionLists::readList(path);
    ASSERT_TRUE(text);
    // The line feed is at index 2,000,000 of 4,000,000 bytes, so 2,000,000 letters come before it
    // and 1,999,999 after it. The lengths differ, so these are two distinct names.
    const std::vector<std::string> names{std::string(2'000'000, 'a'), std::string(1'999'999, 'a')};
    EXPECT_EQ(SelectionText::names(*text), NameSet(std::span<const std::string>(names)));

    test::writeFile(path, ofSize(4'000'001));
    EXPECT_FALSE(SelectionLists::readList(path));
}

TEST(SelectionListFileTest, AFifoOrAFolderIsRefusedAtOnce)
{
    test::TempFolder folder;
    const std::filesystem::path fifo = folder / "pipe";
    // Opening a FIFO to read normally blocks until a writer comes, so readList has to turn it down
    // without such an open. If that changed, this test would hang and not fail.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(SelectionLists::readList(fifo)) << "no writer: reading would never end";
    EXPECT_FALSE(SelectionLists::readList(folder.path()));
    EXPECT_FALSE(SelectionLists::readList(folder / "missing"));
}

// -- Export and print --

struct NameCase {
    const char *name;
    std::string title;
    ListingExport::Format format;
    const char *proposed;
};

class ExportNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ExportNameTest, ProposesTheTitlesLastComponent)
{
    // The format gives the extension and the title gives the rest. A slash at the end is ignored,
    // and a title without any component, such as "/" or an empty one, becomes "Listing".
    EXPECT_EQ(ListingOutput::proposedName(GetParam().title, GetParam().format),
              QString::fromUtf8(GetParam().proposed));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportNameTest,
    ::testing::Values(NameCase{"folderCsv", "/home/me/Photos", ListingExport::Format::csv, "Photos.csv"},
                      NameCase{"folderText", "/home/me/Photos", ListingExport::Format::text, "Photos.txt"},
                      NameCase{"trailingSlash", "/srv/www/", ListingExport::Format::text, "www.txt"},
                      NameCase{"root", "/", ListingExport::Format::csv, "Listing.csv"},
                      NameCase{"empty", "", ListingExport::Format::text, "Listing.txt"}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

TEST_F(SelectionToolsMenuTest, ExportOfAnEmptyListingOpensNoPanelAndSaysWhy)
{
    // The filter matches no entry, so the pane is empty although its folder is not. Export and
    // print both have to look at what is shown before they open a panel, which the count of zero
    // at the end confirms.
    pane().display().setFilter("no such name");
    action({"Tools", "Export Listing", "Export Listing as CSV…"}).trigger();
    EXPECT_EQ(model->messages().notice(), "This pane shows nothing, so there is no listing to export.");
    action({"Tools", "Print Listing…"}).trigger();
    EXPECT_EQ(model->messages().notice(), "This pane shows nothing, so there is no listing to print.");
    EXPECT_EQ(panels->asked, 0);
}

TEST_F(SelectionToolsMenuTest, ExportOfAHundredThousandEntriesReadsBackAsCsvAndText)
{
    const std::filesystem::path big = scratch / "Big";
    std::filesystem::create_directories(big);
    constexpr int count = 100'000;
    for (int index = 0; index < count; ++index) {
        // The files are created empty, and each descriptor is closed at once so that the loop does
        // not run into the limit on open files.
        const int fd = ::open((big / ("entry" + std::to_string(index))).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // These two names test the CSV rules: a comma and quotes must come back unchanged through the
    // quoting, and a name that begins with "=" is written with an apostrophe before it, which
    // keeps a spreadsheet from taking it as a formula.
    test::writeFile(big / "comma, \"quoted\"", "x");
    test::writeFile(big / "=sum", "x");
    waitFor(pane().navigation().navigate(big.string()));
    waitUntilListed(pane());

    const std::filesystem::path csv = scratch / "out.csv";
    panels->savePath = QString::fromStdString(csv.string());
    action({"Tools", "Export Listing", "Export Listing as CSV…"}).trigger();
    EXPECT_EQ(panels->suggestedName, QStringLiteral("Big.csv"));
    // The file's existence is the only sign waited for and the file is read right after, so the
    // test relies on the export appearing under its name only once it is whole.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(csv); }, 60000));

    QProcess python;
    // Python's csv module reads the file back, so the quoting is checked by a reader of its own.
    // The row count is 100,000 entries, the 2 special names and 1 header line: 100003.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv,sys\n"
                                 "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
                                 "names={r[0] for r in rows[1:]}\n"
                                 "print(len(rows), rows[0], 'comma, \"quoted\"' in names,"
                                 " \"'=sum\" in names, 'entry99999' in names)"),
                  QString::fromStdString(csv.string())});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(),
              "100003 ['name', 'kind', 'size', 'modified'] True True True");

    const std::filesystem::path text = scratch / "out.txt";
    panels->savePath = QString::fromStdString(text.string());
    action({"Tools", "Export Listing", "Export Listing as Text…"}).trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(text); }, 60000));
    const std::string written = readBytes(text);
    EXPECT_TRUE(written.starts_with(big.string() + "\n"));
    // Each match starts at a line feed, so only names at the start of a line count. The first line
    // is the folder's path and the two special names begin differently, which leaves exactly the
    // 100,000 entries.
    std::size_t entryLines = 0;
    for (std::size_t at = written.find("\nentry"); at != std::string::npos;
         at = written.find("\nentry", at + 1))
        ++entryLines;
    EXPECT_EQ(entryLines, static_cast<std::size_t>(count)) << "one line an entry";
    // The space after the name shows that it is followed by more on its line.
    EXPECT_NE(written.find("\nentry99999 "), std::string::npos);
    EXPECT_FALSE(model->messages().operationFailure());
}

TEST_F(SelectionToolsMenuTest, PrintingToAPdfHoldsTheListingAsText)
{
    if (!std::filesystem::exists("/usr/bin/pdftotext"))
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const std::filesystem::path pdf = scratch / "listing.pdf";
    panels->pdfPath = QString::fromStdString(pdf.string());
    action({"Tools", "Print Listing…"}).trigger();
    // No wait is needed: the panel calls the print callback directly, so the PDF is there when
    // trigger() returns.
    ASSERT_TRUE(std::filesystem::exists(pdf));

    QProcess pdftotext;
    // The "-" sends the text to standard output. pdftotext finds only characters stored as text,
    // so a listing drawn as a picture would fail the checks below.
    pdftotext.start(QStringLiteral("/usr/bin/pdftotext"),
                    {QStringLiteral("-layout"), QString::fromStdString(pdf.string()), QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(30000));
    const QString printed = QString::fromUtf8(pdftotext.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QString::fromStdString(home.home().string())));
    for (const char *name : {"alpha", "bravo", "charlie", "other"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(name))) << name;
}

} // namespace
} // namespace corvane
