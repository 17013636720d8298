/*
 * Builds a whole export in memory as one string, with one line per entry in the order given. The
 * CSV builder passes each name through the formula guard and then the quoting step. The text
 * builder goes over the entries twice, first to measure the names and then to write padded
 * columns. A missing size or date is left blank in both forms.
 */
#include "TransferCore/Listing/ListingExport.h"

#include "TransferCore/Listing/ByteCountText.h"
#include "TransferCore/Listing/CountText.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <vector>

namespace corvane::ListingExport {
namespace {

constexpr std::size_t minimumNameWidth = 4;
constexpr std::size_t sizeWidth = 10;
constexpr std::size_t longestRule = 80;
constexpr std::string_view ruleCharacter = "\u2500";

std::string_view kindWord(RemoteEntry::Kind kind)
{
    switch (kind) {
    case RemoteEntry::Kind::file:
        return "file";
    case RemoteEntry::Kind::directory:
        return "folder";
    case RemoteEntry::Kind::symlink:
        return "symlink";
    case RemoteEntry::Kind::other:
        break;
    }
    return "other";
}

std::string csvField(std::string_view text)
{
    // Quotes are added only for a comma, a quote or a line break, and inner quotes are doubled:
    // a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char character : text) {
        if (character == '"')
            quoted += '"';
        quoted += character;
    }
    return quoted + '"';
}

std::string csv(std::span<const RemoteEntry> entries, const DateText &dateText)
{
    std::string result = "name,kind,size,modified\n";
    for (const RemoteEntry &entry : entries) {
        // The guard runs before the quoting so that its apostrophe lands inside the quotes: =1,2
        // becomes "'=1,2".
        result += csvField(guarded(entry.name));
        result += ',';
        result += csvField(kindWord(entry.kind));
        result += ',';
        // An unknown size leaves the field empty, which keeps it distinct from 0; the commas are
        // still written, so the columns stay aligned.
        if (entry.size)
            result += std::to_string(*entry.size);
        result += ',';
        if (entry.modifiedAt)
            result += csvField(dateText(*entry.modifiedAt));
        result += '\n';
    }
    return result;
}

std::string text(std::span<const RemoteEntry> entries, std::string_view title, const DateText &dateText,
                 std::string_view decimalMark)
{
    std::string result(title);
    result += '\n';
    // The character is several bytes long in UTF-8, so it is appended as a string once per title
    // character, up to 80.
    for (std::size_t count = std::min(characterCount(title), longestRule); count > 0; --count)
        result += ruleCharacter;
    result += "\n\n";

    std::vector<std::size_t> nameLengths;
    nameLengths.reserve(entries.size());
    std::size_t nameWidth = minimumNameWidth;
    for (const RemoteEntry &entry : entries) {
        nameLengths.push_back(characterCount(entry.name));
        nameWidth = std::max(nameWidth, nameLengths.back());
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const RemoteEntry &entry = entries[index];
        result += entry.name;
        // nameWidth is at least every measured length, so this unsigned subtraction cannot wrap. A
        // 3-character name in a width of 4 gets 3 spaces.
        result.append(nameWidth - nameLengths[index] + 2, ' ');
        const std::string size = entry.size ? byteCountText(*entry.size, decimalMark) : std::string();
        const std::size_t sizeLength = characterCount(size);
        // Sizes are right-aligned; one wider than the column gets no padding, and the test keeps
        // the subtraction from wrapping.
        if (sizeLength < sizeWidth)
            result.append(sizeWidth - sizeLength, ' ');
        result += size;
        result += "  ";
        if (entry.modifiedAt)
            result += dateText(*entry.modifiedAt);
        result += '\n';
    }
    result += '\n';
    result += countText(static_cast<std::int64_t>(entries.size()), "item", "items") + "\n";
    return result;
}

} // namespace

std::string_view fileExtension(Format format)
{
    return format == Format::text ? "txt" : "csv";
}

std::string render(std::span<const RemoteEntry> entries, std::string_view title, Format format,
                   const DateText &dateText, std::string_view decimalMark)
{
    return format == Format::csv ? csv(entries, dateText) : text(entries, title, dateText, decimalMark);
}

std::string guarded(std::string_view name)
{
    // The empty test comes first because front() needs a character.
    if (!name.empty() && std::string_view("=+-@\t\r").find(name.front()) != std::string_view::npos)
        return "'" + std::string(name);
    return std::string(name);
}

} // namespace corvane::ListingExport
