#include "Corvane/Shared/DiagnosticsModel.h"

#include "TransferCore/Diagnostics/StallLog.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace corvane {
namespace {

const std::string R(redactedMarker);

TEST(DiagnosticsModelTest, MasksSavedServersOnlyOnceTheProfilesAreKnown)
{
    DiagnosticsModel model;
    QSignalSpy changed(&model, &DiagnosticsModel::entriesChanged);
    model.record("session", "connected to files.example as deploy");
    model.setRedactor(Redactor({"files.example"}, {"deploy"}));
    model.record("session", "connected to Files.Example as deploy");
    ASSERT_EQ(model.entries().size(), 2u);
    EXPECT_EQ(model.entries()[0].message, "connected to files.example as deploy");
    EXPECT_EQ(model.entries()[1].message, "connected to " + R + " as " + R);
    EXPECT_EQ(model.entries()[1].category, "session");
    EXPECT_EQ(changed.count(), 2);
}

TEST(DiagnosticsModelTest, ReportTextAndClear)
{
    test::TestApplication application;
    DiagnosticsModel model;
    model.record("power", "sleep");
    model.record("network", "back");
    const std::string report = model.reportText();
    const auto feed = report.find('\n');
    ASSERT_NE(feed, std::string::npos);
    EXPECT_EQ(report.find('\n', feed + 1), std::string::npos);
    EXPECT_TRUE(report.substr(0, feed).ends_with("Z [power] sleep")) << report;
    EXPECT_TRUE(report.ends_with("Z [network] back")) << report;
    EXPECT_EQ(report.substr(feed + 1).size(), std::string("2025-03-04T05:06:07Z [network] back").size());

    // The log is emptied off the GUI thread; the shown list follows once that is done.
    model.clear();
    EXPECT_EQ(model.entries().size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.entries().empty(); }));
    EXPECT_EQ(model.reportText(), "");
    model.record("queue", "queued 2 items");
    ASSERT_EQ(model.entries().size(), 1u);
    EXPECT_EQ(model.entries()[0].message, "queued 2 items");
}

TEST(DiagnosticsModelTest, KeepsTheLast5000Entries)
{
    DiagnosticsModel model;
    for (int i = 0; i <= 5000; ++i)
        model.record("queue", "item " + std::to_string(i));
    ASSERT_EQ(model.entries().size(), 5000u);
    EXPECT_EQ(model.entries().front().message, "item 1");
    EXPECT_EQ(model.entries().back().message, "item 5000");
}

// The application's watchdog against a real GUI thread that a test hook blocks for 1.5 seconds: one stall
// line of about that length. Runs under any platform plugin (offscreen here, xcb under xvfb-run).
TEST(ApplicationWatchdogTest, ABlockedGuiThreadAppendsOneStallLine)
{
    int argc = 1;
    char name[] = "DiagnosticsModelTests";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    test::TempFolder folder;
    const std::string path = (folder.path() / "stalls.log").string();
    auto watchdog = makeApplicationWatchdog(path);
    watchdog->start();
    // A stall is a length of time: the GUI thread is held for a second and a half.
    QTimer::singleShot(400, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); });
    QTimer::singleShot(2600, &application, &QCoreApplication::quit);
    application.exec();
    watchdog.reset();

    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u) << text.str();
    long milliseconds = 0;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "stall %ld ms at ", &milliseconds), 1) << lines[0];
    EXPECT_GE(milliseconds, 1350) << lines[0];
    EXPECT_LE(milliseconds, 1800) << lines[0];
}

} // namespace
} // namespace corvane
