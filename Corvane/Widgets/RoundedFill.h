#pragma once

// A widget drawn as a faint rounded fill (the text colour at a low opacity, corners of 6), behind what it
// holds: the filter field's box, the diagnostic log's well. It follows the palette as it paints. GUI thread.

#include <QWidget>

namespace corvane {

class RoundedFill : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace corvane
