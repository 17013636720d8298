/*
 * Fills the widget's whole rectangle on each paint with the text colour at 6% opacity, so the
 * background behind shows through.
 */
#include "Corvane/Widgets/RoundedFill.h"

#include <QPainter>
#include <QPainterPath>

namespace corvane {

void RoundedFill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.06);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, fill);
}

} // namespace corvane
