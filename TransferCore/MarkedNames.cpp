/*
 * Joins a name and a marker within a byte limit, shortening the name first; for a path, only the
 * last component is marked.
 */
#include "TransferCore/MarkedNames.h"

#include "TransferCore/PathText.h"

namespace corvane {
namespace {

// The longest start of `text` of at most `bytes` bytes that does not end inside a UTF-8 sequence.
std::string_view cutAtCharacter(std::string_view text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    std::size_t end = bytes;
    // text[end] is the first byte dropped. While it is a continuation byte the cut would split a
    // character: "aé" (3 bytes) cut at 2 steps back to 1 and leaves "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

std::string markedName(std::string_view name, std::string_view marker, std::size_t limit)
{
    // Also keeps the subtraction below from wrapping around.
    if (marker.size() >= limit)
        return std::string(cutAtCharacter(marker, limit));
    std::string marked(cutAtCharacter(name, limit - marker.size()));
    marked += marker;
    return marked;
}

std::string markedPath(std::string_view path, std::string_view marker, std::size_t limit)
{
    const std::string_view whole = PathText::withoutTrailingSlashes(path);
    const std::string_view name = PathText::lastComponent(whole);
    const std::string_view folder = whole.substr(0, whole.size() - name.size());
    return std::string(folder) + markedName(name, marker, limit);
}

} // namespace corvane
