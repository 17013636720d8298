#pragma once

// A spinning progress indicator of indeterminate length: twelve spokes around a centre, the brightest one
// stepping round while the indicator is visible (the timer stops while it is hidden). GUI thread only.

#include <QBasicTimer>
#include <QWidget>

namespace corvane {

class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {side, side}; }

    static constexpr int side = 28;
    static constexpr int spokes = 12;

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
