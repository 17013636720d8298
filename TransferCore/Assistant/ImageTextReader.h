#pragma once

#include <cstdint>
#include <span>
#include <stop_token>
#include <string>

namespace corvane {

// Reads the text in a picture. The one contract through which the file search and the viewer reach text
// recognition; the recognition itself lives elsewhere, and callers hold only this interface.
class ImageTextReader {
public:
    virtual ~ImageTextReader() = default;

    // Blocks for as long as the recognition takes; safe to call from several threads at once. Given the bytes
    // of a picture file (any format the image decoder reads), the text recognised in it: the best reading of
    // each piece of text, in the order the recognition finds them, joined with line feeds; the empty text for
    // a picture without text. Throws when the picture cannot be read or the recognition fails; a stop on
    // `stop` while the recognition runs ends it with TransferError::cancelled().
    virtual std::string recognizeText(std::span<const std::uint8_t> imageData,
                                      std::stop_token stop) const = 0;
};

} // namespace corvane
