/*
 * Draws a ring of fading spokes and turns it with a timer. Showing the widget starts the timer, a
 * tick moves step_ on by one spoke and asks for a repaint, and paintEvent derives the brightness
 * from step_. Hiding stops the ticks but keeps step_, so the ring resumes where it stood.
 */
#include "Corvane/BusyIndicator.h"

#include <QPainter>
#include <QTimerEvent>

namespace corvane {

namespace {
constexpr int stepMilliseconds = 80;
}

BusyIndicator::BusyIndicator(QWidget *parent) : QWidget(parent)
{
    setFixedSize(side, side);
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal outer = side / 2.0 - 2;
    QColor colour = palette().color(QPalette::WindowText);
    QPen pen;
    pen.setWidthF(side / 12.0);
    pen.setCapStyle(Qt::RoundCap);
    for (int spoke = 0; spoke < spokes; ++spoke) {
        // The spoke `step_` is the head; those behind it fade out.
        const int behind = (step_ - spoke + spokes) % spokes;
        // Alpha runs from 1.0 at the head to 0.25 at the spoke 11 behind it. With step_ 2, spoke 5
        // is (2 - 5 + 12) % 12 = 9 behind and gets about 0.39.
        colour.setAlphaF(1.0 - 0.75 * behind / (spokes - 1));
        pen.setColor(colour);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * spoke / spokes);
        painter.drawLine(QPointF(0, -outer * 0.5), QPointF(0, -outer));
        painter.restore();
    }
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
