// Reading the text in a 2-megapixel screenshot-like picture (the two-line fixture tiled 3 by 5, 1920x1000)
// with the reader, beside the engine's start-up alone and the tesseract command with the same languages.
#include "OnDeviceAssistant/TesseractTextReader.h"
#include "tests/support/TiledPicture.h"

#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path picturePath =
    std::filesystem::temp_directory_path() / "corvane-text-reader-bench.png";

std::vector<std::uint8_t> screenshot()
{
    static const std::vector<std::uint8_t> bytes = [] {
        auto png = corvane::test::tiledPicture(CORVANE_TEST_FIXTURES_DIR "/ocr/two-lines.png", 3, 5);
        std::ofstream(picturePath, std::ios::binary)
            .write(reinterpret_cast<const char *>(png.data()), static_cast<std::streamsize>(png.size()));
        return png;
    }();
    return bytes;
}

void ReaderWithStartUp(benchmark::State &state)
{
    const auto bytes = screenshot();
    const corvane::TesseractTextReader reader;
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.recognizeText(bytes, {}));
}
BENCHMARK(ReaderWithStartUp)->Unit(benchmark::kMillisecond)->UseRealTime();

// What every call spends before it reads: loading the language models. The reader's time less this is its
// time without the start-up.
void EngineStartUp(benchmark::State &state)
{
    for (auto _ : state) {
        tesseract::TessBaseAPI engine;
        benchmark::DoNotOptimize(engine.Init(nullptr, "pol+eng", tesseract::OEM_LSTM_ONLY));
        engine.End();
    }
}
BENCHMARK(EngineStartUp)->Unit(benchmark::kMillisecond)->UseRealTime();

void TesseractCommand(benchmark::State &state)
{
    screenshot();
    const std::string command = "tesseract '" + picturePath.string() + "' - -l pol+eng 2>/dev/null";
    for (auto _ : state) {
        FILE *output = popen(command.c_str(), "r");
        char buffer[4096];
        while (fread(buffer, 1, sizeof buffer, output) > 0) {
        }
        if (pclose(output) != 0)
            state.SkipWithError("the tesseract command failed");
    }
}
BENCHMARK(TesseractCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
