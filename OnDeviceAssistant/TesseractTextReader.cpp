/*
 * Turns the bytes of a picture into text: it decodes them, loads the languages, recognizes the
 * page and joins the lines that are not blank. A stop is checked once before decoding and then
 * through a callback during recognition. Calls share nothing but a flag remembering that the
 * Polish data did not load.
 */
#include "OnDeviceAssistant/TesseractTextReader.h"

#include "TransferCore/TransferError.h"

#include <allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <stdexcept>

namespace corvane {
namespace {

struct PixDeleter {
    void operator()(Pix *pix) const { pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<Pix, PixDeleter>;

// Ends the engine (its models and page) however the call leaves.
struct EngineScope {
    tesseract::TessBaseAPI engine;
    ~EngineScope() { engine.End(); }
};

// Set once a call found no Polish data, so that later calls go straight to English.
std::atomic<bool> polishMissing{false};

// Init returns 0 on success. Threads that meet here before the flag is set each try Polish once,
// which costs time but changes no result.
void loadLanguages(tesseract::TessBaseAPI &engine)
{
    if (!polishMissing.load() && engine.Init(nullptr, "pol+eng", tesseract::OEM_LSTM_ONLY) == 0)
        return;
    polishMissing.store(true);
    if (engine.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
        throw std::runtime_error("the text recognition's language data could not be loaded");
}

// What the engine calls between words: true ends the recognition. Notes that it did.
struct StopCheck {
    std::stop_token stop;
    bool stopped = false;

    static bool cancel(void *check, int /*words*/)
    {
        auto &self = *static_cast<StopCheck *>(check);
        if (self.stop.stop_requested())
            self.stopped = true;
        // Stays true once set, so recognizeText can tell a stop from a failure.
        return self.stopped;
    }
};

bool hasText(std::string_view line)
{
    // Taken as unsigned char because std::isspace is undefined for negative values, which UTF-8
    // bytes above 127 can be.
    return std::ranges::any_of(line, [](unsigned char c) { return !std::isspace(c); });
}

} // namespace

std::string TesseractTextReader::recognizeText(std::span<const std::uint8_t> imageData,
                                               std::stop_token stop) const
{
    throwIfStopRequested(stop);
    const PixPointer picture(pixReadMem(imageData.data(), imageData.size()));
    if (!picture)
        throw std::runtime_error("the picture could not be decoded");

    // Declared after `picture` and before the iterator: destruction runs backwards, so the
    // iterator goes first, then the engine, then the picture.
    EngineScope scope;
    tesseract::TessBaseAPI &engine = scope.engine;
    loadLanguages(engine);
    engine.SetImage(picture.get());

    StopCheck check{stop};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &StopCheck::cancel;
    monitor.cancel_this = &check;
    const int recognized = engine.Recognize(&monitor);
    // Tested before the result code, so that a stop is reported as cancelled whatever the engine
    // returned.
    if (check.stopped)
        throw TransferError::cancelled();
    if (recognized != 0)
        throw std::runtime_error("the text recognition failed");

    std::string text;
    const std::unique_ptr<tesseract::ResultIterator> line(engine.GetIterator());
    if (!line)
        return text;
    // `continue` still evaluates the loop's condition, so a skipped line moves the iterator on.
    // Lines "Ala\n", " \n" and "kot\n" give "Ala\nkot".
    do {
        const std::unique_ptr<char[]> lineText(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (!lineText)
            continue;
        std::string_view found(lineText.get());
        while (!found.empty() && (found.back() == '\n' || found.back() == '\r'))
            found.remove_suffix(1);
        if (!hasText(found))
            continue;
        if (!text.empty())
            text += '\n';
        text += found;
    } while (line->Next(tesseract::RIL_TEXTLINE));
    return text;
}

} // namespace corvane
