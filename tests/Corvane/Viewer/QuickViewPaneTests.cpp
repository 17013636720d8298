// Quick view over the two sides of a private home: the body follows a scripted cursor, the focus and the
// kind of place the focused pane shows; the preview is a picture, the viewer's first window of a text or the
// file's card; an unchanged file is not read again; the close button ends quick view.

#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Viewer/QuickViewPane.h"

#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Viewer/QuickPreview.h"
#include "Corvane/Viewer/ViewerModel.h"
#include "Corvane/Widgets/FileCard.h"
#include "Corvane/Widgets/FittedPicture.h"
#include "tests/Corvane/TwoFolders.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Kind = QuickViewPane::Body::Kind;
using Shown = QuickPreview::Probe::Kind;

// Fixture joining the scripted sides to one quick view pane. `requests` is declared before `pane`,
// so it is destroyed after it, and the callback the pane holds never points at a flag that is
// gone.
class QuickViewPaneTest : public test::TwoFolders {
protected:
    // The extra files are written before the base SetUp and the pane is built after it. Nothing
    // here lists the folders again, so a file added later would not be a row that `cursorOn` can
    // reach without a reload.
    void SetUp() override
    {
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        std::filesystem::create_directories(home.home() / "from");
        ASSERT_TRUE(picture.save(QString::fromStdString(from("picture.png")), "PNG"));
        // The literal is split because a hex escape takes in each hex digit that follows, and the
        // E would be read as part of it. The explicit length keeps the three trailing zero bytes:
        // 1 + 3 + 3 + 3 = 10, the size the card must show.
        test::writeFile(home.home() / "from" / "data.bin", std::string("\x7f"
                                                                       "ELF\x02\x01\x01\0\0\0",
                                                                       10));
        // The target is relative, so it resolves inside `from`, beside the link, whatever folder
        // the process runs in.
        std::filesystem::create_symlink("a.txt", home.home() / "from" / "link.txt");
        test::writeFile(home.home() / "to" / "notes.md", "# Notes\n\nright side\n");
        TwoFolders::SetUp();
        pane = std::make_unique<QuickViewPane>(sides(), [this] { requests.setQuickViewActive(false); });
        pane->resize(500, 600);
        // Shown from the start, because a hidden pane loads nothing and waits on the preview would
        // time out.
        pane->show();
    }

    // Puts the left pane's cursor on `name` and waits for what the preview shows of it.
    void cursorOn(PaneModel &side, const std::string &name)
    {
        // The flag for the parent row is separate from the cursor, so it is cleared first. The
        // cursor is then changed in a local copy, and the move takes effect when `setCursor` hands
        // it back.
        side.selection().setIsOnParentRow(false);
        ListingCursor cursor = side.selection().cursor();
        cursor.moveTo(name);
        side.selection().setCursor(cursor);
        // Without an entry under the cursor the name compares as empty, so a missing file fails
        // here and not in a later wait. The assertion leaves this helper, not the test that called
        // it.
        ASSERT_EQ(side.selection().cursorEntry().value_or(RemoteEntry{}).name, name);
    }
    // Runs the event loop while it polls, so results that arrive as events can be delivered. After
    // ten seconds without a match it returns false, which callers turn into a failed assertion.
    bool shows(Shown kind)
    {
        return QTest::qWaitFor([&] { return pane->preview()->shownKind() == kind; }, 10000);
    }

    WindowRequests requests;
    std::unique_ptr<QuickViewPane> pane;
};

// Walks one pane through each kind of body in turn. The link is refused although the file it names
// is previewed right after it, so the entry itself is judged and not its target.
TEST_F(QuickViewPaneTest, TheBodyFollowsTheCursorOfTheFocusedPane)
{
    left().selection().setIsOnParentRow(true);
    EXPECT_EQ(pane->body().kind, Kind::noFile);
    EXPECT_EQ(pane->sentenceLabel()->text(), "Put the cursor on a file.");
    EXPECT_TRUE(pane->sentenceLabel()->isVisible());

    cursorOn(left(), "c");
    EXPECT_EQ(pane->body().kind, Kind::noFile) << "a folder";
    cursorOn(left(), "link.txt");
    EXPECT_EQ(pane->body().kind, Kind::noFile) << "a symbolic link";

    cursorOn(left(), "a.txt");
    // The body is compared straight after the move, while the preview needs a wait: the decision
    // is immediate and the loading is not.
    EXPECT_EQ(pane->body(), (QuickViewPane::Body{Kind::preview, QString::fromStdString(from("a.txt"))}));
    ASSERT_TRUE(shows(Shown::text));
    EXPECT_EQ(pane->preview()->textView()->toPlainText(), "alpha");
    EXPECT_TRUE(pane->preview()->isVisible());
    EXPECT_FALSE(pane->sentenceLabel()->isVisible());

    cursorOn(left(), "picture.png");
    ASSERT_TRUE(shows(Shown::picture));
    const QPixmap shown = pane->preview()->picture()->pixmap();
    EXPECT_FALSE(shown.isNull());
    EXPECT_LE(shown.width(), 400) << "never larger than the picture";
    // The pixmap's width counts device pixels and the label's counts logical ones. At a ratio of
    // 2, a label 150 wide may hold up to 300 pixels.
    EXPECT_LE(shown.width(), pane->preview()->picture()->width() * shown.devicePixelRatio());

    cursorOn(left(), "data.bin");
    ASSERT_TRUE(shows(Shown::other));
    EXPECT_EQ(pane->preview()->card()->nameLabel()->text(), "data.bin");
    EXPECT_TRUE(pane->preview()->card()->detailLabel()->text().startsWith("10 bytes"))
        << pane->preview()->card()->detailLabel()->text().toStdString();
    EXPECT_TRUE(pane->preview()->card()->detailLabel()->text().contains("\n")) << "the size, then the type";

    // The focus moves to the other side: the preview follows that side's cursor.
    cursorOn(right(), "notes.md");
    // The right cursor was placed while the left pane still had the focus, so the focus change
    // alone must bring in the new path.
    sides().setFocusedPaneIsLeft(false);
    EXPECT_EQ(pane->body().path, QString::fromStdString(at("to/notes.md")));
    // The preview last showed a card, so this wait cannot be met by what was there before.
    ASSERT_TRUE(shows(Shown::text));
    EXPECT_EQ(pane->preview()->textView()->toPlainText(), "# Notes\n\nright side\n");
}

// The kind of place is judged before the cursor. The last step shows the order: on the parent row
// a local folder would give `noFile`, yet inside an archive the answer stays `localOnly`.
TEST_F(QuickViewPaneTest, AServerOrAnArchiveIsNotPreviewedWhateverTheCursorIsOn)
{
    cursorOn(left(), "a.txt");
    ASSERT_TRUE(shows(Shown::text));
    const QString advice = "Quick view shows files on this computer. Use Preview to fetch one from a server.";

    left().setIsRemote(true);
    EXPECT_EQ(pane->body().kind, Kind::localOnly);
    EXPECT_EQ(pane->sentenceLabel()->text(), advice);
    EXPECT_EQ(pane->preview()->path(), QString()) << "the preview let go of the file";
    // Undone before the archive step, so that the archive alone has to account for the next
    // `localOnly`.
    left().setIsRemote(false);
    EXPECT_EQ(pane->body().kind, Kind::preview);

    left().setBeforeArchive(PaneModel::ArchivePlace{panes->local, from("")});
    EXPECT_EQ(pane->body().kind, Kind::localOnly);
    EXPECT_EQ(pane->sentenceLabel()->text(), advice);
    left().selection().setIsOnParentRow(true);
    EXPECT_EQ(pane->body().kind, Kind::localOnly);
}

TEST_F(QuickViewPaneTest, AChangeThatKeepsTheCursorOnTheFileReadsNothingAgain)
{
    cursorOn(left(), "a.txt");
    ASSERT_TRUE(shows(Shown::text));
    // The model's address is kept to show that the same object survives; an equal text alone could
    // also come from a fresh read.
    ViewerModel *text = pane->preview()->textModel();
    const int loads = pane->preview()->loadCount();

    // Marks, a refresh of the listing and a change of the other side's focus all leave the cursor there.
    left().marks().selectAll();
    left().marks().deselectAll();
    const QFuture<void> reloaded = left().navigation().reload(true);
    // The refresh has to finish before the counts are compared, or a reload caused by the new
    // listing could come after the checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloaded.isFinished(); }, 10000));
    sides().setFocusedPaneIsLeft(true);
    cursorOn(left(), "a.txt");
    EXPECT_EQ(pane->preview()->loadCount(), loads);
    EXPECT_EQ(pane->preview()->textModel(), text);
    EXPECT_EQ(text->readGeneration(), 1) << "the window was read once";

    cursorOn(left(), "b.txt");
    EXPECT_EQ(pane->preview()->loadCount(), loads + 1);
    ASSERT_TRUE(shows(Shown::text));
    EXPECT_EQ(pane->preview()->textView()->toPlainText(), "bravo");
}

// Hiding holds back the load but does not lose the cursor: showing the pane again previews the
// file chosen meanwhile, with no further cursor move.
TEST_F(QuickViewPaneTest, AHiddenPaneReadsNothingAndTheCloseButtonEndsQuickView)
{
    pane->hide();
    cursorOn(left(), "a.txt");
    EXPECT_EQ(pane->preview()->loadCount(), 0);
    pane->show();
    EXPECT_EQ(pane->body().kind, Kind::preview);
    ASSERT_TRUE(shows(Shown::text));

    // Set by hand, since the pane's callback can only clear the flag; otherwise the click would
    // have nothing visible to change.
    requests.setQuickViewActive(true);
    EXPECT_EQ(pane->closeButton()->accessibleName(), "Close quick view");
    pane->closeButton()->click();
    EXPECT_FALSE(requests.quickViewActive());
    pane->closeButton()->click();
    EXPECT_FALSE(requests.quickViewActive()) << "closing again changes nothing";
    EXPECT_GE(pane->minimumWidth(), QuickViewPane::minimumPaneWidth);
}

} // namespace
} // namespace corvane
