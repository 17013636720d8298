#pragma once

// A spinning progress indicator of indeterminate length: twelve spokes around a centre, the brightest one
// stepping round while the indicator is visible (the timer stops while it is hidden). GUI thread only.

#include <QBasicTimer>
#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace corvane {

class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {side, side}; }

    static constexpr int side = 28;
    static constexpr int spokes = 12;
    static constexpr int stepMilliseconds = 80;

    // Draws the spokes in `area` with the head at `step`: what this widget draws, for item views that draw
    // an indicator in a row without a widget of its own.
    static void paintSpokes(QPainter &painter, const QRectF &area, QColor colour, int step);
    // The head's step at the given time, so that indicators drawn apart turn together.
    static int stepAt(qint64 milliseconds)
    {
        return static_cast<int>(milliseconds / stepMilliseconds % spokes);
    }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QBasicTimer timer_;
    int step_ = 0;
};

} // namespace corvane
