// Feeds arbitrary bytes to both FTP listing parsers. Besides crashes, it stops on any entry that breaks the
// parser's promises: a name that is empty, ".", "..", or holds "/" or NUL, or a count above the line count.

#include "FTPAdapter/ListingParser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
void check(const corvane::FTPListing &listing, std::string_view bytes)
{
    const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    if (listing.unreadable < 0 ||
        listing.entries.size() + static_cast<std::size_t>(listing.unreadable) > lines)
        std::abort();
    for (const auto &entry : listing.entries) {
        const std::string_view name = entry.name;
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
            name.find('\0') != std::string_view::npos)
            std::abort();
        if (entry.permissions && *entry.permissions > 0777)
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    check(corvane::ListingParser::parseMLSD(bytes), bytes);
    check(corvane::ListingParser::parseLIST(bytes), bytes);
    return 0;
}
