/*
 * Opens the main window directly over an application model and checks its plain title and its
 * default and minimum sizes.
 */
#include "Corvane/AppModel.h"
#include "Corvane/MainWindow.h"
#include "QtTestApplication.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(MainWindowTest, OpensWithTitleAndSizes)
{
    test::TempFolder folder;
    // The variables are overridden before the model is built, so that folders it looks up through
    // them lie in the temporary folder.
    test::EnvironmentOverride home("HOME", folder.path().string());
    test::EnvironmentOverride data("XDG_DATA_HOME", (folder / "data").string());
    test::EnvironmentOverride config("XDG_CONFIG_HOME", (folder / "config").string());
    test::EnvironmentOverride temporary("TMPDIR", folder.path().string());
    test::TestApplication application;
    AppModel model;
    MainWindow window(model);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Corvane"));
    EXPECT_EQ(window.size(), MainWindow::defaultSize);
    EXPECT_EQ(window.minimumSize(), MainWindow::minimumWindowSize);
}

} // namespace
} // namespace corvane
