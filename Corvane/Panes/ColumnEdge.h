#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace corvane {

// The small divider in a listing's column header with which the user changes a column's width. The width
// belongs to the owner (a setting, usually), which hands the edge a reader and a writer. Dragging sets the
// width from the width at the start of the drag minus the pointer's horizontal movement, kept in `range`:
// the column grows as the pointer moves left. A double click restores the standard width, unclamped. For
// assistive technology the edge is one adjustable element ("Column edge") that steps by 10 within the
// range. Sizes are Qt's logical pixels. GUI thread only.
class ColumnEdge : public QWidget {
    Q_OBJECT
public:
    struct Range {
        double lower;
        double upper;
        double clamped(double width) const;
    };

    // The listing header's edges, on the extension, size and date columns (Preferences'
    // extensionColumnWidth, sizeColumnWidth and dateColumnWidth): their standard widths and their one range.
    static constexpr double standardExtensionWidth = 54;
    static constexpr double standardSizeWidth = 76;
    static constexpr double standardDateWidth = 150;
    static constexpr Range listingRange{36, 400};

    // The line, the space on either side of it, and how far the area that reacts to the pointer reaches
    // beyond them.
    static constexpr int lineWidth = 1;
    static constexpr int lineHeight = 14;
    static constexpr int sideSpace = 3;
    static constexpr int hitMargin = 4;
    static constexpr double accessibilityStep = 10;

    ColumnEdge(std::function<double()> readWidth, std::function<void(double)> writeWidth, double standard,
               Range range, QWidget *parent = nullptr);

    double width() const { return readWidth_(); }
    double standard() const { return standard_; }
    Range range() const { return range_; }

    // The width stepped by `steps` accessibility steps and kept in the range.
    void adjust(int steps);
    void setWidth(double width) { writeWidth_(width); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    std::function<double()> readWidth_;
    std::function<void(double)> writeWidth_;
    double standard_;
    Range range_;
    std::optional<double> pressX_; // where the button went down, in global coordinates
    std::optional<double> pressY_;
    std::optional<double> widthAtStart_; // the width when the current drag began; absent between drags
};

} // namespace corvane
