// The tab strip on a real X server: one tab, three tabs with a locked and a wandering tab, the drop marker
// on either side, and the rename alert.

#include "Corvane/Panes/TabbedPaneView.h"
#include "Corvane/Widgets/IconTheme.h"

#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDialog>
#include <QLabel>
#include <QTest>

#include <filesystem>

namespace corvane {
namespace {

TEST(TabbedPaneViewScreenshot, StripStates)
{
    test::TestApplication application;
    IconTheme::install();
    test::TempFolder folder;
    // Set before UserDefaults is created, so the settings written here go to the temporary folder
    // and not to the user's own.
    test::EnvironmentOverride configHome{"XDG_CONFIG_HOME", (folder / "config").string()};
    UserDefaults defaults;

    UserDefaults::Value locations = UserDefaults::Value::array();
    for (const char *tab : {"Projects", "www", "Downloads"}) {
        std::filesystem::create_directory(folder / tab);
        locations.push_back((folder / tab).string());
    }
    // The first strip gets just one of the three folders, under its own key, so the two models
    // share the settings without sharing tabs.
    defaults.set("pane.left.tabs", UserDefaults::Value::array({locations[0]}));
    PaneTabsModel single("Local", std::make_shared<LocalFileService>(), folder.path().string(),
                         "pane.left.tabs", defaults);
    defaults.set("pane.right.tabs", locations);
    // Locks pair with locations by position: Projects is unlocked, www locked, and Downloads
    // locked but allowing changes. They are stored before the model for this key is made.
    defaults.set("pane.right.tabs.locks",
                 UserDefaults::Value::array({"unlocked", "locked", "lockedAllowingChanges"}));
    PaneTabsModel three("Local", std::make_shared<LocalFileService>(), folder.path().string(),
                        "pane.right.tabs", defaults);
    three.setCurrentIndex(1);

    // A label with the location takes the place of a real pane, which keeps the pictures to the
    // strip itself.
    const auto paneView = [](PaneModel &pane, bool) {
        auto *label = new QLabel(QString::fromStdString(pane.location()));
        label->setMinimumHeight(60);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    TabbedPaneView oneTab(single, paneView);
    oneTab.resize(520, 110);
    oneTab.show();
    TabbedPaneView threeTabs(three, paneView);
    threeTabs.resize(520, 110);
    threeTabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&threeTabs));
    // Gives the windows time to finish drawing; each change below is followed by the same call
    // before its picture is taken.
    test::settleForPicture();
    EXPECT_FALSE(test::saveScreenshot(oneTab, "tab-strip-one-tab").isEmpty());
    EXPECT_FALSE(test::saveScreenshot(threeTabs, "tab-strip-three-tabs-locked-and-wandering").isEmpty());

    // Dragging the first tab over the last: the marker after it; the last over the first: before it.
    three.setDraggedTab(three.tab(0).id());
    // Setting the drag and target on the model is enough to bring up the marker, so no real drag
    // is needed. Tab 0 over index 2 moves right, hence the trailing side.
    three.setDropTargetIndex(2);
    test::settleForPicture();
    EXPECT_FALSE(test::saveScreenshot(threeTabs, "tab-strip-drop-marker-trailing").isEmpty());
    three.setDraggedTab(three.tab(2).id());
    three.setDropTargetIndex(0);
    test::settleForPicture();
    EXPECT_FALSE(test::saveScreenshot(threeTabs, "tab-strip-drop-marker-leading").isEmpty());
    // Ends the pretended drag, so that no marker is left in the strip when the alert opens.
    three.setDraggedTab(std::nullopt);
    three.setDropTargetIndex(std::nullopt);

    // rename hands back the dialog without waiting for an answer, which is what lets the test
    // photograph it. Rejecting it at the end leaves the title of www alone.
    QDialog *dialog = threeTabs.rename(1);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    test::settleForPicture();
    EXPECT_FALSE(test::saveScreenshot(*dialog, "tab-strip-rename-alert").isEmpty());
    dialog->reject();
}

} // namespace
} // namespace corvane
