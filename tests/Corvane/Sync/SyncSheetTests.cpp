// The synchronisation sheet over a real model of two folders of this computer: what it says and enables
// before, during and after a scan and while a run starts, the settings written through the model, the
// conflict choices stored from the pop-up, files changed between the scan and "Synchronise" left out and
// counted, a sheet closed during the re-check, and the assistant's masks.

#include "Corvane/Sync/SyncSheet.h"
#include "Corvane/Sync/SyncTexts.h"

#include "Corvane/Sync/SyncPlanArea.h"
#include "Corvane/Sync/SyncRows.h"
#include "Corvane/Widgets/ElidedLabel.h"
#include "tests/Corvane/Assistant/FakeAssistant.h"
#include "tests/Corvane/Sync/SyncSheetTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

using Mode = SyncModel::Mode;
using Resolution = TwoWaySync::Resolution;

// Page numbers of the plan area's stack, left unscoped so that they compare directly with the int
// from currentIndex(). Their order must match the order of the pages in that stack: reading while
// a scan runs, list once there are rows, text before a scan and when there is nothing to compare.
enum Page { readingPage, listPage, textPage };

// The spoken text of every row, in order.
QStringList spokenRows(const SyncSheet &sheet)
{
    // The rows are read through the role that a screen reader uses, in the model's own order, so
    // comparing the result with a whole list checks the wording, the sorting and the absence of
    // further rows at once.
    QStringList rows;
    for (int row = 0; row < sheet.planArea()->rows()->rowCount(); ++row)
        rows << sheet.planArea()->rows()->index(row).data(Qt::AccessibleTextRole).toString();
    return rows;
}

QString warningText(QWidget *row)
{
    // The accessible name carries the whole sentence of the notice, so the test need not know
    // which widgets the row is built from.
    return row->accessibleName();
}

void retype(QLineEdit *edit, const QString &text)
{
    // Real key events go through the same path as a user's typing, textEdited included, which
    // setText() would not emit. An empty text types nothing after the Backspace and so just clears
    // the field.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Whether the mode, the options, "Scan" and "Synchronise" are all disabled, and "Cancel" is not.
bool lockedForWork(const SyncSheet &sheet)
{
    // The one-way button stands for the mode choice here. isEnabled() is also false when a parent
    // widget is disabled, so it does not matter whether the sheet locks the controls one by one or
    // as a group.
    return !sheet.oneWayButton()->isEnabled() && !sheet.oneWayOptions()->isEnabled() &&
           !sheet.bothWaysOptions()->isEnabled() && !sheet.scanButton()->isEnabled() &&
           !sheet.synchroniseButton()->isEnabled() && sheet.cancelButton()->isEnabled();
}

TEST_F(SyncSheetTest, OneWayReadsNothingUntilScanAndThenCountsEveryRowKind)
{
    // The files are chosen so that each kind of row appears. grown.txt has 17 bytes against 5,
    // touched.txt has equal bytes but an age of three hours on the right, and same.txt agrees in
    // both size and time because both copies are written with the default age.
    writeAged(leftRoot / "new.txt", "new");
    writeAged(leftRoot / "grown.txt", "grown, longer now");
    writeAged(rightRoot / "grown.txt", "grown");
    writeAged(leftRoot / "touched.txt", "same");
    writeAged(rightRoot / "touched.txt", "same", std::chrono::hours(3));
    writeAged(leftRoot / "same.txt", "same");
    writeAged(rightRoot / "same.txt", "same");
    writeAged(leftRoot / "folder" / "inner.txt", "inner");
    fs::create_directories(leftRoot / "empty");
    writeAged(rightRoot / "extra.txt", "extra");
    // makeSheet() also shows the sheet. The isVisible() checks below depend on that, since Qt
    // reports children of a hidden window as not visible.
    auto sheet = makeSheet();

    EXPECT_EQ(sheet->windowTitle(), "Synchronise folders");
    EXPECT_EQ(sheet->size(), SyncSheet::fixedSize);
    EXPECT_TRUE(sheet->oneWayButton()->isChecked());
    EXPECT_TRUE(sheet->leftToRightButton()->isChecked());
    EXPECT_EQ(sheet->leftToRightButton()->accessibleName(), "Left to right: left → right");
    EXPECT_EQ(sheet->planArea()->currentIndex(), textPage);
    EXPECT_EQ(sheet->planArea()->planText()->text(),
              "Scanning reads every folder underneath both sides. On a server that is "
              "a lot of requests, so it is not done until you ask.");
    EXPECT_TRUE(sheet->countsLabel()->text().isEmpty());
    EXPECT_EQ(sheet->scanButton()->text(), "Scan");
    EXPECT_TRUE(sheet->scanButton()->isEnabled());
    EXPECT_FALSE(sheet->synchroniseButton()->isEnabled());
    EXPECT_FALSE(sheet->deletionWarning()->isVisible());
    EXPECT_FALSE(sheet->requestField()->isVisible()) << "no assistant on this system";
    EXPECT_EQ(model->progress(), SyncModel::Progress{}) << "nothing is read before Scan";

    // Ticked before the scan, so that extra.txt is planned as a removal in the list checked
    // further down.
    sheet->removesExtrasBox()->click();
    EXPECT_TRUE(model->options().removesExtras);
    EXPECT_TRUE(sheet->deletionWarning()->isVisible());

    // The hold has to be in place before the click. Otherwise the listing of such small folders
    // could finish before the test looks at the reading page and the locked controls.
    disk->hold(HoldingDisk::Calls::listings);
    sheet->scanButton()->click();
    ASSERT_TRUE(disk->awaitHeldCall());
    EXPECT_EQ(sheet->planArea()->currentIndex(), readingPage);
    EXPECT_TRUE(lockedForWork(*sheet));
    // Until this release the scan's thread waits inside the listing and found().scanned cannot
    // become true.
    disk->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->found().scanned; }, syncPatienceMs));

    EXPECT_EQ(sheet->planArea()->currentIndex(), listPage);
    // The entries of the source side come first, sorted by path, and the removal follows last. A
    // folder gets a row of its own only when it is empty: "folder" shows up just through
    // folder/inner.txt.
    EXPECT_EQ(spokenRows(*sheet),
              (QStringList{"empty, new folder", "folder/inner.txt, new", "grown.txt, different size",
                           "new.txt, new", "same.txt, same size and time",
                           "touched.txt, same size, different time", "extra.txt, remove"}));
    // New are empty, folder/inner.txt and new.txt; changed are grown.txt and touched.txt, as a
    // different time alone is enough; extra.txt is to be removed and same.txt matches.
    EXPECT_EQ(sheet->countsLabel()->text(), "3 new, 2 changed, 1 to remove, 1 matching");
    EXPECT_EQ(sheet->scanButton()->text(), "Scan Again");
    EXPECT_TRUE(sheet->synchroniseButton()->isEnabled());
    EXPECT_TRUE(sheet->synchroniseButton()->isDefault());
    EXPECT_TRUE(sheet->oneWayOptions()->isEnabled());

    // The masks write the model's options at every edit, and the plan follows.
    QTest::keyClicks(sheet->excludeEdit(), "*.txt");
    EXPECT_EQ(model->options().exclude, "*.txt");
    // grown.txt, touched.txt, same.txt and extra.txt all end in .txt, so these three counts drop
    // to zero without a new scan. New entries stay out of the sum because the folder "empty" does
    // not match the mask.
    EXPECT_EQ(model->oneWayCounts().changed + model->oneWayCounts().matching + model->oneWayCounts().removed,
              0);
    EXPECT_EQ(sheet->countsLabel()->text(), SyncTexts::oneWayCounts(model->oneWayCounts()));
    // The exclude mask has to go first, as it would still drop same.txt when the include mask asks
    // for it.
    retype(sheet->excludeEdit(), "");
    EXPECT_EQ(model->options().exclude, "");
    QTest::keyClicks(sheet->includeEdit(), "same*");
    EXPECT_EQ(model->options().include, "same*");
    // The filter keeps only rows whose text contains ".txt", so the row of the empty folder has no
    // say in this check.
    EXPECT_EQ(spokenRows(*sheet).filter(".txt"), QStringList{"same.txt, same size and time"});
    EXPECT_EQ(model->oneWayCounts().matching, 1);
}

TEST_F(SyncSheetTest, APlanOfMatchingFilesOnlyOffersNothingToSynchronise)
{
    writeAged(leftRoot / "a.txt", "a");
    writeAged(rightRoot / "a.txt", "a");
    writeAged(leftRoot / "b.txt", "b");
    writeAged(rightRoot / "b.txt", "b");
    auto sheet = makeSheet();
    ASSERT_TRUE(scanned(*sheet));
    EXPECT_EQ(sheet->countsLabel()->text(), "0 new, 0 changed, 0 to remove, 2 matching");
    // A finished scan with rows in the list is not enough to enable the button: at least one row
    // has to call for a copy or a removal.
    EXPECT_FALSE(sheet->synchroniseButton()->isEnabled());

    // Empty folders: nothing to compare.
    fs::remove(leftRoot / "a.txt");
    fs::remove(leftRoot / "b.txt");
    fs::remove(rightRoot / "a.txt");
    fs::remove(rightRoot / "b.txt");
    // The first scan already left found().scanned true, so the wait in scanned() is only
    // meaningful if the click itself marks the model as working or drops the old result before it
    // returns.
    ASSERT_TRUE(scanned(*sheet));
    EXPECT_EQ(sheet->planArea()->currentIndex(), textPage);
    EXPECT_EQ(sheet->planArea()->planText()->text(), "Nothing to compare here.");
}

TEST_F(SyncSheetTest, SwitchingTheDirectionSwapsFromAndToAndDropsTheScan)
{
    writeAged(leftRoot / "a.txt", "a");
    auto sheet = makeSheet();
    // The full text is compared because an elided label may draw a shortened path when the
    // folder's name does not fit.
    EXPECT_EQ(sheet->fromLabel()->fullText(), QString::fromStdString(leftRoot.string()));
    EXPECT_EQ(sheet->toLabel()->fullText(), QString::fromStdString(rightRoot.string()));
    ASSERT_TRUE(scanned(*sheet));
    EXPECT_EQ(sheet->planArea()->currentIndex(), listPage);

    // The scan cannot outlive the switch: a.txt is new when copying left to right, but would be an
    // extra on the receiving side when copying right to left.
    sheet->rightToLeftButton()->click();
    EXPECT_EQ(model->direction(), SyncModel::Direction::rightToLeft);
    EXPECT_EQ(sheet->fromLabel()->fullText(), QString::fromStdString(rightRoot.string()));
    EXPECT_EQ(sheet->toLabel()->fullText(), QString::fromStdString(leftRoot.string()));
    EXPECT_FALSE(model->found().scanned);
    EXPECT_EQ(sheet->planArea()->currentIndex(), textPage);
    EXPECT_EQ(sheet->scanButton()->text(), "Scan");
    EXPECT_TRUE(sheet->countsLabel()->text().isEmpty());

    // The mode too: both ways shows its own options and explanation.
    sheet->bothWaysButton()->click();
    EXPECT_EQ(model->mode(), Mode::bothWays);
    EXPECT_FALSE(sheet->oneWayOptions()->isVisible());
    EXPECT_TRUE(sheet->bothWaysOptions()->isVisible());
    EXPECT_TRUE(sheet->planArea()->planText()->text().startsWith(
        "Scanning reads every folder underneath both sides. The "
        "first time"));
    // Deletions in this mode have their own switch, kept in bothWaysOptions() apart from the
    // one-way removesExtras, and their own warning.
    sheet->propagatesDeletionsBox()->click();
    EXPECT_TRUE(model->bothWaysOptions().propagatesDeletions);
    EXPECT_TRUE(sheet->propagationWarning()->isVisible());
}

TEST(SyncSheetPaneName, IsTheLastComponentOrTheWholeLocation)
{
    // A slash at the end does not count as an empty last component. The root has no component at
    // all, so its location is returned whole.
    EXPECT_EQ(SyncTexts::paneName("/srv/www"), "www");
    EXPECT_EQ(SyncTexts::paneName("/srv/www/"), "www");
    EXPECT_EQ(SyncTexts::paneName("/"), "/");
}

// A two-way sheet scanned over one file that differs on both sides, never compared before.
class SyncSheetConflictTest : public SyncSheetTest {
protected:
    // Writes the two versions (6 bytes on the left, 15 on the right), switches to both ways and
    // scans. An ASSERT cannot be used in a function that returns a value, so a failed scan does
    // not stop the test here; callers therefore assert found().scanned themselves before they
    // touch the rows.
    std::unique_ptr<SyncSheet> conflictSheet()
    {
        writeAged(leftRoot / "a.txt", "left a");
        writeAged(rightRoot / "a.txt", "right a, longer");
        auto sheet = makeSheet();
        sheet->bothWaysButton()->click();
        EXPECT_TRUE(scanned(*sheet));
        return sheet;
    }
};

TEST_F(SyncSheetConflictTest, ChoicesAreStoredFromThePopUpLeaveBothIncluded)
{
    auto sheet = conflictSheet();
    ASSERT_TRUE(model->found().scanned);
    EXPECT_EQ(spokenRows(*sheet), QStringList{"a.txt, differs, never compared before"});
    EXPECT_EQ(sheet->countsLabel()->text(),
              "0 to the right, 0 to the left, 0 to remove, 1 of 1 conflicts undecided");
    EXPECT_FALSE(sheet->synchroniseButton()->isEnabled()) << "a conflict left alone is no work";
    const QModelIndex row = sheet->planArea()->rows()->index(0);
    // A conflict nobody has decided reads as skip, the same value that a stored "Leave both"
    // gives, so only model->resolutions() tells the two apart.
    EXPECT_EQ(row.data(SyncRowsModel::resolutionRole).toInt(), static_cast<int>(Resolution::skip));

    // A press on the drawn choice opens the real one, 150 wide, with the three options.
    QStyleOptionViewItem option;
    // The option gets the row's rectangle by hand, as the view would supply it when painting, so
    // that choiceRect() finds the same box that was drawn.
    option.rect = sheet->planArea()->list()->visualRect(row);
    const QRect drawn = SyncRowDelegate::choiceRect(option, row);
    EXPECT_EQ(drawn.width(), SyncRowDelegate::choiceWidth);
    // The press goes to the viewport because an item view receives its mouse events there and
    // visualRect() is in the viewport's coordinates.
    QTest::mousePress(sheet->planArea()->list()->viewport(), Qt::LeftButton, {}, drawn.center());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return sheet->planArea()->rowDelegate()->openChoice() != nullptr; }, 5000));
    QComboBox *choice = sheet->planArea()->rowDelegate()->openChoice();
    EXPECT_EQ(choice->accessibleName(), "a.txt: differs, never compared before");
    ASSERT_EQ(choice->count(), 3);
    EXPECT_EQ((QStringList{choice->itemText(0), choice->itemText(1), choice->itemText(2)}),
              (QStringList{"Leave both", "Keep the left one", "Keep the right one"}));
    EXPECT_EQ(choice->currentIndex(), 0);
    // setCurrentIndex() alone does not emit activated, which Qt keeps for choices made by the
    // user, so the test emits it to stand for the click on the option.
    choice->setCurrentIndex(1);
    emit choice->activated(1);
    // Keeping the left one turns the conflict into a copy to the right: the first count goes from
    // 0 to 1 and the undecided conflicts from 1 to 0, which gives the button work to do.
    EXPECT_EQ(model->resolutions(), (TwoWaySync::Resolutions{{"a.txt", Resolution::keepLeft}}));
    EXPECT_EQ(sheet->countsLabel()->text(),
              "1 to the right, 0 to the left, 0 to remove, 0 of 1 conflicts undecided");
    EXPECT_TRUE(sheet->synchroniseButton()->isEnabled());

    // "Leave both" is stored as a decision, and still counts as undecided.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return sheet->planArea()->rowDelegate()->openChoice() == nullptr; }, 5000));
    // The earlier editor must be gone before this opens the next one, or the wait below could be
    // satisfied by the old combo box. For the same reason the pointer is fetched again afterwards.
    sheet->planArea()->list()->edit(row);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return sheet->planArea()->rowDelegate()->openChoice() != nullptr; }, 5000));
    choice = sheet->planArea()->rowDelegate()->openChoice();
    EXPECT_EQ(choice->currentIndex(), 1) << "the choice shows the stored decision";
    choice->setCurrentIndex(0);
    emit choice->activated(0);
    EXPECT_EQ(model->resolutions(), (TwoWaySync::Resolutions{{"a.txt", Resolution::skip}}));
    EXPECT_EQ(sheet->countsLabel()->text(),
              "0 to the right, 0 to the left, 0 to remove, 1 of 1 conflicts undecided");
    EXPECT_FALSE(sheet->synchroniseButton()->isEnabled());
}

TEST_F(SyncSheetConflictTest, APopUpDismissedWithoutAChoiceStoresNothing)
{
    auto sheet = conflictSheet();
    ASSERT_TRUE(model->found().scanned);
    sheet->planArea()->list()->edit(sheet->planArea()->rows()->index(0));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return sheet->planArea()->rowDelegate()->openChoice() != nullptr; }, 5000));
    // The list commits an editor that loses the focus; nothing was chosen in it.
    emit sheet->planArea()->rowDelegate()->commitData(sheet->planArea()->rowDelegate()->openChoice());
    // Empty means not even a skip entry: committing an editor that still shows its first option
    // must not be taken for choosing "Leave both".
    EXPECT_TRUE(model->resolutions().empty());
    EXPECT_EQ(sheet->countsLabel()->text(),
              "0 to the right, 0 to the left, 0 to remove, 1 of 1 conflicts undecided");
}

// A run in each mode: what the opener receives once "Synchronise" has re-checked the plan.
struct HandOverCase {
    // Becomes the last part of the test's name, so it has to be unique in the suite and made of
    // letters, digits or underscores.
    const char *name;
    Mode mode;
    bool touchEveryFile; // else only a.txt changes after the scan
};

// Adds the parameter to the ordinary sheet fixture, so each case starts with its own folders, disk
// and empty lists of runs.
class SyncSheetHandOverTest : public SyncSheetTest, public testing::WithParamInterface<HandOverCase> {};

TEST_P(SyncSheetHandOverTest, FilesChangedSinceTheScanAreLeftOutAndCounted)
{
    const HandOverCase &given = GetParam();
    // Both files exist on the left only, so in either mode the plan is two copies to the right.
    writeAged(leftRoot / "a.txt", "a");
    writeAged(leftRoot / "b.txt", "b");
    auto sheet = makeSheet();
    if (given.mode == Mode::bothWays)
        sheet->bothWaysButton()->click();
    ASSERT_TRUE(scanned(*sheet));
    ASSERT_TRUE(sheet->synchroniseButton()->isEnabled());

    // The new text changes the size of a.txt from 1 byte to 25, so the re-check can notice the
    // change whatever the file times say.
    writeAged(leftRoot / "a.txt", "a, changed since the scan");
    if (given.touchEveryFile)
        writeAged(leftRoot / "b.txt", "b, changed since the scan");
    // Only stats are held: the re-check asks for the planned files again by stat, and holding it
    // keeps the model in its starting state long enough to be examined.
    disk->hold(HoldingDisk::Calls::stats);
    sheet->synchroniseButton()->click();
    ASSERT_TRUE(disk->awaitHeldCall());
    EXPECT_TRUE(model->isStarting());
    EXPECT_TRUE(lockedForWork(*sheet));
    EXPECT_EQ(sheet->planArea()->currentIndex(), listPage) << "the plan stays in view while the run starts";
    disk->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isStarting(); }, syncPatienceMs));

    // With both files changed there is no entry left to hand over, so neither opener may be
    // called, and the sheet stays open with the notice and a usable "Scan". The return skips the
    // checks below, which expect a closed sheet.
    if (given.touchEveryFile) {
        EXPECT_TRUE(oneWayRuns.empty());
        EXPECT_TRUE(bothWaysRuns.empty());
        EXPECT_TRUE(sheet->isVisible()) << "nothing left to run: the sheet stays open";
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->leftOutNotice()->isVisible(); }, 5000));
        EXPECT_EQ(warningText(sheet->leftOutNotice()),
                  "2 files changed since this list was made and were left out. Scan again to include them.");
        EXPECT_TRUE(sheet->scanButton()->isEnabled());
        return;
    }
    EXPECT_FALSE(sheet->isVisible()) << "handed over, then closed";
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    if (given.mode == Mode::oneWay) {
        // Of the two planned files a.txt was dropped, so the opener gets one entry, b.txt, and a
        // left-out count of 1. The count travels with the run because the sheet has closed and can
        // no longer show it.
        ASSERT_EQ(oneWayRuns.size(), 1U);
        ASSERT_EQ(oneWayRuns[0].first.size(), 1U);
        EXPECT_EQ(oneWayRuns[0].first[0].relativePath, "b.txt");
        EXPECT_EQ(oneWayRuns[0].second, 1);
        EXPECT_TRUE(bothWaysRuns.empty());
    } else {
        // The same outcome in the form of two-way work: one copy to the right, none to the left,
        // and again 1 left out.
        ASSERT_EQ(bothWaysRuns.size(), 1U);
        const TwoWaySync::Work &work = bothWaysRuns[0].first;
        ASSERT_EQ(work.copiesToRight.size(), 1U);
        EXPECT_EQ(work.copiesToRight[0].relativePath, "b.txt");
        EXPECT_TRUE(work.copiesToLeft.empty());
        EXPECT_EQ(bothWaysRuns[0].second, 1);
        EXPECT_TRUE(oneWayRuns.empty());
    }
}

// Every mode is run with one file changed and with both, which covers handing over a reduced run
// and refusing an empty one. The last argument names each test after its case instead of its
// index.
INSTANTIATE_TEST_SUITE_P(Modes, SyncSheetHandOverTest,
                         testing::Values(HandOverCase{"oneWayOneChanged", Mode::oneWay, false},
                                         HandOverCase{"oneWayAllChanged", Mode::oneWay, true},
                                         HandOverCase{"bothWaysOneChanged", Mode::bothWays, false},
                                         HandOverCase{"bothWaysAllChanged", Mode::bothWays, true}),
                         [](const testing::TestParamInfo<HandOverCase> &info) { return info.param.name; });

TEST_F(SyncSheetTest, CancelDuringTheRecheckClosesAtOnceAndHandsNothingOver)
{
    writeAged(leftRoot / "a.txt", "a");
    auto sheet = makeSheet();
    ASSERT_TRUE(scanned(*sheet));
    disk->hold(HoldingDisk::Calls::stats);
    sheet->synchroniseButton()->click();
    ASSERT_TRUE(disk->awaitHeldCall());
    EXPECT_TRUE(sheet->cancelButton()->isEnabled());
    // Escape takes QDialog's own way of rejecting, which must work while the stat is still held
    // and the other controls are locked.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    // The re-check finishes only now, with the sheet already closed. Its result must be discarded,
    // which is why the list of runs is examined after isStarting() has turned false and not
    // before. The fixture's own pointer to the model keeps it alive for that.
    disk->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isStarting(); }, syncPatienceMs));
    EXPECT_TRUE(oneWayRuns.empty());
}

TEST_F(SyncSheetTest, CancelDuringAScanClosesAndStopsIt)
{
    writeAged(leftRoot / "sub" / "a.txt", "a");
    auto sheet = makeSheet();
    disk->hold(HoldingDisk::Calls::listings);
    sheet->scanButton()->click();
    ASSERT_TRUE(disk->awaitHeldCall());
    sheet->cancelButton()->click();
    EXPECT_FALSE(sheet->isVisible());
    // Closing only asks the scan to stop. The held listing cannot return before the release, so
    // the model may go on working until then.
    disk->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isWorking(); }, syncPatienceMs));
    // A folder that was not read may hold any file, so a name missing from such a scan is no proof
    // that the file is gone, and removals must not be planned from it.
    EXPECT_TRUE(model->found().deletionsBlocked) << "the stopped walk counts what it did not list as unread";
}

TEST_F(SyncSheetTest, TheModelsMessageAndTheReplaceWarningShowAfterTheScan)
{
    // Nesting down to the model's depth limit leaves one folder unread. The scan still completes,
    // and the message reports what is missing from it.
    writeTooDeep(leftRoot, SyncModel::maxDepth);
    auto sheet = makeSheet();
    EXPECT_FALSE(sheet->messageLabel()->isVisible());
    ASSERT_TRUE(scanned(*sheet));
    EXPECT_TRUE(sheet->messageLabel()->isVisible());
    // The message can contain folder names, and plain text keeps a name with markup characters
    // from being rendered as formatting.
    EXPECT_EQ(sheet->messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(sheet->messageLabel()->text().startsWith("1 folder could not be read: "));
    // The local disk replaces files safely: no replace warning.
    EXPECT_FALSE(sheet->replaceWarning()->isVisible());
}

// The assistant's draft of masks, in each mode.
struct FillCase {
    const char *name;
    Mode mode;
};

class SyncSheetFillTest : public SyncSheetTest, public testing::WithParamInterface<FillCase> {};

TEST_P(SyncSheetFillTest, ADraftWithOnlyAnExcludeMaskEmptiesIncludeAndNothingFoundChangesNothing)
{
    const Mode mode = GetParam().mode;
    auto assistant = std::make_shared<FakeAssistant>();
    auto sheet = makeSheet(assistant);
    if (mode == Mode::bothWays)
        sheet->bothWaysButton()->click();
    // Each mode has its own request field and pair of mask fields, so the widgets are picked by
    // mode once and the steps below stay the same for both.
    AssistantRequestField *field =
        mode == Mode::oneWay ? sheet->requestField() : sheet->bothWaysRequestField();
    QLineEdit *include = mode == Mode::oneWay ? sheet->includeEdit() : sheet->bothWaysIncludeEdit();
    QLineEdit *exclude = mode == Mode::oneWay ? sheet->excludeEdit() : sheet->bothWaysExcludeEdit();
    // Reads the model again at every call and returns copies, so each comparison sees the masks as
    // they are at that moment.
    const auto masks = [&] {
        return mode == Mode::oneWay
                   ? std::pair(model->options().include, model->options().exclude)
                   : std::pair(model->bothWaysOptions().include, model->bothWaysOptions().exclude);
    };
    ASSERT_TRUE(field->isVisible());
    // Gives the include field a value first; otherwise the draft below would have nothing to
    // empty.
    QTest::keyClicks(include, "*.txt");
    ASSERT_EQ(masks(), std::pair(std::string("*.txt"), std::string()));

    const auto fill = [&](const QString &request) {
        field->requestEdit()->setText(request);
        field->startFill();
        return QTest::qWaitFor([&] { return !field->isWorking(); }, syncPatienceMs);
    };
    // The draft replaces both masks together: with no include mask in it, "*.txt" is cleared and
    // not kept beside the new exclude mask, in the fields as well as in the model.
    assistant->masks = [](std::string_view) { return MaskDraft{std::nullopt, "*.log *.tmp"}; };
    ASSERT_TRUE(fill("everything except logs and tmp files"));
    EXPECT_EQ(masks(), std::pair(std::string(), std::string("*.log *.tmp")));
    EXPECT_EQ(include->text(), "");
    EXPECT_EQ(exclude->text(), "*.log *.tmp");

    // A mask of blanks counts as no mask. With nothing usable on either side the whole draft is
    // dropped, so here the missing exclude mask does not clear "*.log *.tmp" as the missing
    // include mask did above.
    assistant->masks = [](std::string_view) { return MaskDraft{"   ", std::nullopt}; };
    ASSERT_TRUE(fill("nothing useful"));
    EXPECT_EQ(field->message(), "Nothing in that could be used. Fill in the fields yourself.");
    EXPECT_EQ(masks(), std::pair(std::string(), std::string("*.log *.tmp")));
}

INSTANTIATE_TEST_SUITE_P(Modes, SyncSheetFillTest,
                         testing::Values(FillCase{"oneWay", Mode::oneWay},
                                         FillCase{"bothWays", Mode::bothWays}),
                         [](const testing::TestParamInfo<FillCase> &info) { return info.param.name; });

} // namespace
} // namespace corvane::test
