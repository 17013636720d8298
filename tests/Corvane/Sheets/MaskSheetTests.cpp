/*
 * Drives a MaskSheet with key and button events and checks its texts, its match count and what it
 * hands over. The fixture supplies two callbacks: one counts matches in a fixed list of names
 * through SelectionMask::matchingNames, the other appends the confirmed mask to a list. An edit of
 * the mask thus runs through the counter to the label and the confirm button, while confirming
 * runs into that list. The last test adds a fake assistant whose draft is cleaned before it
 * reaches the mask field.
 */
#include "Corvane/Sheets/MaskSheet.h"

#include "Corvane/Assistant/AssistantRequestField.h"
#include "TransferCore/Listing/SelectionMask.h"
#include "tests/Corvane/Assistant/FakeAssistant.h"
#include "tests/Corvane/QtTestApplication.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Clears the field before typing, so the sheet sees the empty text and then every prefix of the
// new one. Checks made after a call look only at the final state.
void retype(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The sheet over twelve names as a pane shows them, counted by the pane's own matching.
class MaskSheetTest : public testing::Test {
protected:
    // Both callbacks capture the fixture, so the sheet must not outlive it. The tests hold the
    // returned pointer in a local, which is gone before the fixture is.
    std::unique_ptr<MaskSheet> makeSheet(MaskSheet::Purpose purpose,
                                         std::shared_ptr<const TextAssistant> assistant = nullptr)
    {
        auto sheet = std::make_unique<MaskSheet>(
            purpose,
            [this](const QString &mask) {
                ++counts;
                return static_cast<std::int64_t>(
                    SelectionMask::matchingNames(mask.toStdString(), names).size());
            },
            [this](const QString &mask) { confirmed << mask; }, lazyAssistantState(assistant));
        // A child widget counts as visible only while its window is shown, and the tests ask for
        // the request field's visibility.
        sheet->show();
        return sheet;
    }

    test::TestApplication application;
    // The expected counts follow from this list, so changing a name changes them: "*.jpg" takes
    // IMG_1.JPG and IMG_2.jpg but not a.jpeg, and "*" takes all 12.
    std::vector<std::string> names{"IMG_1.JPG", "IMG_2.jpg", "notes.txt", "todo.txt",  "song.mp3", "clip.mov",
                                   "a.jpeg",    "photo.png", "b.png",     "readme.md", "Makefile", "src"};
    int counts = 0;
    QStringList confirmed;
};

TEST_F(MaskSheetTest, OpensOnEverythingShownAndFollowsEveryKeystroke)
{
    auto sheet = makeSheet(MaskSheet::Purpose::select);
    EXPECT_EQ(sheet->windowTitle(), "Select by mask");
    EXPECT_EQ(sheet->confirmButton()->text(), "Select");
    EXPECT_EQ(sheet->maskEdit()->text(), "*");
    EXPECT_EQ(sheet->countLabel()->text(), "12 of the entries shown match.");
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    EXPECT_FALSE(sheet->requestField()->isVisible());

    // The baseline leaves out whatever was counted while the sheet opened. Backspace, "j" and "p"
    // are three edits with one count each, hence before + 3.
    const int before = counts;
    QTest::keyClick(sheet->maskEdit(), Qt::Key_Backspace);
    EXPECT_EQ(sheet->countLabel()->text(), "0 of the entries shown match.");
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    // Letters without wildcards take every name containing them, in any case.
    QTest::keyClicks(sheet->maskEdit(), "jp");
    EXPECT_EQ(sheet->countLabel()->text(), "3 of the entries shown match.");
    EXPECT_EQ(counts, before + 3);
    // A space separates alternatives: photo.png and b.png match the first, song.mp3 the second.
    retype(sheet->maskEdit(), "*.png *.mp3");
    EXPECT_EQ(sheet->countLabel()->text(), "3 of the entries shown match.");
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
}

TEST_F(MaskSheetTest, ConfirmingHandsTheMaskAsTypedOnceAndCloses)
{
    auto sheet = makeSheet(MaskSheet::Purpose::deselect);
    EXPECT_EQ(sheet->windowTitle(), "Deselect by mask");
    EXPECT_EQ(sheet->confirmButton()->text(), "Deselect");
    // The outer spaces do not keep the mask from matching, since Return confirms only with a
    // match, and they still reach the callback.
    retype(sheet->maskEdit(), " *.txt ");
    QTest::keyClick(sheet->maskEdit(), Qt::Key_Return);
    EXPECT_EQ(confirmed, QStringList{" *.txt "});
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(sheet->isVisible());
    // The sheet is already closed here; a further click must not hand the mask over again.
    sheet->confirmButton()->click();
    EXPECT_EQ(confirmed.size(), 1);
}

TEST_F(MaskSheetTest, NothingIsHandedOnCancelEscapeOrWithoutAMatch)
{
    auto sheet = makeSheet(MaskSheet::Purpose::select);
    // No name ends in .zip, so Return finds nothing to confirm and leaves the sheet open.
    retype(sheet->maskEdit(), "*.zip");
    QTest::keyClick(sheet->maskEdit(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    QTest::keyClick(sheet->maskEdit(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);

    auto second = makeSheet(MaskSheet::Purpose::select);
    second->cancelButton()->click();
    EXPECT_FALSE(second->isVisible());
    EXPECT_TRUE(confirmed.isEmpty());
}

TEST_F(MaskSheetTest, TheAssistantFillsTheCleanedIncludeOrReportsNothingFound)
{
    auto assistant = std::make_shared<test::FakeAssistant>();
    // A request with no case here, such as "nothing", gets a draft with no values set.
    assistant->masks = [](std::string_view request) {
        MaskDraft draft;
        if (request == "pictures")
            draft = {"*.jpg *.png or photos", "*.tmp"};
        else if (request == "a tab")
            draft = {"*.jpg\t*.png", std::nullopt};
        return draft;
    };
    auto sheet = makeSheet(MaskSheet::Purpose::select, assistant);
    ASSERT_TRUE(sheet->requestField()->hasAssistant());
    EXPECT_TRUE(sheet->requestField()->isVisible());

    // An empty draft and one whose pattern holds a tab end alike: the same message, and the mask
    // still "*".
    for (const char *unusable : {"nothing", "a tab"}) {
        sheet->requestField()->requestEdit()->setText(unusable);
        sheet->requestField()->startFill();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->requestField()->isWorking(); }));
        EXPECT_EQ(sheet->requestField()->message(), assistantErrorText(TextAssistantError::nothingFound()))
            << unusable;
        EXPECT_EQ(sheet->maskEdit()->text(), "*") << unusable;
    }

    sheet->requestField()->requestEdit()->setText("pictures");
    sheet->requestField()->startFill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->requestField()->isWorking(); }));
    // The words after the patterns are dropped, and the draft's second value "*.tmp" does not
    // appear in the field. The four matches are IMG_1.JPG, IMG_2.jpg, photo.png and b.png.
    EXPECT_EQ(sheet->maskEdit()->text(), "*.jpg *.png");
    EXPECT_EQ(sheet->countLabel()->text(), "4 of the entries shown match.");
}

} // namespace
} // namespace corvane
