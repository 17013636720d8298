/*
 * Checks the rename sheet from its options to the files. An edit of an option recomputes the
 * preview rows, the summary and the confirm button, and confirming closes the sheet and hands over
 * a list of old and new names in a later turn of the event loop. The fixture collects these lists,
 * so a test can tell no hand-over from one or several. The last tests carry a list out through a
 * FileService, once on the local disk and once on a test server, and compare the folder's listing
 * with the names the preview showed.
 */
#include "Corvane/Sheets/RenameSheet.h"

#include "Corvane/Assistant/AssistantRequestField.h"
#include "Corvane/Widgets/PromptParts.h"
#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/Assistant/FakeAssistant.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace corvane {
namespace {

using RenamePlan::Entry;
using RenamePlan::Source;

// Key events go straight to the given field, so this works on a sheet that was never shown. The
// options pass through the empty text and each prefix on the way, and only the final state matters
// to the checks.
void type(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Reads one role of each preview row in model order, so a test can compare the whole column in a
// single check.
QStringList rows(const RenameSheet &sheet, int role)
{
    QStringList values;
    for (int row = 0; row < sheet.previewModel()->rowCount(); ++row)
        values << sheet.previewModel()->index(row).data(role).toString();
    return values;
}

class RenameSheetTest : public testing::Test {
protected:
    test::TestApplication application;
    // The files to rename. Their order decides the counter values and which of several equal names
    // is kept.
    std::vector<Source> sources{{"a.txt", std::nullopt}, {"b.txt", std::nullopt}, {"c.jpg", std::nullopt}};
    // Every name of the folder, the hidden one included.
    std::vector<std::string> existing{"a.txt", "b.txt", "c.jpg", ".x.txt"};
    // One inner list for each hand-over, so the outer size tells how often the sheet confirmed.
    std::vector<std::vector<Entry>> handed;

    // Returns the sheet without showing it; tests that depend on visibility show it themselves.
    // The callback captures the fixture, so the sheet must go first.
    std::unique_ptr<RenameSheet> makeSheet(std::shared_ptr<const TextAssistant> assistant = nullptr)
    {
        return std::make_unique<RenameSheet>(
            sources, existing, [this](std::vector<Entry> entries) { handed.push_back(std::move(entries)); },
            lazyAssistantState(assistant));
    }
};

TEST_F(RenameSheetTest, OpensWithEveryNameUnchangedAndNothingToRename)
{
    auto sheet = makeSheet();
    EXPECT_EQ(sheet->windowTitle(), "Rename 3 items");
    EXPECT_EQ(sheet->options(), RenameSheet::startingOptions());
    // This pattern rebuilds each name from its stem and extension, which is why nothing changes at
    // first and there is nothing to confirm.
    EXPECT_EQ(sheet->patternEdit()->text(), "[N].[E]");
    EXPECT_EQ(sheet->summary(), "0 names will change.");
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    EXPECT_EQ(rows(*sheet, Qt::AccessibleTextRole),
              (QStringList{"a.txt, unchanged", "b.txt, unchanged", "c.jpg, unchanged"}));
    EXPECT_FALSE(sheet->requestField()->hasAssistant());
    EXPECT_EQ(sheet->size(), QSize(680, 580));
}

TEST_F(RenameSheetTest, ThePreviewAndTheSummaryFollowEachEdit)
{
    auto sheet = makeSheet();
    type(sheet->patternEdit(), "photo-[C].[E]");
    // The counter starts at 1, and a width of 3 pads it to 001, 002 and 003.
    type(sheet->counterWidthEdit(), "3");
    EXPECT_EQ(rows(*sheet, RenamePreviewModel::NewNameRole),
              (QStringList{"photo-001.txt", "photo-002.txt", "photo-003.jpg"}));
    EXPECT_EQ(sheet->summary(), "3 names will change.");
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());

    // A counter field that does not read as a number keeps the last value it had.
    type(sheet->counterStartEdit(), "x");
    EXPECT_EQ(sheet->options().pattern.counterStart, 1);

    // A plain word gives every file the same name: the first keeps it.
    type(sheet->patternEdit(), "same");
    // All three files would be called "same". The problem text names the old name of the file that
    // keeps it, a.txt.
    EXPECT_EQ(rows(*sheet, RenamePreviewModel::ProblemRole),
              (QStringList{"", "the same name as a.txt", "the same name as a.txt"}));
    EXPECT_EQ(sheet->summary(), "1 name will change; 2 cannot and are marked below.");
    EXPECT_EQ(sheet->summaryLabel()->palette().color(QPalette::WindowText), PromptParts::warningColor);
    // One valid change is enough to confirm, even with two marked rows beside it.
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());

    type(sheet->patternEdit(), "");
    EXPECT_EQ(rows(*sheet, Qt::AccessibleTextRole).first(),
              "a.txt cannot be renamed: not a usable name (an empty name)");
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());

    // The hidden ".x.txt" holds the name that "a" would become.
    type(sheet->patternEdit(), "[N].[E]");
    type(sheet->findEdit(), "a");
    type(sheet->replaceEdit(), ".x");
    // Only a.txt contains an "a", so the other two stay unchanged and are not counted as problems.
    // With its one change refused, the summary is down to 0.
    EXPECT_EQ(rows(*sheet, RenamePreviewModel::ProblemRole).first(), "a file here already has this name");
    EXPECT_EQ(sheet->summary(), "0 names will change; 1 cannot and is marked below.");
}

TEST_F(RenameSheetTest, ReturnHandsOverOnlyTheChangesOnceAfterClosing)
{
    auto sheet = makeSheet();
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    type(sheet->patternEdit(), "[N].[E]");
    // Only b.txt contains a "b", so the list handed over must have one entry and leave out the two
    // unchanged files.
    type(sheet->findEdit(), "b");
    type(sheet->replaceEdit(), "B2");
    QTest::keyClick(sheet->patternEdit(), Qt::Key_Return);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(handed.empty()); // not before the event loop runs again
    // The sheet is closed but its hand-over is still pending; another Return and a click must not
    // queue a second one.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    sheet->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handed.empty(); }));
    // Runs whatever is still queued, so a second hand-over would show up in the size check.
    QCoreApplication::processEvents();
    ASSERT_EQ(handed.size(), 1U);
    EXPECT_EQ(handed[0], (std::vector<Entry>{{"b.txt", "B2.txt", std::nullopt}}));
}

TEST_F(RenameSheetTest, EscapeHandsOverNothing)
{
    auto sheet = makeSheet();
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    type(sheet->patternEdit(), "new-[N]");
    QTest::keyClick(sheet->patternEdit(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    // A hand-over comes only with a later turn of the event loop, so without this the list would
    // be empty whatever Escape did.
    QCoreApplication::processEvents();
    EXPECT_TRUE(handed.empty());
}

TEST_F(RenameSheetTest, TheAssistantFillsTheOptionsOrReportsNothingFound)
{
    auto assistant = std::make_shared<test::FakeAssistant>();
    // Only "holiday" sets a pattern. Any other request returns the draft untouched, which the
    // sheet reports as nothing found.
    assistant->renames = [](std::string_view request) {
        RenameDraft draft;
        if (request == "holiday")
            draft.pattern = "holiday-[C].[E]";
        return draft;
    };
    auto sheet = makeSheet(assistant);
    ASSERT_TRUE(sheet->requestField()->hasAssistant());
    // Set before both fills: the draft says nothing about case, so the choice has to survive them.
    sheet->matchCaseBox()->setChecked(true);

    sheet->requestField()->requestEdit()->setText("nothing");
    sheet->requestField()->startFill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->requestField()->isWorking(); }));
    EXPECT_FALSE(sheet->requestField()->message().isEmpty());
    EXPECT_EQ(sheet->patternEdit()->text(), "[N].[E]");

    sheet->requestField()->requestEdit()->setText("holiday");
    sheet->requestField()->startFill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->requestField()->isWorking(); }));
    EXPECT_EQ(sheet->patternEdit()->text(), "holiday-[C].[E]");
    EXPECT_TRUE(sheet->options().replacement.isCaseSensitive);
    // The names become holiday-1.txt, holiday-2.txt and holiday-3.jpg, all different from the old
    // ones.
    EXPECT_EQ(sheet->summary(), "3 names will change.");
}

// Names a counter before each name in the sheet, confirms, and carries the handed renames out through
// `service` in `folder`, as the pane does. Returns the new names the preview showed.
QStringList renameThroughTheSheet(const std::vector<Source> &sources,
                                  const std::vector<std::string> &existing, FileService &service,
                                  const std::string &folder)
{
    std::vector<std::vector<Entry>> handed;
    RenameSheet sheet(
        sources, existing, [&](std::vector<Entry> entries) { handed.push_back(std::move(entries)); },
        lazyAssistantState(nullptr));
    // With the counter starting at 7, a.txt, b.txt and c.jpg become 7-a.txt, 8-b.txt and 9-c.jpg.
    // None of these is an old name, so the renames can run one after another in any order.
    type(sheet.patternEdit(), "[C]-[N].[E]");
    type(sheet.counterStartEdit(), "7");
    // Read before confirming, so the result is what the user saw at the time of the click.
    const QStringList shown = rows(sheet, RenamePreviewModel::NewNameRole);
    sheet.confirmButton()->click();
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. If no list or
    // several arrived, nothing is renamed and the caller's check of the folder fails.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !handed.empty(); }));
    if (handed.size() == 1)
        for (const Entry &entry : handed[0])
            service.rename(folder + "/" + entry.oldName, folder + "/" + entry.newName, {});
    return shown;
}

// What `ls -A` lists in `folder`.
std::set<std::string> listed(const std::string &folder)
{
    // The -A option lists hidden names but not "." and "..". Away from a terminal ls writes one
    // name to a line, and the set makes its order irrelevant.
    const test::CommandOutput ls = test::runCommand({"ls", "-A", folder});
    EXPECT_EQ(ls.exitCode, 0);
    std::set<std::string> names;
    std::istringstream lines(ls.standardOutput);
    for (std::string line; std::getline(lines, line);)
        names.insert(line);
    return names;
}

// The expected listing: the previewed names plus the hidden file, which is never a source and so
// must keep its name.
std::set<std::string> withHidden(const QStringList &shown)
{
    std::set<std::string> names{".x.txt"};
    for (const QString &name : shown)
        names.insert(name.toStdString());
    return names;
}

TEST_F(RenameSheetTest, TheHandedRenamesGiveTheNamesThePreviewShowed)
{
    // Each file holds its own old name. The folder has to match the fixture's list of existing
    // names, hidden file included, as the sheet judges collisions by that list and not by the
    // disk.
    test::TempFolder folder;
    for (const Source &source : sources)
        std::ofstream(folder / source.name) << source.name;
    std::ofstream(folder / ".x.txt") << "hidden";
    LocalFileService service;
    const QStringList shown = renameThroughTheSheet(sources, existing, service, folder.path().string());
    EXPECT_EQ(shown, (QStringList{"7-a.txt", "8-b.txt", "9-c.jpg"}));
    EXPECT_EQ(listed(folder.path().string()), withHidden(shown));
}

// Takes the server's folder and the session from its base class, so it cannot share the other
// fixture's sources and lists its own.
class RenameSheetOnServerTest : public test::SftpServerTest {
protected:
    test::TestApplication application;
};

TEST_F(RenameSheetOnServerTest, TheHandedRenamesGiveTheNamesThePreviewShowedOnTheServer)
{
    const std::vector<Source> sources{
        {"a.txt", std::nullopt}, {"b.txt", std::nullopt}, {"c.jpg", std::nullopt}};
    for (const Source &source : sources)
        folder->makeFile(source.name, source.name);
    folder->makeFile(".x.txt", "hidden");
    // The same steps as on the local disk, with the session as the FileService; only the service
    // and the folder differ.
    const QStringList shown =
        renameThroughTheSheet(sources, {"a.txt", "b.txt", "c.jpg", ".x.txt"}, *session, folder->path());
    EXPECT_EQ(shown, (QStringList{"7-a.txt", "8-b.txt", "9-c.jpg"}));
    EXPECT_EQ(listed(folder->path()), withHidden(shown));
    // The file was created with its old name as content, so this also shows that 8-b.txt came from
    // b.txt.
    EXPECT_EQ(test::contentOf(*folder / "8-b.txt"), "b.txt") << "a rename keeps the bytes";
}

} // namespace
} // namespace corvane
