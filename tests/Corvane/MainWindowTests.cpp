#include "Corvane/MainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace corvane {
namespace {

TEST(MainWindowTest, OpensWithTitleAndSizes)
{
    int argc = 1;
    char name[] = "MainWindowTests";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    MainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Corvane"));
    EXPECT_EQ(window.size(), MainWindow::defaultSize);
    EXPECT_EQ(window.minimumSize(), MainWindow::minimumWindowSize);
}

} // namespace
} // namespace corvane
