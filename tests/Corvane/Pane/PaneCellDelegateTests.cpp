// The name under a picture in the thumbnail layout, painted by the real delegate into an image: every stroke
// of it is drawn, down to the underscores and descenders that reach below the font's descent.

#include "Corvane/Pane/PaneCellDelegate.h"

#include "tests/Corvane/QtTestApplication.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct CaptionCase {
    const char *label;
    const char *name;
};

class ThumbnailCaptionTest : public testing::TestWithParam<CaptionCase> {
protected:
    test::TestApplication application;
};

// The rows of `image` from `top` down that hold any ink (a pixel that is not white), as first and last.
std::pair<int, int> inkRows(const QImage &image, int top)
{
    int first = -1;
    int last = -1;
    for (int y = top; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
    return {first, last};
}

TEST_P(ThumbnailCaptionTest, TheWholeNameIsDrawnUnderThePicture)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QString::fromUtf8(GetParam().name));
    const ListingHighlight highlight;
    PaneCellDelegate cells(PaneCellDelegate::Layout::thumbnails, highlight);
    const QSize cell = cells.cellSize();

    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), cell);
    option.font = QFont();
    option.palette.setColor(QPalette::Text, Qt::black);
    QImage image(cell, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        cells.paint(&painter, option, model.index(0, 0));
    }

    // No picture and no icon: the only ink under the picture's square is the name, on one line.
    QFont caption = option.font;
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    const QRect ink = QFontMetrics(caption).tightBoundingRect(QString::fromUtf8(GetParam().name));
    const auto [first, last] = inkRows(image, cells.thumbnailSize());
    ASSERT_GE(first, 0) << "no name drawn";
    EXPECT_EQ(last - first + 1, ink.height()) << "the name's strokes span rows " << first << " to " << last;
    EXPECT_LT(last, cell.height() - 1) << "inside the cell";
}

INSTANTIATE_TEST_SUITE_P(PaneCellDelegate, ThumbnailCaptionTest,
                         testing::Values(CaptionCase{"underscores", "link_to_readme"},
                                         CaptionCase{"oneUnderscore", "mm_new"},
                                         CaptionCase{"descenders", "jpg quay"},
                                         CaptionCase{"plain", "README"}),
                         [](const testing::TestParamInfo<CaptionCase> &info) { return info.param.label; });

} // namespace
} // namespace corvane
