/*
 * Opens the split sheet in three states and saves a picture of each. The first two need only an
 * entry, with or without a size. The third needs a real file whose read is held, so that the split
 * stays under way during the picture.
 */
#include "Corvane/FileTools/SplitSheet.h"

#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/FileTools/SplitTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/support/Screenshot.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The split sheet with a known size, without one, and while it splits.
class SplitScreenshot : public test::SplitSheetTest {
protected:
    SplitScreenshot() { IconTheme::install(); }

    static void save(QWidget &widget, const QString &name)
    {
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(widget, name).isEmpty()) << name.toStdString();
    }
};

TEST_F(SplitScreenshot, KnownSizeUnknownSizeAndWorking)
{
    // Exactly 420 parts of 10,485,760 bytes, the size chosen at first.
    save(open(test::fileEntry("Holiday film 2024 (director's cut).mkv", 4'404'019'200)), "split-known-size");
    sheet.reset();
    save(open(test::fileEntry("live-stream.ts")), "split-no-size");
    sheet.reset();

    SplitSheet &shown = open(fileUnderCursor("backup.tar", test::randomBytes(100'000, 41)));
    held->hold((sourceFolder / "backup.tar").string());
    shown.splitButton()->click();
    ASSERT_TRUE(held->awaitHeld());
    save(shown, "split-working");
    // The report is awaited so that the split has ended before the fixture goes.
    held->releaseAll();
    ASSERT_TRUE(reported());
}

} // namespace
} // namespace corvane
