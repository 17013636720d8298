#pragma once

// Turns the windows of bytes that a content search reads into UTF-16 text, one window at a time, in the
// encoding the search was given (an ICU converter name). See ContentSearch.h for the rules; in short: UTF-8
// leniently, any other encoding strictly with a fall back to strict UTF-8 and then ISO Latin 1, a character
// cut at a window's end left to the next window, and a window that starts inside a character started at
// the first of its next three bytes that decodes.
//
// One decoder serves one file on one thread: it keeps its converters and its text buffer between windows.
//
// The viewer decodes its window differently, all or nothing, through the two static functions: a window
// either decodes strictly as a whole in the chosen encoding or is shown as lenient UTF-8.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct UConverter;

namespace corvane {

class TextWindowDecoder {
public:
    explicit TextWindowDecoder(std::string_view encoding);
    ~TextWindowDecoder();
    TextWindowDecoder(const TextWindowDecoder &) = delete;
    TextWindowDecoder &operator=(const TextWindowDecoder &) = delete;

    // The text of `window`. `startsFile` is true for the window that starts at the file's first byte, where
    // a byte-order mark is looked for and no character can have been cut at the start. The text stays valid
    // until the next call.
    std::u16string_view decode(std::span<const std::uint8_t> window, bool startsFile);

    // The whole of `bytes` in `encoding` (an ICU converter name), read strictly: none when any sequence is
    // invalid in that encoding, when a character is cut off at either end, or when ICU does not know the
    // name. "UTF-16" and "UTF-32" take their byte order from a byte-order mark at the start, which is not
    // part of the text, and are big-endian without one. Any thread.
    static std::optional<std::u16string> decodeWhole(std::span<const std::uint8_t> bytes,
                                                     std::string_view encoding);

    // `bytes` as UTF-8, every ill-formed or cut-off sequence read as U+FFFD. Any thread.
    static std::u16string decodeUtf8Leniently(std::span<const std::uint8_t> bytes);

private:
    struct ConverterCloser {
        void operator()(UConverter *converter) const;
    };
    using Converter = std::unique_ptr<UConverter, ConverterCloser>;

    static Converter openStrict(const char *name);
    std::span<const std::uint8_t> takeByteOrderMark(std::span<const std::uint8_t> window);
    bool decodeStrictly(UConverter *converter, std::span<const std::uint8_t> bytes, bool startsFile);
    void decodeLatin1(std::span<const std::uint8_t> bytes);

    std::string encoding_;
    bool isUtf8_ = false;
    Converter chosen_;   // the given encoding, strict; none when ICU does not know it
    Converter fallback_; // strict UTF-8
    std::u16string text_;
};

} // namespace corvane
