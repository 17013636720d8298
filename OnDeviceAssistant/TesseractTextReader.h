#pragma once

#include "TransferCore/Assistant/ImageTextReader.h"

namespace corvane {

// Reads the text in pictures with Tesseract's LSTM engine, in Polish and English when both language data
// files are installed and in English alone otherwise. Each call decodes the bytes with Leptonica as they are
// (no scaling, no turning) and runs on a recognition engine of its own, so calls from several threads never
// share one. Lines come in the engine's reading order.
class TesseractTextReader final : public ImageTextReader {
public:
    // Throws std::runtime_error when the bytes are no picture Leptonica decodes or no language data loads,
    // and TransferError::cancelled() when `stop` ends the recognition before it finished.
    std::string recognizeText(std::span<const std::uint8_t> imageData, std::stop_token stop) const override;
};

} // namespace corvane
