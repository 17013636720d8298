// The viewer model over files of the test sshd: through the SFTP service, windows at any offset, a file that
// changes size under the viewer, a find stopped part-way, the sheet paged and searched by keys, and SCP,
// which reads only from a file's start.

#include "Corvane/Viewer/HexLinesView.h"
#include "Corvane/Viewer/ViewerBottomRow.h"
#include "Corvane/Viewer/ViewerModel.h"
#include "Corvane/Viewer/ViewerSheet.h"

#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Viewer/ViewerTestSupport.h"
#include "tests/SFTPAdapter/SCPTestServer.h"
#include "tests/SFTPAdapter/SftpTestServer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <filesystem>

namespace corvane {
namespace {

using test::ends;

// 262144 bytes, the number spelled out in the position texts below. It is signed and 64 bits wide,
// like the offsets it is added to and subtracted from.
constexpr std::int64_t window = ViewerModel::windowSize;

// Each test makes a file in the server's folder, reads it through the session and compares the
// model's window with what command line tools show for the same path. The file can therefore be
// changed behind the viewer's back while a model is open.
class ViewerSftpTest : public test::SftpServerTest {
protected:
    // The model returned here has read nothing yet. A test either calls start() and waits for it,
    // or gives the model to a ViewerSheet, which starts the reading itself.
    std::unique_ptr<ViewerModel> viewer(const std::string &path)
    {
        return std::make_unique<ViewerModel>(QString::fromStdString(std::filesystem::path(path).filename()),
                                             path, session);
    }

    test::TestApplication application;
};

TEST_F(ViewerSftpTest, WindowsAtAnyOffsetAndFindsAsTheToolsSeeThem)
{
    Bytes bytes = test::bytesOf(test::randomBytes(900'000, 21));
    // Without the letter q the random bytes cannot contain "quokka" by chance, so the three copies
    // planted next are the only matches.
    for (auto &byte : bytes)
        byte = byte == 'q' ? 'r' : byte;
    // One match lies in the first window, one in the middle, and one ends at 899996, four bytes
    // before the end of the file.
    for (const std::size_t at : {5u, 400'000u, 899'990u})
        std::copy_n("quokka", 6, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    const std::string path = folder->makeFile("data.bin", std::string(bytes.begin(), bytes.end()));
    const auto model = viewer(path);
    ASSERT_TRUE(ends(model->start()));
    EXPECT_EQ(model->totalBytes(), 900'000);
    EXPECT_EQ(model->positionText(), "bytes 0–262144 of 900000");
    test::expectWindowAsToolsShowIt(*model, path);

    // The last window is placed by the file's end, not on a multiple of the window size: 900000 -
    // 262144 = 637856. Going back from there steps a whole window, to 375712.
    ASSERT_TRUE(ends(model->goToEnd()));
    EXPECT_EQ(model->offset(), 900'000 - window);
    test::expectWindowAsToolsShowIt(*model, path);
    ASSERT_TRUE(ends(model->previousPage()));
    EXPECT_EQ(model->offset(), 900'000 - 2 * window);
    test::expectWindowAsToolsShowIt(*model, path);

    // From the window on screen (offset 375712): the later matches first, then the wrap.
    model->setSearchTerm("quokka");
    const std::vector<std::int64_t> offsets = test::grepOffsets(path, "quokka");
    ASSERT_EQ(offsets, (std::vector<std::int64_t>{5, 400'000, 899'990}));
    // A hit is shown with 64 bytes before it, cut off at the file's start: 400000 gives offset
    // 399936, 899990 gives 899926, and 5 gives 0. The next find has to go on after the last hit,
    // not from the window's offset, or 400000 would be found again.
    for (const std::int64_t hit : {offsets[1], offsets[2], offsets[0]}) {
        ASSERT_TRUE(ends(model->findNext()));
        EXPECT_EQ(model->finding().lastHit, hit);
        EXPECT_EQ(model->offset(), std::max<std::int64_t>(0, hit - 64));
        test::expectWindowAsToolsShowIt(*model, path);
    }
    EXPECT_EQ(model->finding().note, "Wrapped to the start.");
}

TEST_F(ViewerSftpTest, AFileThatChangesSizeShowsWhatItHoldsNow)
{
    const std::string path = folder->makeFile("log.txt", std::string(600'000, 'a'));
    const auto model = viewer(path);
    ASSERT_TRUE(ends(model->start()));
    // Shows bytes 262144 to 524288, so one more page reaches past the 600000 bytes reported at the
    // start.
    ASSERT_TRUE(ends(model->nextPage()));

    // Grown: the window past the size first reported is read whole; the size stays the one reported.
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(300'000, 'b');
    ASSERT_TRUE(ends(model->nextPage()));
    EXPECT_EQ(model->offset(), 2 * window);
    EXPECT_EQ(model->window().size(), static_cast<std::size_t>(window));
    EXPECT_EQ(model->positionText(), "bytes 524288–786432 of 600000");
    // The window ends at 786432, beyond the 600000 the model still holds as the size, so it offers
    // no further page although the file now has 900000 bytes.
    EXPECT_FALSE(model->canGoForward());
    test::expectWindowAsToolsShowIt(*model, path);

    // Shrunk below the window: it is empty, and that is no failure.
    std::filesystem::resize_file(path, 100'000);
    ASSERT_TRUE(ends(model->previousPage()));
    EXPECT_EQ(model->offset(), window);
    EXPECT_TRUE(model->window().empty());
    EXPECT_FALSE(model->note());
    // Reading from 0 meets the new end after 100000 bytes, so the window is shorter than its full
    // size.
    ASSERT_TRUE(ends(model->goToStart()));
    EXPECT_EQ(model->window().size(), 100'000u);
    test::expectWindowAsToolsShowIt(*model, path);
}

TEST_F(ViewerSftpTest, AStoppedFindEndsWithoutChangingTheView)
{
    // Sparse: 2 GiB of zeros that the server reads for real, far more than a stopped find gets through.
    const std::string path = folder->makeFile("huge.bin", "start");
    std::filesystem::resize_file(path, 2LL * 1024 * 1024 * 1024);
    const auto model = viewer(path);
    ASSERT_TRUE(ends(model->start()));
    model->setSearchTerm("absent");
    // The future is kept to see how the find ends. The note is already "Searching…" when
    // findNext() returns, without the event loop having run.
    const QFuture<void> find = model->findNext();
    EXPECT_EQ(model->finding().note, "Searching…");

    model->stopFind();
    ASSERT_TRUE(ends(find, 30000));
    EXPECT_TRUE(find.isCanceled());
    // A stopped find reports no outcome: the note stays as it was when the search began, and no
    // hit or new offset is set.
    EXPECT_EQ(model->finding().note, "Searching…");
    EXPECT_FALSE(model->finding().lastHit);
    EXPECT_EQ(model->offset(), 0);
}

TEST_F(ViewerSftpTest, TheSheetPagesAndFindsByKeysOverTheServer)
{
    std::string text;
    // The text comes out at exactly 700000 bytes: rows 0 to 9999 take 88890, and the 61111 rows
    // after them take 10 each.
    for (int line = 0; text.size() < 700'000; ++line)
        text += "row " + std::to_string(line) + "\n";
    // Seven letters replace seven bytes, so the file's size and the offsets after the word stay
    // the same.
    text.replace(650'000, 7, "kingfsh");
    const std::string path = folder->makeFile("rows.log", text);
    auto model = std::shared_ptr<ViewerModel>(viewer(path));
    ViewerSheet sheet(model);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->readGeneration() > 0 && !model->isLoading(); }, 10000));
    // Until the pending refocuses are used up, the content could take the keyboard back from the
    // find field while the test types there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.pendingRefocuses() == 0; }, 10000));
    ASSERT_EQ(sheet.focus(), ViewerSheet::Focus::content);
    EXPECT_TRUE(sheet.textView()->toPlainText().startsWith("row 0\nrow 1\n"));
    EXPECT_EQ(sheet.bottomRow()->positionLabel()->text(), "bytes 0–262144 of 700000");

    // Notes the read count before the key and waits for it to grow. Waiting for isLoading() alone
    // could succeed before the key's read has begun. It suits only keys that start a read, which
    // is why the letters below are sent directly.
    const auto press = [&](Qt::Key key) {
        const std::int64_t reads = model->readGeneration();
        QTest::keyClick(sheet.focusWidget(), key);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return model->readGeneration() > reads && !model->isLoading(); }, 10000));
    };
    press(Qt::Key_End);
    EXPECT_EQ(model->offset(), 700'000 - window);
    EXPECT_FALSE(sheet.bottomRow()->forwardButton()->isEnabled());
    test::expectWindowAsToolsShowIt(*model, path);
    QTest::keyClicks(sheet.focusWidget(), "h");
    EXPECT_EQ(sheet.content()->currentWidget(), sheet.hexView());
    // A full window of 262144 bytes at 16 bytes a row makes 16384 rows.
    EXPECT_EQ(sheet.hexView()->model()->rowCount(), window / 16);
    press(Qt::Key_Home);
    EXPECT_EQ(model->offset(), 0);

    QTest::keyClicks(sheet.focusWidget(), "/");
    ASSERT_EQ(sheet.focus(), ViewerSheet::Focus::find);
    QTest::keyClicks(sheet.findField(), "kingfsh");
    QTest::keyClick(sheet.findField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->finding().lastHit == 650'000; }, 10000));
    EXPECT_EQ(model->offset(), 650'000 - 64);
    // The 64 bytes shown before the match fill four rows of 16, so the match begins row 4.
    EXPECT_EQ(sheet.hexView()->model()->index(4, 0).data(HexLinesModel::textRole).toString().left(7),
              "kingfsh");
}

// Uses the session of the SCP server fixture, which can read a file from its start but refuses a
// later offset. The model has to pass that refusal on and recover from it.
class ViewerScpTest : public test::SCPServerTest {
protected:
    test::TestApplication application;
};

TEST_F(ViewerScpTest, OnlyTheFirstWindowReadsAndLaterOnesShowTheBackEndsError)
{
    // The local variable hides the fixture's path() from here on, hence the explicit this.
    const std::string path = this->path("data.bin");
    std::string text;
    // More than 262144 bytes are needed so that there is a second window to ask for.
    while (text.size() < 400'000)
        text += "line " + std::to_string(text.size()) + "\n";
    writeFile(path, text);
    ViewerModel model("data.bin", path, session_);
    ASSERT_TRUE(ends(model.start()));
    test::expectWindowAsToolsShowIt(model, path);

    std::string refusal;
    try {
        // Asks the session directly for the offset that nextPage() will want, and keeps the
        // error's message. The test can then compare the note with it without fixing the wording
        // here.
        session_->openReader(path, window, {});
    } catch (const TransferError &error) {
        refusal = error.message();
    }
    ASSERT_FALSE(refusal.empty());
    ASSERT_TRUE(ends(model.nextPage()));
    EXPECT_EQ(model.note(), QString::fromStdString(refusal));
    // After the refused page the model stands at offset 0 with an empty window, not with the
    // earlier content.
    EXPECT_EQ(model.offset(), 0);
    EXPECT_TRUE(model.window().empty());

    // Going to the start asks for an offset SCP can serve, which clears the note and fills the
    // window again.
    ASSERT_TRUE(ends(model.goToStart()));
    EXPECT_FALSE(model.note());
    test::expectWindowAsToolsShowIt(model, path);
}

} // namespace
} // namespace corvane
