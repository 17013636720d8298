// The remote-edit sheet as a user meets it: empty, with a row in every state that asks something of the
// user, with names too long for their lines, and with the question before a discard.

#include "Corvane/RemoteEdit/RemoteEditSheet.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/RemoteEdit/RemoteEditLocalServer.h"
#include "tests/support/Screenshot.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Kind = RemoteEditStatus::Kind;

// Each test first brings the model into the states it wants to picture and then calls shown(), so
// the sheet is built over items that are already there.
class RemoteEditSheetScreenshot : public test::RemoteEditLocalServer {
protected:
    RemoteEditSheetScreenshot() { IconTheme::install(); }

    RemoteEditSheet &shown()
    {
        // The window is built once, and later calls hand back the same one, so a scroll position
        // or an open question carries over to the next picture.
        if (!sheet_) {
            sheet_ = std::make_unique<RemoteEditSheet>(model());
            sheet_->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet_.get()));
        }
        return *sheet_;
    }

    static void save(QWidget &widget, const QString &name)
    {
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(widget, name).isEmpty()) << name.toStdString();
    }

    void scrollTo(bool end)
    {
        // maximum() depends on how the rows are laid out, so the end can only be found on a sheet
        // that is already on screen.
        QScrollBar *bar = shown().findChild<QScrollArea *>()->verticalScrollBar();
        bar->setValue(end ? bar->maximum() : 0);
    }

    // Being a member of the derived class, the sheet is destroyed before the base fixture whose
    // model() it was built on.
    std::unique_ptr<RemoteEditSheet> sheet_;
};

TEST_F(RemoteEditSheetScreenshot, Empty)
{
    save(shown(), "remote-edit-sheet-empty");
}

TEST_F(RemoteEditSheetScreenshot, EveryStatus)
{
    inStatus(Kind::editing, "index.html");
    inStatus(Kind::uploading, "style.css");
    inStatus(Kind::conflict, "config.yaml");
    inStatus(Kind::remoteGone, "notes.txt");
    inStatus(Kind::unsent, "README.md");
    inStatus(Kind::failed, "deploy.conf");
    save(shown(), "remote-edit-sheet-rows-top");
    scrollTo(true);
    save(shown(), "remote-edit-sheet-rows-bottom");
    // The uploading row exists only because its upload is held back, so the upload is let go
    // before the fixture is torn down.
    releaseUpload();
}

TEST_F(RemoteEditSheetScreenshot, LongNamesAndANotice)
{
    inStatus(Kind::conflict, "srv/www/customers/northwind-trading-company/releases/2026-12-spring-catalogue/"
                             "a-rather-long-file-name-for-the-spring-catalogue-landing-page.html");
    started(serverFile("run.sh", "echo hi\n")); // a name that runs: the model's notice says so
    save(shown(), "remote-edit-sheet-long-names");
}

TEST_F(RemoteEditSheetScreenshot, DiscardQuestion)
{
    RemoteEditItem &item = inStatus(Kind::conflict);
    shown().row(item)->button(RemoteEditRow::Choice::discard)->click();
    // The question need not be up when click() returns, so the test waits for it, and then for its
    // window to be exposed, before taking the picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown().discardQuestion() != nullptr; }, 20'000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown().discardQuestion()));
    save(*shown().discardQuestion(), "remote-edit-sheet-discard-question");
}

} // namespace
} // namespace corvane
