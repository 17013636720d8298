#include "TransferCore/Terminal/TerminalStreamFilter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

// The terminal output filter over 100 MiB of colourful output, in the 32 KiB chunks a shell channel hands
// over. bench/terminal-compare.sh sets it beside what `ssh -tt` delivers on loopback.
//   CORVANE_BENCH_TERMINAL_CAPTURE  a file of captured terminal output to repeat (else the captured bash
//                                   session of the tests: prompts with titles, coloured `ls` and printf)

namespace {

constexpr std::size_t totalBytes = 100u << 20;
constexpr std::size_t chunkSize = 32u << 10;

std::string captured()
{
    const char *given = std::getenv("CORVANE_BENCH_TERMINAL_CAPTURE");
    const std::string path = given != nullptr && *given != '\0'
                                 ? given
                                 : std::string(CORVANE_TEST_FIXTURES_DIR) + "/terminal/bash-session.bin";
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string &output()
{
    static const std::string repeated = [] {
        const std::string piece = captured();
        std::string text;
        if (piece.empty())
            return text;
        text.reserve(totalBytes + piece.size());
        while (text.size() < totalBytes)
            text += piece;
        text.resize(totalBytes);
        return text;
    }();
    return repeated;
}

void BM_TerminalStreamFilter(benchmark::State &state)
{
    const std::string &text = output();
    if (text.empty()) {
        state.SkipWithError("no captured output to filter");
        return;
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t *>(text.data()),
                                              text.size());
    for (auto _ : state) {
        corvane::TerminalStreamFilter filter;
        for (std::size_t at = 0; at < bytes.size(); at += chunkSize)
            benchmark::DoNotOptimize(
                filter.filter(bytes.subspan(at, std::min(chunkSize, bytes.size() - at))));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_TerminalStreamFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
