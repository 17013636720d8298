/*
 * Drives real question panels over a live window and checks that they follow the broker. A test
 * asks through center_, turns the event loop with settledPanel() until the presenter has put the
 * panel up, then ends the question by a click, a key or a stop and reads the answer from the
 * future. Asking, answering and waiting share the test's one thread, so reading a result before
 * the question has ended would block the loop that has to end it.
 */
#include "Corvane/Interaction/InteractionPresenter.h"

#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Interaction/InteractionTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QTest>

namespace corvane {
namespace {

using test::buttonNamed;
using test::namedRequest;
using test::requestName;

// The broker and the presenter on a plain main window, as the application wires them.
class InteractionPresenterTest : public testing::Test {
protected:
    InteractionPresenterTest()
    {
        window_.resize(800, 500);
        window_.show();
        presenter_.watch(&window_);
    }

    QFuture<InteractionAnswer> ask(const std::string &name, std::stop_token stop = {})
    {
        return center_.ask(namedRequest(name), std::nullopt, stop);
    }

    // The panel up once queued calls have run, or null.
    InteractionPanel *settledPanel()
    {
        EXPECT_TRUE(test::postedWorkDelivered());
        return presenter_.panel();
    }

    // Returns void because ASSERT_NE leaves the function with a plain return; that ends this
    // helper alone, not the test that called it.
    static void connectPlain(InteractionPanel &panel)
    {
        QAbstractButton *button = buttonNamed(panel, QStringLiteral("Connect without encryption"));
        ASSERT_NE(button, nullptr);
        button->click();
    }

    // Declared first, so it is built before the widgets and destroyed after them, as QWidget
    // requires of the application object.
    test::TestApplication application_;
    QMainWindow window_;
    InteractionCenter center_;
    InteractionPresenter presenter_{center_};
};

TEST_F(InteractionPresenterTest, EachQuestionGetsItsOwnPanelAndAStalePanelAnswersNothing)
{
    QFuture<InteractionAnswer> a = ask("a");
    QFuture<InteractionAnswer> b = ask("b");
    // A QPointer turns null when its panel is deleted, which lets the test look for the deletion
    // later without a dangling pointer.
    QPointer<InteractionPanel> first = settledPanel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), &window_);
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(first->isVisible());

    connectPlain(*first);
    EXPECT_EQ(a.result(), InteractionAnswer(answer::AcceptUnencrypted{}));
    EXPECT_FALSE(first->isVisible()) << "withdrawn by the token change";
    // Pressed again before it is gone: its token is old.
    first->reject();
    InteractionPanel *second = settledPanel();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    EXPECT_EQ(requestName(center_.pending()), "b");
    EXPECT_TRUE(first.isNull()) << "the old panel is deleted once its button has returned";

    QTest::keyClick(second, Qt::Key_Escape);
    EXPECT_EQ(b.result(), InteractionAnswer(answer::Cancelled{}));
    EXPECT_EQ(settledPanel(), nullptr);
    // Each showing and each ending moves the token by one: a up 1, a answered 2, b up 3, b
    // cancelled 4. The late reject() added nothing.
    EXPECT_EQ(center_.token(), 4);
}

TEST_F(InteractionPresenterTest, QuestionGoesOnTopOfAnOpenSheetAndLeavesItOpen)
{
    auto *confirmation = new QDialog(&window_);
    confirmation->open();
    // Two levels deep, so that the uppermost sheet differs from the window's own child.
    auto *nested = new QDialog(confirmation);
    nested->open();
    QFuture<InteractionAnswer> a = ask("a");
    InteractionPanel *panel = settledPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), nested);
    EXPECT_EQ(InteractionPresenter::sheetHost(&window_), panel) << "the question is now the uppermost sheet";

    connectPlain(*panel);
    EXPECT_EQ(settledPanel(), nullptr);
    EXPECT_TRUE(confirmation->isVisible());
    EXPECT_TRUE(nested->isVisible());
}

TEST_F(InteractionPresenterTest, StoppedAskerTakesItsPanelAway)
{
    std::stop_source stop;
    QFuture<InteractionAnswer> a = ask("a", stop.get_token());
    QPointer<InteractionPanel> panel = settledPanel();
    ASSERT_NE(panel, nullptr);
    stop.request_stop();
    EXPECT_EQ(settledPanel(), nullptr);
    // Withdrawn counts either way, already deleted or only hidden.
    EXPECT_TRUE(panel.isNull() || !panel->isVisible());
    EXPECT_EQ(a.result(), InteractionAnswer(answer::Cancelled{}));
}

TEST_F(InteractionPresenterTest, QuestionPendingWhileTheWindowIsHiddenIsShownWithIt)
{
    window_.hide();
    QFuture<InteractionAnswer> a = ask("a");
    EXPECT_EQ(settledPanel(), nullptr) << "no panel without a window to hang it on";

    window_.show();
    InteractionPanel *panel = settledPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());

    // Hiding leaves a unanswered, so the next show has to bring a panel for the same question, and
    // the click on that one completes a.
    window_.hide();
    EXPECT_EQ(settledPanel(), nullptr) << "closing the window withdraws the panel, not the question";
    EXPECT_TRUE(center_.pending());
    window_.show();
    panel = settledPanel();
    ASSERT_NE(panel, nullptr);
    connectPlain(*panel);
    EXPECT_EQ(a.result(), InteractionAnswer(answer::AcceptUnencrypted{}));
}

} // namespace
} // namespace corvane
