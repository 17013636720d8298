#include "Corvane/Panes/ColumnEdge.h"

#include "tests/support/ScreenDrawn.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

namespace corvane {
namespace {

// A listing header with the edges of the extension, size and date columns, the pointer resting on the size
// column's edge: the edge under the pointer is the one the window system asks for its cursor, the
// left-right resize cursor. (An X screen grab leaves the pointer out, so the picture shows the header.)
TEST(ColumnEdgeScreenshot, HeaderWithThePointerOnAnEdge)
{
    int argc = 1;
    char name[] = "ColumnEdgeScreenshots";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);

    double widths[] = {54, 76, 150};
    QWidget header;
    auto *row = new QHBoxLayout(&header);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(0);
    auto *nameLabel = new QLabel(QStringLiteral("Name"));
    row->addWidget(nameLabel, 1);
    const char *titles[] = {"Ext", "Size", "Date Modified"};
    QList<ColumnEdge *> edges;
    QList<QLabel *> columns;
    for (int i = 0; i < 3; ++i) {
        auto *edge =
            new ColumnEdge([&widths, i] { return widths[i]; }, [&widths, i](double w) { widths[i] = w; },
                           i == 0   ? 54
                           : i == 1 ? 76
                                    : 150,
                           {36, 400});
        auto *column = new QLabel(QString::fromLatin1(titles[i]));
        column->setFixedWidth(int(widths[i]));
        row->addWidget(edge);
        row->addWidget(column);
        edges.append(edge);
        columns.append(column);
    }
    header.resize(520, 30);
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));

    QCursor::setPos(edges[1]->mapToGlobal(edges[1]->rect().center()));
    ASSERT_TRUE(test::screenDrawn()); // the pointer moved, and the program was told
    QWidget *under = QApplication::widgetAt(QCursor::pos());
    ASSERT_EQ(under, edges[1]);
    EXPECT_EQ(under->cursor().shape(), Qt::SplitHCursor);
    EXPECT_FALSE(test::saveScreenshot(header, QStringLiteral("column-edge-header")).isEmpty());
}

} // namespace
} // namespace corvane
