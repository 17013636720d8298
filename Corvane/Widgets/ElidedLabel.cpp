/*
 * Shows as much of a text as fits, cutting it again when the text, the size or the font changes.
 * The uncut text stays in full_, so a widened label regains what it lost.
 */
#include "Corvane/Widgets/ElidedLabel.h"

#include <QEvent>

#include <algorithm>

namespace corvane {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), mode_(mode)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString &text)
{
    full_ = text;
    setToolTip(QString());
    elide();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const
{
    // Measured from the full text, since the shown one may already be cut and would keep the label
    // narrow.
    return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, 0};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLabel::elide()
{
    QLabel::setText(fontMetrics().elidedText(full_, mode_, std::max(width(), 0)));
}

} // namespace corvane
