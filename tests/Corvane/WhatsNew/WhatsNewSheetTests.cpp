// The What's New sheet over a model of a test's notes.

#include "Corvane/WhatsNew/WhatsNewSheet.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/WhatsNew/WhatsNewTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace corvane {
namespace {

using test::ReleaseSpec;

// The sheet is declared last and so destroyed first, before the model it was built on, the folder
// and the application. A test may call show() several times; each call makes a new model and a new
// sheet, so no size or scroll position carries over.
class WhatsNewSheetTest : public testing::Test {
protected:
    // A model showing every release of `releases` up to `version`, as the menu shows them.
    void show(const std::vector<ReleaseSpec> &releases, const std::string &version = "9",
              QStringList languages = {QStringLiteral("en")})
    {
        // The old sheet was built on the model that the assignment to start destroys, so it has to
        // go first.
        sheet.reset();
        test::writeNotes(folder / "notes.json", releases);
        start = test::startWhatsNew(folder, version, std::move(languages));
        // The releases are chosen before the sheet is built, so it is made over a model that
        // already holds them.
        start.model->showRecentReleases();
        sheet = std::make_unique<WhatsNewSheet>(*start.model);
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    }

    // The texts of the notes area, top to bottom.
    std::vector<std::string> texts() const
    {
        // findChildren follows the object tree, not the screen, so each text is paired with its
        // height in the content widget and sorted by it. Labels found at 40, 8 and 24 come back as
        // 8, 24, 40.
        std::vector<std::pair<int, std::string>> found;
        QWidget *content = sheet->notesArea()->widget();
        // mapTo gives positions relative to the content widget even for labels nested in other
        // widgets, which makes them comparable. Empty labels are left out, so they never appear in
        // an expected list.
        for (const QLabel *label : content->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                found.emplace_back(label->mapTo(content, QPoint()).y(), label->text().toStdString());
        // Only the height is compared; labels at the same height keep the order in which they were
        // found.
        std::ranges::stable_sort(found, {}, &std::pair<int, std::string>::first);
        std::vector<std::string> result;
        for (auto &[y, text] : found)
            result.push_back(std::move(text));
        return result;
    }

    test::TestApplication application;
    test::TempFolder folder;
    test::WhatsNewStart start;
    std::unique_ptr<WhatsNewSheet> sheet;
};

TEST_F(WhatsNewSheetTest, OneReleaseShowsItsNotesWithoutAVersionHeader)
{
    // "Queue" has no detail, so three texts are expected for two notes, with no empty one between.
    show({ReleaseSpec{"1.4", {{"Tabs", "Open many."}, {"Queue"}}}}, "1.4");
    EXPECT_EQ(sheet->titleLabel()->text(), "What's New in Corvane 1.4");
    EXPECT_EQ(texts(), (std::vector<std::string>{"Tabs", "Open many.", "Queue"}));
}

TEST_F(WhatsNewSheetTest, SeveralReleasesShowEachUnderItsHeaderNewestFirst)
{
    // The releases are written oldest first and expected newest first. The default version "9"
    // lies above both, so neither is left out as too new.
    show({ReleaseSpec{"1.3", {{"Older"}}}, ReleaseSpec{"1.4", {{"Newer", "Detail."}}}});
    EXPECT_EQ(texts(), (std::vector<std::string>{"Version 1.4", "Newer", "Detail.", "Version 1.3", "Older"}));
}

TEST_F(WhatsNewSheetTest, PolishLocaleFallsBackToEnglishWhereNothingPolishIsWritten)
{
    // The fallback is made text by text, not note by note: "Tabs" has a Polish title but no Polish
    // detail, so "Karty" stands above the English "Open many.". The language "pl-PL" has to match
    // the plain "pl" key in the notes.
    show({ReleaseSpec{"1.4", {{"Tabs", "Open many.", "Karty", std::nullopt}, {"Queue", std::nullopt}}}},
         "1.4", {QStringLiteral("pl-PL")});
    EXPECT_EQ(texts(), (std::vector<std::string>{"Karty", "Open many.", "Queue"}));
}

TEST_F(WhatsNewSheetTest, ReturnPressesContinueWhichEmptiesTheReleases)
{
    show({ReleaseSpec{"1.4", {{"Tabs"}}}});
    // The key is sent to the sheet, not to the button, and a dialog passes Return to its default
    // button, so the rest depends on this.
    ASSERT_TRUE(sheet->continueButton()->isDefault());
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_TRUE(start.model->releases().empty());
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(WhatsNewSheetTest, GrowsWithItsNotesWithinItsBoundsAndThenScrolls)
{
    // One short note needs less than the lower bound, so the height is exactly the minimum.
    show({ReleaseSpec{"1.4", {{"Tabs"}}}});
    EXPECT_EQ(sheet->width(), WhatsNewSheet::sheetWidth);
    EXPECT_EQ(sheet->height(), WhatsNewSheet::minimumSheetHeight);

    // Two copies per release: two releases give four notes, which must fit between the bounds
    // without a scroll bar, and four releases give eight, which must reach the maximum and scroll.
    // A change to the text or the bounds can upset either case.
    std::vector<test::NoteSpec> notes(2,
                                      test::NoteSpec{"A note", "A detail that is long enough to wrap over "
                                                               "more than one line in a sheet this wide."});
    show({ReleaseSpec{"1.2", notes}, ReleaseSpec{"1.3", notes}});
    EXPECT_GT(sheet->height(), WhatsNewSheet::minimumSheetHeight);
    EXPECT_LT(sheet->height(), WhatsNewSheet::maximumSheetHeight);
    EXPECT_FALSE(sheet->notesArea()->verticalScrollBar()->isVisible());

    show({ReleaseSpec{"1.1", notes}, ReleaseSpec{"1.2", notes}, ReleaseSpec{"1.3", notes},
          ReleaseSpec{"1.4", notes}});
    EXPECT_EQ(sheet->height(), WhatsNewSheet::maximumSheetHeight);
    EXPECT_TRUE(sheet->notesArea()->verticalScrollBar()->isVisible());
}

} // namespace
} // namespace corvane
