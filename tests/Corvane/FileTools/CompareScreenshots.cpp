/*
 * Takes pictures of the compare sheet for the answers it can give and for the time while it is
 * still reading. Files are written to the test's folder, a sheet is shown over a model of them,
 * and the picture is saved once the model has stopped working. The tests do not start the model
 * themselves: showing the sheet is enough. Nothing here compares the pictures; a test fails when a
 * wait runs out or a picture is not saved.
 */
#include "Corvane/FileTools/CompareSheet.h"

#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/FileTools/ChecksumTestSupport.h"
#include "tests/Corvane/FileTools/HeldReadService.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The compare sheet with each kind of answer: identical files, different sizes, a first difference with its
// rows, line endings only, and the notes of files too large or not text.
class CompareScreenshot : public test::ChecksumFolderTest {
protected:
    // The icon theme is in place before a sheet is built.
    CompareScreenshot() { IconTheme::install(); }

    void shoot(const std::string &left, const std::string &right, const QString &name,
               std::shared_ptr<FileService> service = nullptr)
    {
        auto model =
            std::make_shared<CompareModel>(CompareModel::Side{left, path(left), service ? service : local},
                                           CompareModel::Side{right, path(right), service ? service : local});
        CompareSheet sheet(model);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isWorking(); }, 30'000));
        test::settleForPicture();
        // An empty result means that no picture was saved; the name tells which of the several
        // shots failed.
        EXPECT_FALSE(test::saveScreenshot(sheet, name).isEmpty()) << name.toStdString();
    }
};

TEST_F(CompareScreenshot, EveryVerdict)
{
    makeFile("report.txt", "Quarterly report\n");
    makeFile("report copy.txt", "Quarterly report\n");
    shoot("report.txt", "report copy.txt", "compare-identical");

    // The byte 0xff does not occur in UTF-8 text, so this pair shows the note about files that are
    // not text beside its different sizes.
    makeFile("photo.jpg", std::string(2'400'000, '\xff'));
    makeFile("photo-small.jpg", std::string(310'000, '\xff'));
    shoot("photo.jpg", "photo-small.jpg", "compare-different-sizes-not-text");

    std::string left;
    std::string right;
    for (int line = 1; line <= 40; ++line) {
        const std::string text =
            "    value_" + std::to_string(line) + " = compute(" + std::to_string(line * 7) + ");\n";
        left += text;
        // Two lines changed in place, so that both files keep their size.
        right += line == 12   ? "    value_12 = compute(85);\n"
                 : line == 30 ? "    value_30 = compute(201);\n"
                              : text;
    }
    makeFile("settings-2026-03-01-before-the-migration-of-the-north-western-region.conf", left);
    makeFile("settings.conf", right);
    shoot("settings-2026-03-01-before-the-migration-of-the-north-western-region.conf", "settings.conf",
          "compare-first-difference-rows");

    makeFile("windows.txt", "first line\r\nsecond line\r\nthird line\r\n");
    makeFile("unix.txt", "first line\nsecond line\nthird line\n");
    shoot("windows.txt", "unix.txt", "compare-line-endings");

    // Both are one byte over the limit and equally long, so the bytes decide the verdict and the
    // size only rules out the rows.
    makeFile("huge.log", std::string(FileComparison::lineViewByteLimit + 1, 'x'));
    makeFile("huge copy.log", std::string(FileComparison::lineViewByteLimit + 1, 'y'));
    shoot("huge.log", "huge copy.log", "compare-too-large");

    // "gone.txt" is not made anywhere, while "unix.txt" is left from the line endings step above.
    shoot("gone.txt", "unix.txt", "compare-not-compared");
}

TEST_F(CompareScreenshot, WhileReading)
{
    makeFile("a.bin", "aaaa");
    makeFile("b.bin", "bbbb");
    auto held = std::make_shared<test::HeldReadService>();
    held->hold(path("a.bin"));
    auto model = std::make_shared<CompareModel>(CompareModel::Side{"a.bin", path("a.bin"), held},
                                                CompareModel::Side{"b.bin", path("b.bin"), held});
    CompareSheet sheet(model);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(held->awaitHeld());
    // The open is held, but what the sheet has been sent must also arrive before the picture is
    // taken.
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_FALSE(test::saveScreenshot(sheet, "compare-reading").isEmpty());
    // The sheet is closed before the read is let go, so the comparison ends with no sheet open.
    sheet.reject();
    held->releaseAll();
}

} // namespace
} // namespace corvane
