/*
 * Drives a real view with synthetic keys, clicks and menu triggers, and compares what its widgets
 * show with the state of the model behind it. Every test gets a fresh view over the fixture's
 * model, whose settings file lies in a temporary folder. Commands run asynchronously: a test looks
 * at the view right after run, while the command is still going, or turns the event loop with
 * waitForEnd or runToEnd before it reads the final state. The two callbacks given to the view just
 * count submits and hides.
 */
#include "Corvane/CommandLine/CommandLineView.h"

#include "Corvane/CommandLine/CommandLineModel.h"
#include "Corvane/Widgets/BusyIndicator.h"
#include "Corvane/Widgets/PromptParts.h"
#include "tests/Corvane/CommandLine/CommandLineTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QToolButton>

namespace corvane {
namespace {

class CommandLineViewTest : public ::testing::Test {
protected:
    CommandLineViewTest() : view(fixture.model(), {[this] { ++submits; }, [this] { ++hides; }})
    {
        view.setFolder(fixture.folderPath());
        view.resize(600, 240);
        // A child of a hidden window reports isVisible() as false, and keyboard focus lands only
        // in the active window, so the view is shown and activated before any check.
        view.show();
        view.activateWindow();
        QApplication::setActiveWindow(&view);
    }

    CommandLineModel &model() { return fixture.model(); }
    // Empty means that no status shows, whatever text the hidden label still holds.
    QString status() const
    {
        return view.statusLabel()->isVisible() ? view.statusLabel()->text() : QString();
    }
    QColor statusColor() const { return view.statusLabel()->palette().color(QPalette::WindowText); }
    QStringList menuTitles() const
    {
        // Sends the signal QMenu gives before it opens, so the menu is brought up to date without
        // a popup.
        view.historyMenu()->aboutToShow();
        QStringList titles;
        // A literal ampersand is doubled in action text, since a single one marks a mnemonic:
        // "echo 1 && true" is held as "echo 1 &&&& true" and folded back here.
        for (const auto *action : view.historyMenu()->actions())
            titles << (action->isSeparator() ? QStringLiteral("---")
                                             : QString(action->text()).replace("&&", "&"));
        return titles;
    }
    // Compares the raw action text and does not refresh the menu, so call menuTitles() first; null
    // when nothing matches.
    QAction *menuAction(const QString &title) const
    {
        for (auto *action : view.historyMenu()->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    // Declared before the view, whose initializer calls fixture.model(); the application inside
    // must also exist before any widget. Destruction runs backwards, so the view goes before its
    // model.
    test::CommandLineFixture fixture;
    int submits = 0;
    int hides = 0;
    CommandLineView view;
};

TEST_F(CommandLineViewTest, ShowsTheIdleRunningAndFinishedStates)
{
    EXPECT_FALSE(view.outputPanel()->isVisible());
    EXPECT_EQ(view.folderLabel()->text(), QString::fromStdString(fixture.folder.path().filename().string()));
    EXPECT_EQ(view.folderLabel()->toolTip(), fixture.folderPath());

    // The event loop does not turn between run and these checks, so the view has to switch within
    // the call.
    model().run(QStringLiteral("sleep 30"), fixture.folderPath());
    EXPECT_TRUE(view.outputPanel()->isVisible());
    EXPECT_EQ(view.headerLabel()->text(), QStringLiteral("$ sleep 30"));
    EXPECT_TRUE(view.stopButton()->isVisible());
    EXPECT_FALSE(view.closeOutputButton()->isVisible());
    EXPECT_TRUE(view.findChild<BusyIndicator *>()->isVisible());
    EXPECT_EQ(status(), QString());

    // Escape while it runs stops it.
    QTest::keyClick(view.field(), Qt::Key_Escape);
    // The wait gives up after 20 seconds, less than the 30 of the sleep, so it succeeds only if
    // Escape ended the command.
    ASSERT_TRUE(fixture.waitForEnd());
    EXPECT_EQ(status(), QStringLiteral("Stopped"));
    EXPECT_EQ(hides, 0);
    EXPECT_TRUE(view.closeOutputButton()->isVisible());
    EXPECT_FALSE(view.stopButton()->isVisible());

    ASSERT_TRUE(fixture.runToEnd(QStringLiteral("echo partial; exit 7")));
    EXPECT_EQ(status(), QStringLiteral("Exit 7"));
    EXPECT_EQ(statusColor(), PromptParts::warningColor);
    EXPECT_EQ(view.outputText()->toPlainText(), QStringLiteral("partial\n"));

    ASSERT_TRUE(fixture.runToEnd(QStringLiteral("true")));
    EXPECT_EQ(status(), QStringLiteral("Done"));
    EXPECT_NE(statusColor(), PromptParts::warningColor);
    EXPECT_EQ(view.outputText()->toPlainText(), QStringLiteral(" ")); // a blank line for empty output

    // With no such folder there is no exit code to show; the label repeats the model's failure
    // text.
    model().run(QStringLiteral("ls"), fixture.folderPath() + QStringLiteral("/gone"));
    ASSERT_TRUE(fixture.waitForEnd());
    EXPECT_EQ(status(), *model().failure());
    EXPECT_EQ(statusColor(), PromptParts::warningColor);

    view.closeOutputButton()->click();
    EXPECT_FALSE(view.outputPanel()->isVisible());
}

TEST_F(CommandLineViewTest, ShowsTheDroppedOutputNote)
{
    EXPECT_FALSE(view.trimmedNote()->isVisible());
    // tr turns the zero bytes into printable one-byte characters, so the kept text can be compared
    // with the limit character by character.
    ASSERT_TRUE(fixture.runToEnd(QStringLiteral("head -c 300000 /dev/zero | tr '\\0' x")));
    EXPECT_TRUE(view.trimmedNote()->isVisible());
    EXPECT_EQ(view.outputText()->toPlainText().size(), CommandLineModel::outputLimit);
    ASSERT_TRUE(fixture.runToEnd(QStringLiteral("echo x")));
    EXPECT_FALSE(view.trimmedNote()->isVisible());
}

TEST_F(CommandLineViewTest, OutputAndItsNoteStartTenPointsFromTheLeft)
{
    ASSERT_TRUE(fixture.runToEnd(QStringLiteral("head -c 300000 /dev/zero | tr '\\0' x")));
    QPlainTextEdit *text = view.outputText();
    // A new cursor stands at the start of the document, and its rectangle is in viewport
    // coordinates, hence the mapping from the viewport to the panel.
    const QRect caret = text->cursorRect(QTextCursor(text->document()));
    EXPECT_EQ(text->viewport()->mapTo(view.outputPanel(), caret.topLeft()).x(), 10);
    const QLabel *note = view.trimmedNote();
    EXPECT_EQ(note->mapTo(view.outputPanel(), note->contentsRect().topLeft()).x(), 10);
}

TEST_F(CommandLineViewTest, KeysInTheFieldAreConsumedAsTheyAct)
{
    QTest::keyClick(view.field(), Qt::Key_Return);
    EXPECT_EQ(submits, 1);

    QTest::keyClicks(view.field(), "draft");
    EXPECT_EQ(model().text(), QStringLiteral("draft"));
    // With a draft, Escape only empties the field; on the empty field the next one asks to hide.
    QTest::keyClick(view.field(), Qt::Key_Escape);
    EXPECT_EQ(view.field()->text(), QString());
    EXPECT_EQ(hides, 0);
    QTest::keyClick(view.field(), Qt::Key_Escape);
    EXPECT_EQ(hides, 1);
}

TEST_F(CommandLineViewTest, TheHistoryMenuListsTheLastFifteenNewestFirstAndClears)
{
    EXPECT_EQ(menuTitles(), (QStringList{"No history yet", "---", "Clear history"}));
    EXPECT_FALSE(menuAction(QStringLiteral("Clear history"))->isEnabled());

    for (int index = 0; index < 20; ++index)
        ASSERT_TRUE(fixture.runToEnd(QStringLiteral("echo %1 && true").arg(index)));
    const QStringList titles = menuTitles();
    // Fifteen commands, the separator and "Clear history". Of runs 0 to 19 the newest fifteen are
    // 19 down to 5, so index 14 holds "echo 5".
    ASSERT_EQ(titles.size(), 17);
    EXPECT_EQ(titles.front(), QStringLiteral("echo 19 && true"));
    EXPECT_EQ(titles[14], QStringLiteral("echo 5 && true"));

    // Up walks the same history, newest first.
    QTest::keyClick(view.field(), Qt::Key_Up);
    EXPECT_EQ(view.field()->text(), QStringLiteral("echo 19 && true"));
    QTest::keyClick(view.field(), Qt::Key_Up);
    EXPECT_EQ(view.field()->text(), QStringLiteral("echo 18 && true"));
    QTest::keyClick(view.field(), Qt::Key_Down);
    EXPECT_EQ(view.field()->text(), QStringLiteral("echo 19 && true"));

    const int requests = model().focusRequest();
    // Index 3 is the fourth newest: 19, 18, 17, 16.
    view.historyMenu()->actions()[3]->trigger();
    EXPECT_EQ(view.field()->text(), QStringLiteral("echo 16 && true"));
    EXPECT_EQ(model().focusRequest(), requests + 1);

    menuAction(QStringLiteral("Clear history"))->trigger();
    EXPECT_EQ(menuTitles(), (QStringList{"No history yet", "---", "Clear history"}));
    EXPECT_FALSE(fixture.settingsFile().contains("commandLine.history"));
}

TEST_F(CommandLineViewTest, FocusFollowsTheRequestsAndLeavingAsksToGiveItBack)
{
    // Gives the focus another place to go inside the same window. It is destroyed before the view
    // and leaves its parent then, so the view never deletes it.
    QLineEdit elsewhere(&view);
    elsewhere.show();
    model().requestFocus();
    EXPECT_TRUE(view.field()->hasFocus());

    const int returns = model().returnFocusRequest();
    elsewhere.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(model().returnFocusRequest(), returns + 1);

    // Shown and asked for the focus in one step.
    view.hide();
    // A hidden view cannot take the focus, so the request is kept until it appears and cleared
    // once met. The inserted text gains a trailing space.
    model().insertText(QStringLiteral("name"));
    view.show();
    // focusWidget() holds even if the window is not active again yet, which hasFocus() would need.
    EXPECT_EQ(view.focusWidget(), view.field());
    EXPECT_FALSE(model().wantsFocusOnAppear());
    EXPECT_EQ(view.field()->text(), QStringLiteral("name "));
}

} // namespace
} // namespace corvane
