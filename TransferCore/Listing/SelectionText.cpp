/*
 * Turns entries and item lists into plain text, one record a line, and pasted text back into a set
 * of names. Both writers pass each name through the same control-character filter before adding
 * their own separators, so a tab or line feed inside a name is not mistaken for one of theirs.
 * Reading does not undo the filter: a name written with "?" comes back with "?".
 */
#include "TransferCore/Listing/SelectionText.h"

#include "TransferCore/IsoDateText.h"
#include "TransferCore/Listing/ListingExport.h"
#include "TransferCore/UnicodeText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <utility>
#include <vector>

namespace corvane::SelectionText {
namespace {

// `name` with every control character (general category Cc) replaced by "?"; bytes that are not UTF-8 stay.
std::string withoutControlCharacters(std::string_view name)
{
    std::string result;
    result.reserve(name.size());
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(name.data());
    const auto length = static_cast<int32_t>(name.size());
    for (int32_t index = 0; index < length;) {
        const int32_t start = index;
        UChar32 scalar;
        // Moves index past the sequence it reads and gives a negative scalar for ill-formed bytes,
        // which then take the append branch and are copied unchanged.
        U8_NEXT(bytes, index, length, scalar);
        if (scalar >= 0 && u_charType(scalar) == U_CONTROL_CHAR)
            result += '?';
        else
            result.append(
                name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start)));
    }
    return result;
}

std::string_view lastPathComponent(std::string_view line)
{
    // "/srv/docs/" gives "docs"; a line of slashes alone shrinks to nothing, and names() skips the
    // empty result.
    while (!line.empty() && line.back() == '/')
        line.remove_suffix(1);
    const auto slash = line.rfind('/');
    return slash == std::string_view::npos ? line : line.substr(slash + 1);
}

} // namespace

std::string table(std::span<const RemoteEntry> entries, bool includeHeader)
{
    std::string result = includeHeader ? "Name\tSize\tModified" : "";
    bool firstLine = !includeHeader;
    for (const RemoteEntry &entry : entries) {
        // With a header the flag starts false, so even the first entry is preceded by a line feed.
        if (!std::exchange(firstLine, false))
            result += '\n';
        result += ListingExport::guarded(withoutControlCharacters(entry.name));
        result += '\t';
        // The tabs are added even when size or time is absent, so the columns stay aligned.
        if (entry.size && entry.kind != RemoteEntry::Kind::directory)
            result += std::to_string(*entry.size);
        result += '\t';
        if (entry.modifiedAt)
            result += isoDateTimeText(*entry.modifiedAt);
    }
    return result;
}

std::string lines(std::span<const std::string> items)
{
    std::string result;
    for (const std::string &item : items) {
        // The first item is told by its address, not its text, so a later equal item still gets
        // its line feed.
        if (&item != items.data())
            result += '\n';
        result += withoutControlCharacters(item);
    }
    return result;
}

NameSet names(std::string_view text)
{
    std::vector<std::string> names;
    for (const std::string_view line : nonEmptyLines(text)) {
        const std::string_view name = trimmed(line, Trim::horizontalWhiteSpace);
        if (name.empty())
            continue;
        names.emplace_back(name);
        const std::string_view last = lastPathComponent(name);
        if (!last.empty() && last != name)
            names.emplace_back(last);
    }
    return NameSet(names);
}

} // namespace corvane::SelectionText
