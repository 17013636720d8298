#include "TransferCore/FileTools/ContentSearch.h"

#include "TransferCore/Execution/FileNameParts.h"
#include "TransferCore/FileTools/ReaderClosing.h"
#include "TransferCore/FileTools/TermMatcher.h"
#include "TransferCore/FileTools/TextWindowDecoder.h"
#include "TransferCore/PathText.h"
#include "TransferCore/TransferError.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <cstring>

namespace corvane {
namespace {

using Result = ContentSearch::Result;

// What a failure to open or read a file gives: a stop is a stop, anything else makes the file unreadable.
Result failed(const std::exception &error)
{
    const auto *transfer = dynamic_cast<const TransferError *>(&error);
    if (transfer != nullptr && transfer->category() == TransferErrorCategory::cancelled)
        return Result::skipped(std::string(ContentSearch::stopped));
    return Result::unreadable(transfer != nullptr ? transfer->message() : std::string(error.what()));
}

// The first occurrence of `term` (not empty) in `bytes`. memchr for its first byte runs at memory speed where
// that byte is rare, as in most files; once it has started too many comparisons that failed, glibc's memmem
// takes over, whose cost does not depend on how common the byte is.
const char *firstOccurrence(std::string_view bytes, std::string_view term)
{
    constexpr int falseStartsBeforeMemmem = 64;
    const char *at = bytes.data();
    const char *const end = bytes.data() + bytes.size();
    for (int falseStarts = 0; static_cast<std::size_t>(end - at) >= term.size(); ++falseStarts) {
        if (falseStarts == falseStartsBeforeMemmem)
            return static_cast<const char *>(::memmem(at, end - at, term.data(), term.size()));
        at = static_cast<const char *>(::memchr(at, term.front(), end - at - term.size() + 1));
        if (at == nullptr)
            return nullptr;
        if (std::memcmp(at, term.data(), term.size()) == 0)
            return at;
        ++at;
    }
    return nullptr;
}

std::optional<Result> decided(TermMatcher::Outcome outcome)
{
    switch (outcome) {
    case TermMatcher::Outcome::found:
        return Result::matched();
    case TermMatcher::Outcome::stopped:
        return Result::skipped(std::string(ContentSearch::stopped));
    case TermMatcher::Outcome::tooSlow:
        return Result::skipped(std::string(ContentSearch::expressionTooSlow));
    case TermMatcher::Outcome::notFound:
        break;
    }
    return std::nullopt;
}

bool isPicture(const std::string &path)
{
    const std::string extension =
        asciiLowercased(FileNameParts::split(PathText::lastComponent(path)).extension);
    return ContentSearch::pictureExtensions().contains(extension);
}

// The window the next chunk is appended to: the end of `window`, at least `overlap` bytes of it (all of it
// when shorter), starting a multiple of four bytes from the file's start so that fixed-width encodings
// start on a whole unit. `windowStart` is where the window starts in the file, itself such a multiple.
void keepOverlap(Bytes &window, std::int64_t &windowStart, std::size_t overlap)
{
    const std::int64_t windowEnd = windowStart + static_cast<std::int64_t>(window.size());
    const std::int64_t kept =
        std::max(windowStart, (windowEnd - static_cast<std::int64_t>(overlap)) & ~std::int64_t{3});
    window.erase(window.begin(), window.begin() + (kept - windowStart));
    windowStart = kept;
}

} // namespace

const std::set<std::string, std::less<>> &ContentSearch::pictureExtensions()
{
    static const std::set<std::string, std::less<>> extensions{"jpg", "jpeg", "png", "heic", "heif",
                                                               "tif", "tiff", "gif", "bmp",  "webp"};
    return extensions;
}

ContentSearch::Result ContentSearch::search(std::string_view term, const std::string &path,
                                            FileService &service, std::optional<std::int64_t> size,
                                            const Options &options, std::stop_token stop) const
{
    if (term.empty())
        return Result::matched();
    const auto matcher = TermMatcher::make(
        term, options.isRegularExpression ? TermMatcher::Kind::expression : TermMatcher::Kind::text,
        options.isCaseSensitive ? TermMatcher::Case::sensitive : TermMatcher::Case::ignored);
    if (!matcher)
        return Result::skipped(std::string(invalidExpression));

    if (options.readsTextInImages && imageText && isPicture(path)) {
        if (size && *size > maximumPictureSize)
            return Result::skipped(std::string(pictureTooLarge));
        Bytes picture;
        try {
            const ReaderScope reader(service.openReader(path, 0, stop));
            for (;;) {
                if (stop.stop_requested())
                    return Result::skipped(std::string(stopped));
                const Bytes chunk = reader->read(pictureChunkSize, stop);
                if (chunk.empty())
                    break;
                picture.insert(picture.end(), chunk.begin(), chunk.end());
                if (static_cast<std::int64_t>(picture.size()) > maximumPictureSize)
                    return Result::skipped(std::string(pictureTooLarge));
            }
        } catch (const std::exception &error) {
            return failed(error);
        }
        std::string text;
        try {
            text = imageText->recognizeText(picture, stop);
        } catch (const std::exception &) {
            if (stop.stop_requested())
                return Result::skipped(std::string(stopped));
            return Result::skipped(std::string(pictureUnreadable));
        }
        return decided(matcher->test(text, stop)).value_or(Result::notMatched());
    }

    try {
        const ReaderScope reader(service.openReader(path, 0, stop));
        const std::size_t overlap = std::max<std::size_t>(256, 4 * term.size());
        TextWindowDecoder decoder(options.encoding);
        Bytes window;
        window.reserve(overlap + 3 + chunkSize);
        std::int64_t windowStart = 0;
        for (;;) {
            if (stop.stop_requested())
                return Result::skipped(std::string(stopped));
            const Bytes chunk = reader->read(chunkSize, stop);
            if (chunk.empty())
                return Result::notMatched();
            const bool startsFile = windowStart == 0 && window.empty();
            if (startsFile && !options.searchesBinaryFiles && std::ranges::find(chunk, 0) != chunk.end())
                return Result::skipped(std::string(looksBinary));
            window.insert(window.end(), chunk.begin(), chunk.end());
            if (const auto result = decided(matcher->test(decoder.decode(window, startsFile), stop)))
                return *result;
            keepOverlap(window, windowStart, overlap);
        }
    } catch (const std::exception &error) {
        return failed(error);
    }
}

std::optional<std::int64_t> ContentSearch::findNext(std::string_view term, const std::string &path,
                                                    FileService &service, std::int64_t from,
                                                    std::stop_token stop) const
{
    if (term.empty())
        return std::nullopt;
    try {
        const ReaderScope reader(service.openReader(path, from, stop));
        // Each chunk is searched where it lies; only an occurrence that starts in the last term.size() - 1
        // bytes of what was read and ends in a later chunk needs the seam: those bytes and the start of the
        // next chunk, searched first because anything found there comes before the chunk's own hits.
        std::string seam;
        std::int64_t seamStart = from;
        for (;;) {
            if (stop.stop_requested())
                return std::nullopt;
            const Bytes chunk = reader->read(chunkSize, stop);
            if (chunk.empty())
                return std::nullopt;
            const std::int64_t chunkStart = seamStart + static_cast<std::int64_t>(seam.size());
            const std::string_view bytes(reinterpret_cast<const char *>(chunk.data()), chunk.size());
            if (!seam.empty()) {
                const std::size_t kept = seam.size();
                seam.append(bytes.substr(0, term.size() - 1));
                if (const std::size_t at = seam.find(term); at != std::string::npos && at < kept)
                    return seamStart + static_cast<std::int64_t>(at);
                seam.resize(kept);
            }
            if (const char *hit = firstOccurrence(bytes, term))
                return chunkStart + (hit - bytes.data());
            // The next seam: the last term.size() - 1 bytes of what was read so far.
            const std::size_t tail = std::min(bytes.size(), term.size() - 1);
            seam.append(bytes.substr(bytes.size() - tail));
            const std::size_t dropped = seam.size() - std::min(seam.size(), term.size() - 1);
            seam.erase(0, dropped);
            seamStart =
                chunkStart + static_cast<std::int64_t>(bytes.size()) - static_cast<std::int64_t>(seam.size());
        }
    } catch (const std::exception &) {
        // The viewer finds nothing; why is of no use to it.
        return std::nullopt;
    }
}

} // namespace corvane
