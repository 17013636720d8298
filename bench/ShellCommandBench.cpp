#include "LocalFS/ShellCommand.h"
#include "TransferCore/CommandLine/ShellQuoting.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

// 100 MB of output (`cat` of a file) streamed through the shell command runner and read to the end, as the
// command line's model reads it. bench/shell-command-compare.sh sets it beside `zsh -c 'cat f' > /dev/null`.
//   CORVANE_BENCH_FILE  the file to cat (else a temporary one of 100 MB)

namespace {

namespace fs = std::filesystem;

const fs::path &sourceFile()
{
    static const struct Source {
        Source()
        {
            if (const char *given = std::getenv("CORVANE_BENCH_FILE"); given != nullptr && *given != '\0') {
                path = given;
                return;
            }
            std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr)
                return;
            folder = pattern;
            path = folder / "output.txt";
            std::ofstream out(path, std::ios::binary);
            const std::string line = "a line of output as a command prints it, 64 bytes long ......\n";
            for (int i = 0; i < 100'000'000 / 64; ++i)
                out << line;
        }
        ~Source()
        {
            std::error_code ignored;
            if (!folder.empty())
                fs::remove_all(folder, ignored);
        }
        fs::path folder;
        fs::path path;
    } source;
    return source.path;
}

void BM_ShellCommandCat(benchmark::State &state)
{
    const fs::path &file = sourceFile();
    if (file.empty() || !fs::exists(file)) {
        state.SkipWithError("no file to cat");
        return;
    }
    std::int64_t bytes = 0;
    for (auto _ : state) {
        corvane::ShellCommand command("cat " + corvane::ShellQuoting::quote(file.string()),
                                      file.parent_path().string());
        command.start();
        while (auto event = command.next()) {
            if (const auto *output = std::get_if<corvane::shellcommand::Output>(&*event))
                bytes += static_cast<std::int64_t>(output->bytes.size());
            else if (!std::holds_alternative<corvane::shellcommand::Finished>(*event))
                state.SkipWithError("the shell did not start");
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ShellCommandCat)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
