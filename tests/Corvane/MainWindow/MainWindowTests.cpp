/*
 * Opens the real main window over an application model in a private home and checks what holds
 * once it is shown: its title, its size limits and its entry in the window requests. The home is
 * set up first, then the Qt application, the model and the window, and they are destroyed in the
 * reverse order.
 */
#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Updates/UpdaterModel.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>

namespace corvane {
namespace {

TEST(MainWindowTest, OpensWithTitleAndSizes)
{
    test::TempFolder folder;
    test::EnvironmentOverride home("HOME", folder.path().string());
    test::EnvironmentOverride data("XDG_DATA_HOME", (folder / "data").string());
    test::EnvironmentOverride config("XDG_CONFIG_HOME", (folder / "config").string());
    test::EnvironmentOverride temporary("TMPDIR", folder.path().string());
    test::TestApplication application;
    AppModel model;
    MainWindow window(mainWindowModels(model));
    window.show();
    EXPECT_EQ(window.windowTitle(), "Corvane " + QString::fromStdString(UpdaterModel::currentVersion()));
    EXPECT_EQ(window.size(), MainWindow::defaultSize);
    EXPECT_EQ(window.minimumSize(), MainWindow::minimumWindowSize);
    // Asks for less than the minimum; Qt holds the window at its minimum size instead.
    window.resize(600, 400);
    EXPECT_EQ(window.size(), MainWindow::minimumWindowSize);
}

TEST(MainWindowTest, TellsTheModelItIsTheMainWindowOnceShown)
{
    test::AppHome home;
    test::TestApplication application;
    AppModel model;
    MainWindow window(mainWindowModels(model));
    // Building the window is not enough to register it; that happens when it is first shown.
    EXPECT_EQ(model.requests().mainWindow(), nullptr);
    QSignalSpy changes(&model.requests(), &WindowRequests::changed);
    window.show();
    EXPECT_EQ(model.requests().mainWindow(), &window);
    window.hide();
    window.show();
    // Other fields may change too, so only the signals that name mainWindow are counted. Hiding
    // and showing again must not add a second one.
    EXPECT_EQ(std::count_if(changes.begin(), changes.end(),
                            [](const QList<QVariant> &arguments) {
                                return arguments.front().value<WindowRequests::Field>() ==
                                       WindowRequests::Field::mainWindow;
                            }),
              1);
}

} // namespace
} // namespace corvane
