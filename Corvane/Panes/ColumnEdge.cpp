/*
 * Turns drags, double clicks and accessibility actions on a thin line into column widths. The
 * width itself is not kept here: width() asks the owner's reader and setWidth() passes the result
 * to the owner's writer. A press notes where the pointer is, later moves compute the width from
 * that point and the width at the drag's start, and the release clears both. The accessible
 * interface, made by the factory that the constructor installs, goes through the same public
 * methods.
 */
#include "Corvane/Panes/ColumnEdge.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

const QString edgeLabel = QStringLiteral("Column edge");
const QString edgeHint = QStringLiteral("Drag to change the width of the column. Double click to reset it.");

// One adjustable element without children: its value is the width, its increase and decrease actions
// step it within the range.
class ColumnEdgeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ColumnEdgeAccessible(ColumnEdge *edge) : QAccessibleWidget(edge, QAccessible::Slider) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return edgeLabel;
        case QAccessible::Description:
            return edgeHint;
        case QAccessible::Value:
            return QString::number(edge()->width());
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
    }

    void doAction(const QString &action) override
    {
        if (action == QAccessibleActionInterface::increaseAction())
            edge()->adjust(+1);
        else if (action == QAccessibleActionInterface::decreaseAction())
            edge()->adjust(-1);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    QVariant currentValue() const override { return edge()->width(); }
    void setCurrentValue(const QVariant &value) override
    {
        // A value that does not convert to a number reads as 0, so in a range of 36 to 400 it ends
        // at 36.
        edge()->setWidth(edge()->range().clamped(value.toDouble()));
    }
    QVariant maximumValue() const override { return edge()->range().upper; }
    QVariant minimumValue() const override { return edge()->range().lower; }
    QVariant minimumStepSize() const override { return ColumnEdge::accessibilityStep; }

private:
    ColumnEdge *edge() const { return static_cast<ColumnEdge *>(widget()); }
};

QAccessibleInterface *columnEdgeFactory(const QString &, QObject *object)
{
    if (auto *edge = qobject_cast<ColumnEdge *>(object))
        return new ColumnEdgeAccessible(edge);
    // Null lets Qt go on to its other factories for the object.
    return nullptr;
}

} // namespace

double ColumnEdge::Range::clamped(double width) const
{
    // The lower bound is applied first, so the upper one wins should the two cross. With this
    // argument order a NaN width comes out as the lower bound.
    return std::min(upper, std::max(lower, width));
}

ColumnEdge::ColumnEdge(std::function<double()> readWidth, std::function<void(double)> writeWidth,
                       double standard, Range range, QWidget *parent)
    : QWidget(parent), readWidth_(std::move(readWidth)), writeWidth_(std::move(writeWidth)),
      standard_(standard), range_(range)
{
    // Qt drops its factories with the application object, and installs one function only once.
    QAccessible::installFactory(columnEdgeFactory);
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(edgeLabel);
    setAccessibleDescription(edgeHint);
}

void ColumnEdge::adjust(int steps)
{
    setWidth(range_.clamped(width() + steps * accessibilityStep));
}

QSize ColumnEdge::sizeHint() const
{
    // With these constants 1 + 6 + 8 = 15 wide and 14 + 8 = 22 high; the fixed size policy keeps
    // layouts to exactly that.
    return {lineWidth + 2 * sideSpace + 2 * hitMargin, lineHeight + 2 * hitMargin};
}

void ColumnEdge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor line = palette().color(QPalette::PlaceholderText);
    line.setAlphaF(0.35f);
    const QRect box(0, 0, lineWidth, lineHeight);
    // QWidget::width() is spelled out because this class's own width() hides it and returns the
    // column's width instead.
    painter.fillRect(box.translated((QWidget::width() - lineWidth) / 2, (height() - lineHeight) / 2), line);
}

void ColumnEdge::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Global coordinates keep their meaning when the edge itself shifts as the column changes
    // width.
    pressX_ = event->globalPosition().x();
    pressY_ = event->globalPosition().y();
}

void ColumnEdge::mouseMoveEvent(QMouseEvent *event)
{
    if (!pressX_ || !(event->buttons() & Qt::LeftButton))
        return;
    const double translation = event->globalPosition().x() - *pressX_;
    const double vertical = event->globalPosition().y() - *pressY_;
    // A drag begins once the pointer has moved a point away from where it went down.
    if (!widthAtStart_ && std::hypot(translation, vertical) < 1)
        return;
    const double start = widthAtStart_.value_or(width());
    widthAtStart_ = start;
    // Measuring from the drag's start lets an overshoot undo itself: from 150, a pointer 300 to
    // the right gives 36, and coming back to 20 right of the press gives 130.
    setWidth(range_.clamped(start - translation));
}

void ColumnEdge::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A leftover start width would make the next drag skip the threshold and compute from an old
    // width.
    pressX_.reset();
    pressY_.reset();
    widthAtStart_.reset();
}

void ColumnEdge::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The second press arrives as this event, not as a press, so no position is noted and moving
    // before its release does not drag.
    setWidth(standard_);
}

} // namespace corvane
