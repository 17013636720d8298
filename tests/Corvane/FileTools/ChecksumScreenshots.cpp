/*
 * Drives the checksum sheet into chosen states and saves a picture of it in each, checking little
 * beyond that the state is reached and the picture is written. The fixture puts a model on a pane,
 * hands it to a sheet and shows it; the tests then click the sheet's own buttons and wait on the
 * model before saving. Where a run must be caught half-way, the pane reads through a service that
 * holds one file until it is released.
 */
#include "Corvane/FileTools/ChecksumSheet.h"

#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/FileTools/ChecksumTestSupport.h"
#include "tests/Corvane/FileTools/HeldReadService.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/support/Screenshot.h"

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The checksum sheet in both modes: before any run, while hashing, with results, with every outcome of a
// verification, with a failure, on a server, and asking before a file is replaced.
class ChecksumScreenshot : public test::ChecksumFolderTest {
protected:
    ChecksumScreenshot() { IconTheme::install(); }

    // The returned reference lasts until the next call, which destroys the sheet it refers to.
    // Exposure is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    ChecksumSheet &open(std::vector<ChecksumModel::Target> targets, PaneModel *on = nullptr)
    {
        model = std::make_shared<ChecksumModel>(on ? *on : *pane, std::move(targets));
        sheet = std::make_unique<ChecksumSheet>(model, [](std::optional<QString>) {});
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return *sheet;
    }
    static void save(QWidget &widget, const QString &name)
    {
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(widget, name).isEmpty()) << name.toStdString();
    }
    // A timeout fails the test but leaves just this helper, so the calling test still goes on.
    void waitIdle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isWorking(); }, 30'000));
    }

    std::shared_ptr<ChecksumModel> model;
    std::unique_ptr<ChecksumSheet> sheet;
};

TEST_F(ChecksumScreenshot, CreatingEmptyWorkingAndHashed)
{
    const std::string longName = "Quarterly report for the north-western region, final version (approved) "
                                 "with every appendix and the signed cover letter.pdf";
    makeFile("photo.jpg", std::string(300'000, 'p'));
    makeFile(longName, "report");
    makeFile("notes.txt", "notes");
    auto held = std::make_shared<test::HeldReadService>();
    PaneModel heldPane("Held", held, folder.path().string(), *defaults);
    ChecksumSheet &shown = open({target("photo.jpg"), target(longName), target("notes.txt")}, &heldPane);
    save(shown, "checksum-create-empty");

    // The hold comes before the click, so the run is sure to be waiting at this file when the
    // picture is taken.
    held->hold(path(longName));
    shown.hashButton()->click();
    ASSERT_TRUE(held->awaitHeld());
    save(shown, "checksum-create-working");
    held->releaseAll();
    waitIdle();
    save(shown, "checksum-create-hashed");
}

TEST_F(ChecksumScreenshot, VerifyingEveryOutcome)
{
    makeFile("set/same.txt", "same");
    makeFile("set/changed.txt", "before");
    makeFile("set/gone.txt", "gone");
    makeFile("set/folder/inner.txt", "inner");
    makeFile("set/late.bin", "late");
    makeFile("set/later.bin", "later");
    // The sums are taken while the six files still have their first contents, and inside set so
    // that the names are relative to the checksum file. printf adds two entries with sums of
    // SHA-256 width, 64 digits: one names a path outside the folder, the other a folder.
    ASSERT_EQ(
        runTool(
            {"sh", "-c",
             "sha256sum same.txt changed.txt gone.txt folder/inner.txt late.bin later.bin > sums.sha256 && "
             "printf '%064d  ../outside\\n%064d  folder\\n' 0 0 >> sums.sha256"},
            "set"),
        0);
    makeFile("set/changed.txt", "after");
    std::filesystem::remove(folder.path() / "set/gone.txt");
    auto held = std::make_shared<test::HeldReadService>();
    PaneModel heldPane("Held", held, folder.path().string(), *defaults);
    ChecksumSheet &shown = open({target("set/sums.sha256")}, &heldPane);
    save(shown, "checksum-verify-empty");

    // Stopped while one file is read: it and the ones after it are not checked.
    held->hold(path("set/late.bin"));
    shown.mainButton()->click();
    ASSERT_TRUE(held->awaitHeld());
    save(shown, "checksum-verify-working");
    shown.mainButton()->click();
    held->releaseAll();
    // Stopping makes the model idle before the held read has returned, so waitIdle could end too
    // early; the results themselves are awaited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->verifications().empty(); }, 30'000));
    save(shown, "checksum-verify-outcomes");

    // The whole run again, to the end.
    shown.mainButton()->click();
    waitIdle();
    save(shown, "checksum-verify-finished");
}

TEST_F(ChecksumScreenshot, AFailureAServerAndTheReplaceQuestion)
{
    // The file is never made: its name is enough to open the verifying form, and the run then
    // fails on reading it.
    ChecksumSheet &failed = open({target("nowhere.md5")});
    failed.mainButton()->click();
    waitIdle();
    save(failed, "checksum-verify-failed");

    makeFile("a.txt", "a");
    makeFile("b.txt", "b");
    // With several targets the checksum file is named after their folder, so this file is the one
    // that saving would replace.
    makeFile(folder.path().filename().string() + ".sha256", "old");
    PaneModel serverPane("Server", local, folder.path().string(), *defaults);
    serverPane.setIsRemote(true);
    ChecksumSheet &onServer = open({target("a.txt"), target("b.txt")}, &serverPane);
    onServer.hashButton()->click();
    waitIdle();
    save(onServer, "checksum-server");

    onServer.mainButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return onServer.replaceQuestion() != nullptr; }));
    QMessageBox *question = onServer.replaceQuestion();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(question));
    save(*question, "checksum-replace-question");
}

} // namespace
} // namespace corvane
