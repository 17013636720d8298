#pragma once

// Text inside one file of any FileService, without loading the file: the file search asks whether a file
// contains a text or a regular expression, the viewer's Find asks where the next occurrence of some bytes is.
//
// search() streams the file in chunks of `chunkSize` bytes. Each step decodes a window, the bytes carried
// over from the previous window followed by the new chunk, and tests it; the carry is the larger of 256 and
// four times the term's UTF-8 bytes, so a plain term that crosses a chunk border is always whole in the next
// window, and memory holds one window whatever the file's size. Only the first chunk is tested for a zero
// byte (binary files are skipped unless asked for). Plain terms are found by ICU string search under the
// user's collation: secondary strength when case is ignored (case ignored, accents kept), tertiary
// otherwise. Regular expressions are ICU's, compiled once per file, case-insensitive exactly when case is
// ignored, and bounded in time on each window: a runaway pattern skips the file rather than hanging it.
//
// Decoding: UTF-8 (the default) is lenient, every malformed or cut sequence read as U+FFFD. Any other
// encoding (an ICU converter name) is strict, window by window: a window that does not decode falls back to
// strict UTF-8, then to ISO Latin 1 (which reads any byte). A character cut at the end of a window is left
// to the next window, and a window that starts inside a character starts at the first of its next three
// bytes that decodes; the carry keeps each window's start at a multiple of four bytes from the file's start,
// so UTF-16 and UTF-32 windows start on a whole unit. A byte-order mark at the start of a file read as
// "UTF-16" or "UTF-32" sets the byte order for every window of that file.
//
// Pictures, when asked for and a reader is given, are searched through the text recognised in them instead.
//
// Neither operation keeps state between calls, so one ContentSearch serves many files and threads at once.
// Both block (call them off the GUI thread), observe `stop` before and between reads, never throw, and hand
// every reader they open to closeInBackground, so no answer waits for a close.

#include "TransferCore/Assistant/ImageTextReader.h"
#include "TransferCore/FileService.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

namespace corvane {

struct ContentSearch {
    struct Options {
        bool isCaseSensitive = false;     // off: letters compare without regard to case
        bool isRegularExpression = false; // the term is an ICU regular expression
        bool searchesBinaryFiles = false; // files whose first chunk holds a zero byte are searched too
        std::string encoding = "UTF-8";   // ICU converter name
        bool readsTextInImages = false;   // pictures are searched through the text recognised in them
        friend bool operator==(const Options &, const Options &) = default;
    };

    struct Result {
        enum class Kind {
            skipped,    // not searched, or not to the end: `reason` is one of the fixed phrases below
            unreadable, // the file could not be opened or read: `reason` is the failure's message
            matched,
            notMatched, // searched to the end without a match
        };
        Kind kind = Kind::notMatched;
        std::string reason;

        static Result skipped(std::string reason) { return {Kind::skipped, std::move(reason)}; }
        static Result unreadable(std::string message) { return {Kind::unreadable, std::move(message)}; }
        static Result matched() { return {Kind::matched, {}}; }
        static Result notMatched() { return {Kind::notMatched, {}}; }
        friend bool operator==(const Result &, const Result &) = default;
    };

    // The reasons of `skipped`.
    static constexpr std::string_view invalidExpression = "the search expression is not valid";
    static constexpr std::string_view pictureTooLarge = "the picture is too large to read its text";
    static constexpr std::string_view stopped = "the search was stopped";
    static constexpr std::string_view looksBinary = "the file looks binary";
    static constexpr std::string_view pictureUnreadable = "the text in the picture could not be read";
    static constexpr std::string_view expressionTooSlow = "the search expression took too long on this file";

    // The lower-case extensions of the files read as pictures.
    static const std::set<std::string, std::less<>> &pictureExtensions();
    // The largest picture whose text is read, and the bytes asked of its reader at a time.
    static constexpr std::int64_t maximumPictureSize = 33'554'432;
    static constexpr std::size_t pictureChunkSize = 1'048'576;

    std::size_t chunkSize = 65'536;                             // the most bytes asked of a reader at a time
    std::shared_ptr<const ImageTextReader> imageText = nullptr; // none: pictures are searched as bytes

    // Whether the file at `path` on `service` contains `term`. `size` is the file's size as its listing gave
    // it, if it did. An empty term matches without opening the file; an expression that does not compile
    // skips it without opening it.
    Result search(std::string_view term, const std::string &path, FileService &service,
                  std::optional<std::int64_t> size, const Options &options, std::stop_token stop) const;

    // The offset from the start of the file of the first occurrence of the exact UTF-8 bytes of `term` that
    // starts at or after `from`; none for an empty term, no occurrence, a failure or a stop.
    std::optional<std::int64_t> findNext(std::string_view term, const std::string &path, FileService &service,
                                         std::int64_t from, std::stop_token stop) const;
};

} // namespace corvane
