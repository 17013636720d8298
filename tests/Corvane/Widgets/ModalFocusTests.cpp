#include "Corvane/Widgets/ModalFocus.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace corvane {
namespace {

class ModalFocusTest : public ::testing::Test {
protected:
    test::TestApplication application;

    // Activates the widget's window as a window manager does after a click on it, whatever blocks it, and
    // returns once the application has seen it active and dealt with that.
    static void activate(QWidget &widget)
    {
        QSignalSpy changes(qApp, &QGuiApplication::focusWindowChanged);
        widget.windowHandle()->requestActivate();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::any_of(changes.cbegin(), changes.cend(), [&](const QList<QVariant> &change) {
                    return change.at(0).value<QWindow *>() == widget.windowHandle();
                });
            },
            2000));
        ASSERT_TRUE(test::postedWorkDelivered());
    }
};

TEST_F(ModalFocusTest, AWindowBlockedByItsDialogHandsTheKeyboardOnToIt)
{
    ModalFocus::install();
    QWidget window;
    window.show();
    QDialog dialog(&window);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.show();
    activate(dialog);

    activate(window);
    EXPECT_EQ(QGuiApplication::focusWindow(), dialog.windowHandle());

    QWidget unblocked;
    unblocked.show();
    activate(unblocked);
    EXPECT_EQ(QGuiApplication::focusWindow(), unblocked.windowHandle());

    dialog.close();
    activate(window);
    EXPECT_EQ(QGuiApplication::focusWindow(), window.windowHandle());
}

} // namespace
} // namespace corvane
