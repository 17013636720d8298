// From making the application model to the end of its start sequence with 20 saved tabs (10 a side), each a
// folder of 200 files: the settings and the database read, every tab listed. bench/app-start-compare.sh
// times `ls -la` of the same 20 folders beside it.

#include "Corvane/App/AppModel.h"
#include "Platform/UserDefaults.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QEventLoop>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace corvane;

// A home with the 20 folders and the settings that name them; printed for the compare script.
std::filesystem::path prepareHome()
{
    char pattern[] = "/tmp/corvane-appstart-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("TMPDIR", root.c_str(), 1);
    auto left = UserDefaults::Value::array();
    auto right = UserDefaults::Value::array();
    for (int tab = 0; tab < 20; ++tab) {
        const auto folder = root / "home" / ("folder-" + std::to_string(tab));
        std::filesystem::create_directories(folder);
        for (int file = 0; file < 200; ++file)
            std::ofstream(folder / ("file-" + std::to_string(file) + ".txt")) << file;
        (tab < 10 ? left : right).push_back(folder.string());
    }
    UserDefaults settings;
    settings.set(AppModel::leftTabsKey, left);
    settings.set(AppModel::rightTabsKey, right);
    return root;
}

void BM_LaunchUntil20TabsListed(benchmark::State &state)
{
    static const auto root = prepareHome();
    static int argc = 1;
    static char name[] = "AppStartBench";
    static char *argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    for (auto _ : state) {
        AppModel model;
        QFuture<void> started = model.start();
        while (!started.isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.SetLabel(root.string());
}
BENCHMARK(BM_LaunchUntil20TabsListed)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
