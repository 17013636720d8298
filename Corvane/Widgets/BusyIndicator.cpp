/*
 * Draws a ring of fading spokes and turns it with a timer that runs from the show event to the
 * hide event. Each tick advances step_ and requests a repaint, and paintEvent() passes that step
 * to paintSpokes(), which keeps no state of its own.
 */
#include "Corvane/Widgets/BusyIndicator.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

namespace corvane {

BusyIndicator::BusyIndicator(QWidget *parent) : QWidget(parent)
{
    setFixedSize(side, side);
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSpokes(painter, rect(), palette().color(QPalette::WindowText), step_);
}

void BusyIndicator::paintSpokes(QPainter &painter, const QRectF &area, QColor colour, int step)
{
    const qreal size = std::min(area.width(), area.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(area.center());
    // The inset of size/14 exceeds half the pen width, size/24, so the round caps stay inside the
    // area.
    const qreal outer = size / 2.0 - size / 14.0;
    QPen pen;
    pen.setWidthF(size / 12.0);
    pen.setCapStyle(Qt::RoundCap);
    for (int spoke = 0; spoke < spokes; ++spoke) {
        // The spoke `step` is the head; those behind it fade out.
        const int behind = (step - spoke + spokes) % spokes;
        // With step 0, spoke 0 is opaque, spoke 11 is one behind at about 0.93, and spoke 1 is
        // eleven behind at 0.25.
        colour.setAlphaF(1.0 - 0.75 * behind / (spokes - 1));
        pen.setColor(colour);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * spoke / spokes);
        painter.drawLine(QPointF(0, -outer * 0.5), QPointF(0, -outer));
        painter.restore();
    }
    painter.restore();
}

void BusyIndicator::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timer_.timerId())
        return QWidget::timerEvent(event);
    step_ = (step_ + 1) % spokes;
    update();
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    timer_.start(stepMilliseconds, this);
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    timer_.stop();
}

} // namespace corvane
