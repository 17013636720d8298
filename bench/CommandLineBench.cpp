// Output of a command through the command line as the application shows it: the model (the shell's events
// applied on the GUI thread, the last 256 KB decoded once per turn) and its view (offscreen unless a display
// is given), until the run has ended and its last output is on screen.
//
//   BM_CommandLineCat       `cat` of 100 MB of 64-byte lines (CORVANE_BENCH_FILE, else a temporary file)
//   BM_CommandLineLongLine  `cat` of 300,000 bytes without a line break: more than the model keeps, so each
//                           turn trims the front of what the view shows
// Counter: worst_stall_ms, the longest single event the GUI thread handled. bench/shell-command-compare.sh
// sets the first beside the shell runner alone and `zsh -c 'cat f' > /dev/null`.

#include "BenchSupport.h"
#include "GuiBenchSupport.h"

#include "Corvane/CommandLine/CommandLineModel.h"
#include "Corvane/CommandLine/CommandLineView.h"
#include "Platform/UserDefaults.h"
#include "TransferCore/CommandLine/ShellQuoting.h"

#include <QPlainTextEdit>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Writes `count` times `piece` into `path`.
void writeRepeated(const fs::path &path, const std::string &piece, std::int64_t count)
{
    std::ofstream out(path, std::ios::binary);
    for (std::int64_t index = 0; index < count; ++index)
        out << piece;
}

// Runs `cat file` in the command line with its view shown and waits for its end; the shown output's size.
void measureCat(benchmark::State &state, const fs::path &file)
{
    bench::TimedApplication &app = bench::timedApplication();
    bench::ScratchFolder home;
    UserDefaults::Options options;
    options.path = QString::fromStdString((home.path() / "settings.json").string());
    UserDefaults settings(options);
    CommandLineModel model(settings);
    CommandLineView view(model, {});
    view.resize(900, 260);
    view.show();
    const QString line = QString::fromStdString("cat " + ShellQuoting::quote(file.string()));
    const QString folder = QString::fromStdString(file.parent_path().string());

    app.takeWorstMs();
    for (auto _ : state) {
        model.run(line, folder);
        bench::runEventsUntil([&] { return !model.isRunning(); });
        QCoreApplication::processEvents(); // the last output drawn
        if (model.lastStatus() != 0 || view.outputText()->document()->isEmpty()) {
            state.SkipWithError("the command did not run to its end");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(file)));
    state.counters["worst_stall_ms"] = app.takeWorstMs();
    state.counters["shown_characters"] = static_cast<double>(model.output().size());
}

void BM_CommandLineCat(benchmark::State &state)
{
    bench::ScratchFolder scratch;
    fs::path file = scratch.path() / "output.txt";
    if (const char *given = bench::environmentValue("CORVANE_BENCH_FILE"))
        file = given;
    else
        writeRepeated(file, "a line of output as a command prints it, 64 bytes long ......\n",
                      100'000'000 / 64);
    measureCat(state, file);
}
BENCHMARK(BM_CommandLineCat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CommandLineLongLine(benchmark::State &state)
{
    bench::ScratchFolder scratch;
    const fs::path file = scratch.path() / "line.txt";
    writeRepeated(file, "x", 300'000);
    measureCat(state, file);
}
BENCHMARK(BM_CommandLineLongLine)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace corvane
