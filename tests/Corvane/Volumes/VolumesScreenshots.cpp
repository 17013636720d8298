// The path bar, the volumes menu and the environment badges on a real X server: the menu open on an
// ejectable volume, a long path in a narrow pane, the three badges; and "Copy Path" read back from the X
// clipboard by xclip.

#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/Breadcrumb.h"
#include "Corvane/Volumes/VolumesMenu.h"
#include "Corvane/Widgets/EnvironmentBadge.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Xclip.h"
#include "tests/support/Screenshot.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Members are built in order, so the home folder is there before the application and outlasts it.
// `SetUp` runs after both, so the icon theme is installed with an application already running.
class VolumesScreenshot : public testing::Test {
protected:
    void SetUp() override { IconTheme::install(); }

    test::AppHome home;
    test::TestApplication application;
};

TEST_F(VolumesScreenshot, TheMenuOnAnEjectableVolume)
{
    AppModel model;
    // The machine's own volumes first, then the ones this picture needs.
    QSignalSpy reloaded(&model.volumes(), &VolumesModel::reloaded);
    // Without this wait the machine's own list could arrive after `setVolumes` and replace the
    // volumes made for the picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloaded.count() > 0; }, 10000));
    const VolumesModel::Volume stick{"/media/ana/HOLIDAYS",
                                     "HOLIDAYS",
                                     "/media/ana/HOLIDAYS",
                                     12'400'000'000,
                                     32'000'000'000,
                                     true,
                                     false};
    // One entry of each kind: a fixed disk with sizes, the ejectable stick, and a read-only volume
    // whose sizes are unknown.
    model.volumes().setVolumes(
        {{"/", "Debian", "/", 81'250'000'000, 250'000'000'000, false, false},
         stick,
         {"/mnt/archive", "archive", "/mnt/archive", std::nullopt, std::nullopt, false, true}});
    VolumesMenuButton button({model.volumes(), model.panePlaces(), model.queue(), model.messages()},
                             model.sides().left().currentTab());
    // Being current and ejectable is what adds the divider and the eject item to the three
    // volumes.
    button.setCurrent(stick);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    EXPECT_FALSE(test::saveScreenshot(button, QStringLiteral("volumes-menu-label")).isEmpty());
    button.fillMenu();
    // `popup` returns at once, whereas `exec` would block here until the menu closed and no
    // picture could be taken.
    button.volumesMenu()->popup(button.mapToGlobal(QPoint(0, button.height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button.volumesMenu()));
    EXPECT_EQ(button.volumesMenu()->actions().size(), 5); // three volumes, a divider, "Eject HOLIDAYS"
    EXPECT_EQ(button.volumesMenu()->actions().back()->text(), QStringLiteral("Eject HOLIDAYS"));
    EXPECT_FALSE(test::saveScreenshot(*button.volumesMenu(), QStringLiteral("volumes-menu-open")).isEmpty());
    button.volumesMenu()->hide();
}

TEST_F(VolumesScreenshot, ALongPathInANarrowPaneAndCopyPath)
{
    const QString deep =
        QStringLiteral("/home/ana/Projects/corvane/documentation/screenshots/2026/december/drafts");
    Breadcrumb bar([](const QString &) {});
    bar.setLocation(deep);
    // 260 pixels are too few for this path, so the bar has to scroll. The wait below for a scroll
    // value above 0 shows that it has moved away from the start of the path before the picture is
    // taken.
    bar.resize(260, bar.height());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.horizontalScrollBar()->value() > 0; }));
    test::settleForPicture();
    EXPECT_FALSE(test::saveScreenshot(bar, QStringLiteral("breadcrumb-narrow")).isEmpty());

    bar.copyPathAction()->trigger();
    // A separate program reads the clipboard, so the text has to pass through the X server and not
    // just through Qt's own copy in this process.
    EXPECT_EQ(QString::fromUtf8(test::xclip({QStringLiteral("-o")})), deep);
}

TEST_F(VolumesScreenshot, TheThreeBadges)
{
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    for (auto environment :
         {ServerEnvironment::development, ServerEnvironment::staging, ServerEnvironment::production})
        layout->addWidget(new EnvironmentBadge(environment));
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    EXPECT_FALSE(test::saveScreenshot(row, QStringLiteral("environment-badges")).isEmpty());
}

} // namespace
} // namespace corvane
