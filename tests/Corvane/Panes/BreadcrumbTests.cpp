// The path bar: its segments, what a click on each does, what each says to assistive technology; and the
// environment badge's texts.

#include "Corvane/Panes/Breadcrumb.h"
#include "Corvane/Widgets/EnvironmentBadge.h"
#include "Corvane/Widgets/PromptParts.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"

#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// A location with the segments it must split into, each a title and the full path that the segment
// stands for.
struct SegmentsRow {
    const char *name;
    const char *location;
    std::vector<Breadcrumb::Segment> segments;
};

class BreadcrumbSegmentsTest : public testing::TestWithParam<SegmentsRow> {};

TEST_P(BreadcrumbSegmentsTest, SplitsThePathIntoFoldersFromTheRoot)
{
    // The rows hold UTF-8 text, so it is decoded explicitly; the accented row would otherwise
    // depend on how plain char text is converted.
    EXPECT_EQ(Breadcrumb::segments(QString::fromUtf8(GetParam().location)), GetParam().segments);
}

// Empty pieces between slashes are dropped and paths are rebuilt from the kept ones: "/a//b/"
// gives "/", "/a" and "/a/b". A location without a leading slash gets the root segment as well.
INSTANTIATE_TEST_SUITE_P(
    Paths, BreadcrumbSegmentsTest,
    testing::Values(
        SegmentsRow{"root", "/", {{"/", "/"}}},
        SegmentsRow{
            "three",
            "/Users/ana/Documents",
            {{"/", "/"}, {"Users", "/Users"}, {"ana", "/Users/ana"}, {"Documents", "/Users/ana/Documents"}}},
        SegmentsRow{"doubledAndTrailingSlashes", "/a//b/", {{"/", "/"}, {"a", "/a"}, {"b", "/a/b"}}},
        SegmentsRow{"noLeadingSlash", "a/b", {{"/", "/"}, {"a", "/a"}, {"b", "/a/b"}}},
        SegmentsRow{"spacesAndUnicode",
                    "/Été 2024/x y",
                    {{"/", "/"}, {"Été 2024", "/Été 2024"}, {"x y", "/Été 2024/x y"}}}),
    [](const testing::TestParamInfo<SegmentsRow> &info) { return info.param.name; });

class BreadcrumbTest : public testing::Test {
protected:
    // Only the width is forced; the bar keeps the height it has chosen for itself. The location is
    // set before showing, so the first layout already has the segments.
    void show(const QString &location, int width = 600)
    {
        bar.setLocation(location);
        bar.resize(width, bar.height());
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }

    // Has to come before the bar, since a widget cannot be created without an application. The
    // list of visited paths also precedes the bar, whose callback writes to it.
    test::TestApplication application;
    std::vector<QString> navigated;
    Breadcrumb bar{[this](const QString &path) { navigated.push_back(path); }};
};

// A click on one segment of a location; segment counts from the root, which is 0.
struct ClickRow {
    const char *name;
    const char *location;
    int segment;
    const char *navigatesTo; // empty: nothing
    const char *spoken;
};

class BreadcrumbClickTest : public BreadcrumbTest, public testing::WithParamInterface<ClickRow> {};

TEST_P(BreadcrumbClickTest, EnclosingFoldersNavigateAndTheLastDoesNothing)
{
    show(QString::fromUtf8(GetParam().location));
    const auto buttons = bar.segmentButtons();
    // Stops the test before the index is used if the bar has fewer segments than the row expects.
    ASSERT_LT(GetParam().segment, static_cast<int>(buttons.size()));
    QToolButton *button = buttons[static_cast<std::size_t>(GetParam().segment)];
    EXPECT_EQ(button->accessibleName(), QString::fromUtf8(GetParam().spoken));
    EXPECT_EQ(button->toolTip(), button->objectName()) << "the tooltip is the segment's path";
    QTest::mouseClick(button, Qt::LeftButton);
    // Tests the first character, so a row with an empty target expects that the callback was never
    // called; otherwise it must have been called exactly once, with that path.
    if (*GetParam().navigatesTo)
        EXPECT_EQ(navigated, std::vector<QString>{QString::fromUtf8(GetParam().navigatesTo)});
    else
        EXPECT_TRUE(navigated.empty());
}

// The root is treated like any other segment: inside /Users/ana a click on it navigates to "/",
// but when it is the whole location it is the current folder and does nothing.
INSTANTIATE_TEST_SUITE_P(Clicks, BreadcrumbClickTest,
                         testing::Values(ClickRow{"rootAlone", "/", 0, "", "/, current folder"},
                                         ClickRow{"enclosing", "/Users/ana", 1, "/Users", "Go to /Users"},
                                         ClickRow{"root", "/Users/ana", 0, "/", "Go to /"},
                                         ClickRow{"current", "/Users/ana", 2, "", "ana, current folder"}),
                         [](const testing::TestParamInfo<ClickRow> &info) { return info.param.name; });

// For /Users/ana the three buttons are the root, Users and ana, so index 2 is the current folder
// and 1 an enclosing one.
TEST_F(BreadcrumbTest, TheCurrentFolderIsSemiboldAndTheOthersSecondary)
{
    show(QStringLiteral("/Users/ana"));
    const auto buttons = bar.segmentButtons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[2]->font().weight(), QFont::DemiBold);
    EXPECT_EQ(buttons[1]->font().weight(), QFont::Normal);
    EXPECT_EQ(buttons[1]->palette().color(QPalette::ButtonText), PromptParts::secondaryColor(bar.palette()));
}

TEST_F(BreadcrumbTest, ALongPathScrollsItsLastFolderIntoViewOnEveryMove)
{
    // Whether the last segment lies wholly inside the bar, at its trailing edge.
    const auto lastAtTrailingEdge = [&] {
        // The buttons are fetched on each call, as a change of location may replace them, and the
        // position is taken relative to the viewport, so it includes the scroll offset.
        QToolButton *last = bar.segmentButtons().back();
        const QRect shown(last->mapTo(bar.viewport(), QPoint(0, 0)), last->size());
        // QRect::right() is the last pixel inside the rectangle, hence the strict comparison. In a
        // viewport 200 wide the segment must end at pixel 198 or 199, leaving a slack of one
        // pixel.
        return shown.left() >= 0 && shown.right() < bar.viewport()->width() &&
               shown.right() >= bar.viewport()->width() - 2;
    };
    const QString deep =
        QStringLiteral("/home/ana/projects/corvane/source/widgets/breadcrumb/tests/fixtures");
    // The path needs far more than 200 pixels, so its last folder can be seen only after
    // scrolling.
    show(deep, 200);
    QScrollBar *scroll = bar.horizontalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor(lastAtTrailingEdge));
    EXPECT_GT(scroll->value(), 0);

    // Only the last folder differs, so the check covers a move on a bar that is already scrolled.
    bar.setLocation(QStringLiteral("/home/ana/projects/corvane/source/widgets/breadcrumb/tests/other"));
    ASSERT_TRUE(QTest::qWaitFor(lastAtTrailingEdge));

    // With a trailing slash no segment is the location, so the bar stays where it is.
    scroll->setValue(0);
    bar.setLocation(deep + QStringLiteral("/"));
    ASSERT_TRUE(test::postedWorkDelivered()); // the scroll to the location is a queued call
    // Zero is the leading end. Had the bar scrolled to its last folder, the value would be above
    // 0, as it was after the first move.
    EXPECT_EQ(scroll->value(), 0);
}

TEST_F(BreadcrumbTest, AShownBarMovedToADeepFolderKeepsItsHeightAndShowsThatFolder)
{
    // The short path fits into 120 pixels and the next one does not, so this move is the one that
    // makes the bar start scrolling.
    show(QStringLiteral("/home"), 120);
    const int height = bar.height();
    ASSERT_GT(height, 0);
    bar.setLocation(QStringLiteral("/home/ana/projects/corvane/source/widgets/drafts"));
    EXPECT_EQ(bar.height(), height) << "a bar of height 0 shows no folder at all";
    // Asks only that the last folder is wholly visible, not that it touches the trailing edge. The
    // wait is needed because scrolling happens after setLocation() has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QToolButton *last = bar.segmentButtons().back();
        const QRect shown(last->mapTo(bar.viewport(), QPoint(0, 0)), last->size());
        return shown.left() >= 0 && shown.right() < bar.viewport()->width();
    })) << "the bar stayed at the offset of the shorter path";
}

struct BadgeRow {
    const char *name;
    ServerEnvironment environment;
    const char *text;
    const char *spoken;
};

class EnvironmentBadgeTest : public testing::TestWithParam<BadgeRow> {
protected:
    // The badge is a widget, so the application must exist before the test body creates one.
    test::TestApplication application;
};

TEST_P(EnvironmentBadgeTest, ShowsTheShortWordAndSpeaksTheWholeOne)
{
    EnvironmentBadge badge(GetParam().environment);
    EXPECT_EQ(EnvironmentBadge::text(GetParam().environment), QString::fromUtf8(GetParam().text));
    EXPECT_EQ(badge.accessibleName(), QString::fromUtf8(GetParam().spoken));
    const QColor fill = EnvironmentBadge::fill(GetParam().environment, badge.palette());
    // Production alone must have the warning colour, at a quarter opacity; the other two are
    // checked only for their fainter 15 percent. rgb() leaves the opacity out, so colour and
    // opacity are compared separately.
    if (GetParam().environment == ServerEnvironment::production) {
        EXPECT_EQ(fill.rgb(), PromptParts::warningColor.rgb());
        EXPECT_NEAR(fill.alphaF(), 0.25, 0.01);
    } else {
        EXPECT_NEAR(fill.alphaF(), 0.15, 0.01);
    }
}

// The visible word may be shortened, as in PROD, but assistive technology gets the full one.
INSTANTIATE_TEST_SUITE_P(
    Environments, EnvironmentBadgeTest,
    testing::Values(BadgeRow{"development", ServerEnvironment::development, "DEV", "development"},
                    BadgeRow{"staging", ServerEnvironment::staging, "STAGING", "staging"},
                    BadgeRow{"production", ServerEnvironment::production, "PROD", "production"}),
    [](const testing::TestParamInfo<BadgeRow> &info) { return info.param.name; });

} // namespace
} // namespace corvane
