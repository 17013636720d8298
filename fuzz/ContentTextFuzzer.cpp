// Feeds arbitrary bytes to the two pieces of the content search that read a file's contents: the window
// decoder, under each kind of encoding, and the term test. The first byte picks an encoding, the next ones
// up to the first line feed are the term, the rest is the file. Besides crashes, it stops on any broken
// promise: a decoded window longer than twice its bytes, or a plain term whose shortcut through the plain
// stretches of the text answers otherwise than the collation search over the whole text.

#include "TransferCore/FileTools/TermMatcher.h"
#include "TransferCore/FileTools/TextWindowDecoder.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace corvane;
    if (size == 0)
        return 0;
    static constexpr std::array<std::string_view, 6> encodings{"UTF-8",      "UTF-16",    "UTF-32",
                                                               "ISO-8859-1", "Shift_JIS", "no-such-encoding"};
    const std::string_view input(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::size_t lineEnd = std::min(input.find('\n'), input.size());
    const std::string_view term = input.substr(0, std::min<std::size_t>(lineEnd, 64));
    const auto bytes = std::span(data + 1, size - 1).subspan(std::min(lineEnd + 1, size - 1));

    TextWindowDecoder decoder(encodings[data[0] % encodings.size()]);
    // The file in two windows, the second overlapping the first, as the search reads it.
    const std::size_t half = bytes.size() / 2;
    for (const auto &[window, startsFile] : {std::pair{bytes.first(half + half / 2), true},
                                             std::pair{bytes.subspan(half / 2 & ~std::size_t{3}), false}}) {
        const std::u16string_view text = decoder.decode(window, startsFile);
        if (text.size() > 2 * window.size() + 2)
            std::abort();
        for (const auto letterCase : {TermMatcher::Case::ignored, TermMatcher::Case::sensitive}) {
            const auto quick = TermMatcher::make(term, TermMatcher::Kind::text, letterCase);
            const auto full =
                TermMatcher::make(term, TermMatcher::Kind::text, letterCase, TermMatcher::Shortcut::never);
            if (!quick || !full || quick->test(text, {}) != full->test(text, {}))
                std::abort();
        }
    }
    return 0;
}
