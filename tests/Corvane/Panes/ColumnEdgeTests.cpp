/*
 * Drives a column edge with mouse events and accessibility actions and checks the width it writes
 * back. The edge keeps no width of its own here: it reads and sets the fixture's variable through
 * two callbacks, so a test can change that variable between steps and see the result at once. A
 * drag must begin with a press, and moves are measured from that press. Dragging and stepping stay
 * within the range, while a double click sets the standard width as it is.
 */
#include "Corvane/Panes/ColumnEdge.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QMouseEvent>

namespace corvane {
namespace {

// The size column's edge of the listing header: standard 76, range 36 to 400.
class ColumnEdgeTest : public ::testing::Test {
protected:
    // Sends a mouse event at `x` points right of the edge's centre, as the window system would: moves carry
    // the held button.
    void mouse(QEvent::Type type, double x, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF local(edge.rect().center().x() + x, edge.rect().center().y());
        // Every event but a release reports the left button as held, even a press of the right
        // one. A move after a right press therefore looks like a left drag, and only the missing
        // left press keeps it from being one.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, edge.mapToGlobal(local),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        // Delivered directly and not queued, so the width can be checked on the next line.
        QApplication::sendEvent(&edge, &event);
    }

    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // members declared before it. The width likewise precedes the edge whose callbacks use it.
    int argc = 1;
    char name[16] = "ColumnEdgeTests";
    char *argv[2] = {name, nullptr};
    QApplication application{argc, argv};
    double width = 76;
    ColumnEdge edge{[this] { return width; }, [this](double w) { width = w; }, ColumnEdge::standardSizeWidth,
                    ColumnEdge::listingRange};
};

// The width follows the pointer's distance from where the drag began, not the clamped value.
TEST_F(ColumnEdgeTest, DragSetsTheWidthFromItsStartMinusTheMovement)
{
    edge.show();
    // The drag starts at 76. Moving to -30 gives 76 + 30 = 106; 60 gives 16, raised to 36; back at
    // 10 gives 76 - 10 = 66. Counting from the clamped 36 would have given 86.
    mouse(QEvent::MouseButtonPress, 0);
    mouse(QEvent::MouseMove, -30);
    EXPECT_EQ(width, 106);
    mouse(QEvent::MouseMove, 60);
    EXPECT_EQ(width, 36);
    mouse(QEvent::MouseMove, 10);
    EXPECT_EQ(width, 66);
    mouse(QEvent::MouseButtonRelease, 10);

    // The next drag starts from the width the last one left.
    mouse(QEvent::MouseButtonPress, 0);
    // From 66 this asks for 1066, which the range cuts to 400.
    mouse(QEvent::MouseMove, -1000);
    EXPECT_EQ(width, 400);
    mouse(QEvent::MouseButtonRelease, -1000);
}

TEST_F(ColumnEdgeTest, APressWithoutMovementOrAnotherButtonChangesNothing)
{
    edge.show();
    width = 120;
    mouse(QEvent::MouseButtonPress, 0);
    mouse(QEvent::MouseButtonRelease, 0);
    mouse(QEvent::MouseButtonPress, 0, Qt::RightButton);
    mouse(QEvent::MouseMove, -50);
    EXPECT_EQ(width, 120);
}

TEST_F(ColumnEdgeTest, DoubleClickRestoresTheStandardWidthUnclamped)
{
    edge.show();
    width = 300;
    // Qt sends a full press and release before the double click, and another release after it;
    // none of them may disturb the restored width.
    mouse(QEvent::MouseButtonPress, 0);
    mouse(QEvent::MouseButtonRelease, 0);
    mouse(QEvent::MouseButtonDblClick, 0);
    mouse(QEvent::MouseButtonRelease, 0);
    EXPECT_EQ(width, 76);

    double wide = 100;
    // The standard width of 500 lies outside the range on purpose, as a clamped reset would end at
    // 400.
    ColumnEdge outside([&] { return wide; }, [&](double w) { wide = w; }, 500, {36, 400});
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), outside.mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&outside, &click);
    EXPECT_EQ(wide, 500);
}

TEST_F(ColumnEdgeTest, IsOneAdjustableElementThatStepsByTenWithinTheRange)
{
    edge.show();
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&edge);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Column edge"));
    EXPECT_EQ(element->text(QAccessible::Description),
              QStringLiteral("Drag to change the width of the column. Double click to reset it."));
    EXPECT_EQ(element->childCount(), 0);
    QAccessibleActionInterface *actions = element->actionInterface();
    ASSERT_NE(actions, nullptr);
    QAccessibleValueInterface *value = element->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toDouble(), 36);
    EXPECT_EQ(value->maximumValue().toDouble(), 400);

    // Steps of ten stop at the ends: 395 + 10 gives 400 and 40 - 10 gives 36, while 100 becomes
    // 110 in full.
    width = 395;
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(width, 400);
    width = 100;
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(width, 110);
    width = 40;
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(width, 36);
    // The accessible value follows the same variable, so it must report the clamped width.
    EXPECT_EQ(value->currentValue().toDouble(), 36);
}

TEST_F(ColumnEdgeTest, ShowsTheResizeCursorOverAGrownHitArea)
{
    EXPECT_EQ(edge.cursor().shape(), Qt::SplitHCursor);
    // The 7 by 14 box of the line and its space, grown by 4 on every side.
    EXPECT_EQ(edge.sizeHint(), QSize(15, 22));
}

} // namespace
} // namespace corvane
