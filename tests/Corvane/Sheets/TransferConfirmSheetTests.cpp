/*
 * Checks what the copy and move confirmation shows for a staged record and what it hands back when
 * confirmed. The fixture builds two local panes and a record pointing at them; each test adjusts
 * that record, constructs a sheet from it and reads the sheet's texts and controls. Confirming
 * calls a callback with the chosen conflict policy, which the fixture collects in a list so that
 * tests can check both the value and the number of calls. Tests that depend on visibility, keys or
 * shortened text show the sheet first, while the others read it unshown.
 */
#include "Corvane/Sheets/TransferConfirmSheet.h"
#include "Corvane/Widgets/ElidedLabel.h"
#include "LocalFS/LocalFileService.h"

#include "tests/Corvane/Pane/PaneTestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace corvane {
namespace {

// Two panes on this computer and a record staged between them; nothing is listed or transferred.
class TransferConfirmSheetTest : public test::PaneTest {
protected:
    // The locations are given outright and never navigated to, so these folders need not exist.
    // The panes are fixture members because records point at them, and they have to outlive the
    // sheets built in the test bodies.
    PaneModel source{"Local", std::make_shared<LocalFileService>(), "/home/ada/photos", *defaults};
    PaneModel destination{"Local", std::make_shared<LocalFileService>(), "/home/ada/backup", *defaults};

    // `count` names "file1.txt"… from the source folder, copied to the destination's folder.
    PendingTransfer staged(std::size_t count, TransferOperation operation = TransferOperation::copy)
    {
        PendingTransfer pending;
        pending.id = Uuid::random();
        // Names and sources run in parallel, one path for each name. A count of 2 gives
        // "file1.txt" and "file2.txt" with "/home/ada/photos/file1.txt" and
        // "/home/ada/photos/file2.txt"; a count of 0 leaves both lists empty.
        for (std::size_t index = 1; index <= count; ++index) {
            pending.names.push_back("file" + std::to_string(index) + ".txt");
            pending.sources.push_back(source.location() + "/" + pending.names.back());
        }
        pending.operation = operation;
        pending.source = &source;
        pending.destination = &destination;
        pending.destinationLocation = destination.location();
        return pending;
    }

    // The confirm action's calls.
    std::vector<ConflictPolicy> confirmed;
    TransferConfirmSheet::Confirm recorder()
    {
        // Each call appends, so comparing the list with a single policy also proves that the
        // action ran exactly once.
        return [this](ConflictPolicy policy) { confirmed.push_back(policy); };
    }
};

// One row of the table: the number of staged items and the texts expected for it. The label
// becomes part of the test's name, so it has to be unique and made of letters and digits.
struct ItemCount {
    const char *label;
    std::size_t count;
    QString title;
    qsizetype shown;
    QString remainder;
};

class ItemCountTest : public TransferConfirmSheetTest, public testing::WithParamInterface<ItemCount> {};

TEST_P(ItemCountTest, ListsAtMostFiveNamesAndCountsTheRest)
{
    const ItemCount &row = GetParam();
    TransferConfirmSheet sheet(staged(row.count), recorder());
    EXPECT_EQ(sheet.title(), row.title);
    EXPECT_EQ(sheet.itemTexts().size(), row.shown);
    // The first and last entries show that the list keeps the staged order and is cut at its end:
    // with 40 items it runs from "file1.txt" to "file5.txt". The guard keeps front() and back()
    // off an empty list.
    if (row.shown > 0) {
        EXPECT_EQ(sheet.itemTexts().front(), QStringLiteral("file1.txt"));
        EXPECT_EQ(sheet.itemTexts().back(), QStringLiteral("file%1.txt").arg(row.shown));
    }
    EXPECT_EQ(sheet.remainderText(), row.remainder);
}

// Five is the largest count listed in full and six the first with a remainder, 6 - 5 = 1. The row
// of one checks the singular title.
INSTANTIATE_TEST_SUITE_P(TransferConfirmSheet, ItemCountTest,
                         testing::Values(ItemCount{"one", 1, "Copy 1 item?", 1, ""},
                                         ItemCount{"five", 5, "Copy 5 items?", 5, ""},
                                         ItemCount{"six", 6, "Copy 6 items?", 5, "and 1 more"},
                                         ItemCount{"forty", 40, "Copy 40 items?", 5, "and 35 more"}),
                         [](const testing::TestParamInfo<ItemCount> &info) { return info.param.label; });

struct HiddenNote {
    const char *label;
    std::size_t leftOut;
    QString note; // empty: no note
};

class HiddenNoteTest : public TransferConfirmSheetTest, public testing::WithParamInterface<HiddenNote> {};

TEST_P(HiddenNoteTest, SaysUnderTheTitleHowManyHiddenItemsAreNotIncluded)
{
    // The title counts only the staged names: it stays at 9 even when 4 hidden items were left
    // out.
    PendingTransfer pending = staged(9);
    pending.hiddenLeftOut = GetParam().leftOut;
    TransferConfirmSheet sheet(std::move(pending), recorder());
    EXPECT_EQ(sheet.title(), QStringLiteral("Copy 9 items?"));
    // With nothing left out the label is not created at all, so there is no text to compare.
    if (GetParam().note.isEmpty()) {
        EXPECT_EQ(sheet.hiddenNote(), nullptr);
        return;
    }
    ASSERT_NE(sheet.hiddenNote(), nullptr);
    EXPECT_EQ(sheet.hiddenNote()->text(), GetParam().note);
}

// Zero gives no note, one the singular wording and four the plural.
INSTANTIATE_TEST_SUITE_P(
    TransferConfirmSheet, HiddenNoteTest,
    testing::Values(HiddenNote{"none", 0, ""},
                    HiddenNote{"one", 1, "1 hidden item in this folder is not included."},
                    HiddenNote{"four", 4, "4 hidden items in this folder are not included."}),
    [](const testing::TestParamInfo<HiddenNote> &info) { return info.param.label; });

TEST_F(TransferConfirmSheetTest, AMoveSaysItsNameAndWhatBecomesOfTheSource)
{
    TransferConfirmSheet sheet(staged(2, TransferOperation::move), recorder());
    EXPECT_EQ(sheet.title(), QStringLiteral("Move 2 items?"));
    EXPECT_EQ(sheet.confirmButton()->text(), QStringLiteral("Move"));
    // The sentence is looked for among all the labels by its opening words, so its later wording
    // can change without failing this test.
    const QList<QLabel *> labels = sheet.findChildren<QLabel *>();
    EXPECT_TRUE(std::ranges::any_of(labels, [](QLabel *label) {
        return label->text().startsWith(QStringLiteral("The source is removed only after the destination"));
    }));
}

// A missing list and an empty one mean different things: without a value the destination has no
// listing to compare with, while an empty list says that none of the names was found in it.
struct Availability {
    const char *label;
    std::optional<std::vector<std::string>> alreadyThere;
    QString line; // empty: no line
};

class AvailabilityTest : public TransferConfirmSheetTest, public testing::WithParamInterface<Availability> {};

TEST_P(AvailabilityTest, CountsTheNamesAlreadyListedInTheDestination)
{
    PendingTransfer pending = staged(3);
    pending.alreadyThere = GetParam().alreadyThere;
    TransferConfirmSheet sheet(pending, recorder());
    if (GetParam().line.isEmpty()) {
        EXPECT_EQ(sheet.availabilityLine(), nullptr);
        return;
    }
    ASSERT_NE(sheet.availabilityLine(), nullptr);
    EXPECT_EQ(sheet.availabilityLine()->text(), GetParam().line);
}

// In the last row two of the three staged names, file1.txt and file3.txt, are in the destination,
// so the line counts 2.
INSTANTIATE_TEST_SUITE_P(
    TransferConfirmSheet, AvailabilityTest,
    testing::Values(Availability{"noListing", std::nullopt, ""},
                    Availability{"noneThere", std::vector<std::string>{},
                                 "None of these names is in the destination as last listed. Files inside "
                                 "folders can still meet one."},
                    Availability{"twoThere", std::vector<std::string>{"file1.txt", "file3.txt"},
                                 "Already in the destination, as last listed: 2"}),
    [](const testing::TestParamInfo<Availability> &info) { return info.param.label; });

TEST_F(TransferConfirmSheetTest, ACopyIntoItsOwnFolderExplainsInsteadOfAsking)
{
    PendingTransfer copy = staged(2);
    // Only the location is made equal. The panes still have separate file services, and the copy
    // is treated as staying in one folder all the same.
    copy.destinationLocation = source.location();
    TransferConfirmSheet sameFolder(copy, recorder());
    ASSERT_NE(sameFolder.sameFolderNote(), nullptr);
    EXPECT_EQ(sameFolder.sameFolderNote()->text(),
              QStringLiteral("Both panes show this folder. Each item is copied beside itself under the next "
                             "free name, such as “report 2.txt”."));
    EXPECT_EQ(sameFolder.policyMenu(), nullptr);
    // The record's own policy goes on, untouched.
    copy.policy = ConflictPolicy::replace;
    TransferConfirmSheet withPolicy(copy, recorder());
    withPolicy.confirmButton()->click();
    EXPECT_EQ(confirmed, std::vector{ConflictPolicy::replace});

    // The same record as a move gets the menu back and no note, so the special case depends on the
    // operation as well as on the folder.
    PendingTransfer move = copy;
    move.operation = TransferOperation::move;
    TransferConfirmSheet moving(move, recorder());
    EXPECT_EQ(moving.sameFolderNote(), nullptr);
    EXPECT_NE(moving.policyMenu(), nullptr);
}

TEST_F(TransferConfirmSheetTest, TheChosenPolicyIsHandedOnBeforeTheSheetCloses)
{
    PendingTransfer pending = staged(1);
    pending.policy = ConflictPolicy::skip;
    bool openWhenConfirmed = false;
    // The callback refers to the sheet while it is still being constructed. That works because it
    // runs only on the later click, when the sheet is complete.
    TransferConfirmSheet sheet(pending, [&](ConflictPolicy policy) {
        confirmed.push_back(policy);
        openWhenConfirmed = sheet.isVisible();
    });
    // The sheet has to be shown, or the visibility noted in the callback would be false whatever
    // the order of confirming and closing.
    sheet.show();
    ASSERT_NE(sheet.policyMenu(), nullptr);
    EXPECT_EQ(sheet.policyMenu()->currentText(), QStringLiteral("Skip"));
    QStringList labels;
    for (int index = 0; index < sheet.policyMenu()->count(); ++index)
        labels.push_back(sheet.policyMenu()->itemText(index));
    EXPECT_EQ(labels, QStringList({"Ask", "Skip", "Replace", "Replace if newer", "Keep both"}));

    // Index 4 is "Keep both" in the order just checked. It differs from the record's Skip, so the
    // result can only come from the menu.
    sheet.policyMenu()->setCurrentIndex(4);
    sheet.confirmButton()->click();
    EXPECT_EQ(confirmed, std::vector{ConflictPolicy::keepBoth});
    EXPECT_TRUE(openWhenConfirmed);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST_F(TransferConfirmSheetTest, EscapeCancelsAndReturnConfirmsTheShownChoice)
{
    TransferConfirmSheet cancelled(staged(1), recorder());
    cancelled.show();
    QTest::keyClick(&cancelled, Qt::Key_Escape);
    EXPECT_FALSE(cancelled.isVisible());
    EXPECT_TRUE(confirmed.empty());

    // The cancelled sheet added nothing to the shared list, so the single entry expected at the
    // end comes from this one.
    TransferConfirmSheet returned(staged(1), recorder());
    returned.show();
    // Index 3 is "Replace if newer". Return is sent to the sheet itself and not to the button,
    // which tests the keyboard path to confirming.
    returned.policyMenu()->setCurrentIndex(3);
    QTest::keyClick(&returned, Qt::Key_Return);
    EXPECT_FALSE(returned.isVisible());
    EXPECT_EQ(confirmed, std::vector{ConflictPolicy::replaceIfNewer});
}

TEST_F(TransferConfirmSheetTest, TheToLineKeepsTheStagedFolderWhileTheNamesAndSourceFollowThePanes)
{
    TransferConfirmSheet sheet(staged(1), recorder());
    EXPECT_EQ(sheet.fromText(), QStringLiteral("Local — /home/ada/photos"));
    EXPECT_EQ(sheet.toText(), QStringLiteral("Local — /home/ada/backup"));

    // The panes change while the sheet is open. The destination's title is read from its pane but
    // its path from the staged record, so the line combines the new title with the old folder. On
    // the source side both parts follow the pane.
    destination.setLocation("/home/ada/elsewhere");
    destination.setRemoteTitle("Web server");
    source.setLocation("/home/ada/photos/2024");
    EXPECT_EQ(sheet.toText(), QStringLiteral("Web server — /home/ada/backup"));
    EXPECT_EQ(sheet.fromText(), QStringLiteral("Local — /home/ada/photos/2024"));
}

TEST_F(TransferConfirmSheetTest, ItemsFromElsewhereAreListedByTheirPaths)
{
    PendingTransfer pending = staged(2);
    // With this flag the items need not share the pane's folder, so the source line drops its path
    // and each item is shown by its full source path.
    pending.sourcesElsewhere = true;
    TransferConfirmSheet sheet(pending, recorder());
    EXPECT_EQ(sheet.fromText(), QStringLiteral("Local"));
    EXPECT_EQ(sheet.itemTexts(), QStringList({"/home/ada/photos/file1.txt", "/home/ada/photos/file2.txt"}));
}

TEST_F(TransferConfirmSheetTest, LongPathsLoseTheirBeginningAndLongNamesTheirMiddle)
{
    const std::string deep = "/srv/" + std::string(300, 'd') + "/releases/final";
    destination.setRemoteTitle("Web server");
    // Starts from an empty record because both lists are filled by hand. They have to stay equally
    // long, one source for each name.
    PendingTransfer pending = staged(0);
    pending.names = {"a-very-long-name-" + std::string(200, 'n') + "-that-ends-here.tar.gz"};
    pending.sources = {source.location() + "/" + pending.names.front()};
    pending.destinationLocation = deep;
    TransferConfirmSheet sheet(pending, recorder());
    // How much text is cut depends on the width the labels are given, so the sheet has to be laid
    // out and on screen before they are read.
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));

    QList<ElidedLabel *> lines = sheet.findChildren<ElidedLabel *>();
    // Finds a line by its full text and returns what it displays. If no line matches, the result
    // is empty and the checks on its beginning and end fail.
    const auto shown = [&](const QString &full) {
        for (ElidedLabel *line : lines)
            if (line->fullText() == full)
                return line->text();
        return QString();
    };
    // The path is 320 characters long and loses its beginning, which keeps the last folders
    // readable. The name has 239 and loses its middle, which keeps both its start and its
    // extension.
    const QString to = shown(sheet.toText());
    EXPECT_TRUE(to.startsWith(QStringLiteral("…"))) << to.toStdString();
    EXPECT_TRUE(to.endsWith(QStringLiteral("/releases/final"))) << to.toStdString();
    const QString name = shown(sheet.itemTexts().front());
    EXPECT_TRUE(name.startsWith(QStringLiteral("a-very-long"))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral("ends-here.tar.gz"))) << name.toStdString();
    EXPECT_TRUE(name.contains(QStringLiteral("…"))) << name.toStdString();
    // The long texts must be shortened to fit and not widen the sheet.
    EXPECT_LE(sheet.width(), 500);
}

} // namespace
} // namespace corvane
