// The checksum model hashing a folder's files with SHA-256, from hash() until the lines are applied on the
// GUI thread. The files are those of the folder CORVANE_BENCH_FOLDER (bench/checksum-model-compare.sh makes
// 1,000 files of 1 MiB and times `sha256sum` over them beside it), or 100 files of 1 MiB made here when it
// is unset.

#include "BenchSupport.h"

#include "Corvane/FileTools/ChecksumModel.h"
#include "Corvane/Pane/PaneModel.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace corvane;

// The generator's fixed seed gives the same bytes on every run, so runs without
// CORVANE_BENCH_FOLDER hash equal input.
std::filesystem::path madeUpFolder(const std::filesystem::path &root)
{
    std::filesystem::create_directories(root);
    std::mt19937_64 random(42);
    std::string content(1 << 20, '\0');
    for (int file = 0; file < 100; ++file) {
        // Each byte takes the low 8 bits of its own draw, and the generator runs on from file to
        // file, so contents differ though the buffer is reused.
        std::ranges::generate(content, [&] { return static_cast<char>(random()); });
        std::ofstream(root / ("file-" + std::to_string(file)), std::ios::binary) << content;
    }
    return root;
}

// The application is a static finished inside the constructor, so it outlives this object; members
// go in reverse order, the pane before the settings it was given and the scratch folder last.
struct Setting {
    Setting()
    {
        static int argc = 1;
        static char name[] = "ChecksumModelBench";
        static char *argv[] = {name, nullptr};
        static QApplication application(argc, argv);
        ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
        defaults = std::make_unique<UserDefaults>();
        const char *given = bench::environmentValue("CORVANE_BENCH_FOLDER");
        folder = given != nullptr ? std::filesystem::path(given) : madeUpFolder(scratch.path() / "files");
        for (const auto &entry : std::filesystem::directory_iterator(folder)) {
            if (entry.is_regular_file())
                targets.push_back({entry.path().filename().string(), entry.path().string()});
        }
        // Directory iteration has no specified order; sorting by name hands the model the same
        // sequence each run.
        std::ranges::sort(targets, {}, &ChecksumModel::Target::name);
        pane = std::make_unique<PaneModel>("Local", std::make_shared<LocalFileService>(), folder.string(),
                                           *defaults);
    }

    bench::ScratchFolder scratch;
    std::unique_ptr<UserDefaults> defaults;
    std::filesystem::path folder;
    std::vector<ChecksumModel::Target> targets;
    std::unique_ptr<PaneModel> pane;
};

// Built on the first call and kept, since the library may call the benchmark function several
// times while choosing an iteration count.
Setting &setting()
{
    static Setting made;
    return made;
}

void BM_ModelHashesFolder(benchmark::State &state)
{
    // Calling setting() here creates the application and the files before the timed loop starts.
    ChecksumModel model(*setting().pane, setting().targets);
    for (auto _ : state) {
        model.hash();
        // Handling events lets the model finish; WaitForMoreEvents sleeps between them instead of
        // spinning.
        while (model.isWorking())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.counters["files"] = static_cast<double>(model.lines().size());
}
// Wall time is reported because the main thread's CPU time would omit its waiting.
BENCHMARK(BM_ModelHashesFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
