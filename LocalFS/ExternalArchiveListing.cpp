// bsdtar's listings as text. The name listing (-tf) prints one name a line; the long listing
// (--numeric-owner -tvf) prints, for the same entries in the same order, a line whose first character is the
// entry's kind and whose fifth space-separated field is its size:
//   -rw-r--r--  0 1000   1000        5 Dec 13 23:00 ./docs/a.txt
// Only the kind and the size are read from the long listing; names come from the name listing, since a name
// may hold spaces. Lines are cut at line feeds only and fields at runs of spaces only: a tab is part of a
// field. The entries' dates come from a third listing, in the mtree format, since the long listing gives them
// only to the minute, or to the day for older ones.

#include "LocalFS/ExternalArchive.h"
#include "LocalFS/ExternalArchiveMessages.h"

#include "TransferCore/Archives/ArchiveEntryNames.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace corvane::ExternalArchive {
namespace {

std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> found;
    std::size_t index = 0;
    while (index < line.size()) {
        while (index < line.size() && line[index] == ' ')
            ++index;
        const std::size_t start = index;
        while (index < line.size() && line[index] != ' ')
            ++index;
        if (index > start)
            found.push_back(line.substr(start, index - start));
    }
    return found;
}

std::optional<std::int64_t> decimal(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        if (value > (std::numeric_limits<std::int64_t>::max() - (digit - '0')) / 10)
            return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    return value;
}

char kindOf(std::string_view line)
{
    return line.empty() ? '\0' : line.front();
}

// An mtree name with its "\\ooo" escapes (and "\\\\") decoded; none when an escape is cut short.
std::optional<std::string> decodedMtreeName(std::string_view encoded)
{
    std::string name;
    for (std::size_t index = 0; index < encoded.size(); ++index) {
        if (encoded[index] != '\\') {
            name += encoded[index];
            continue;
        }
        const std::string_view rest = encoded.substr(index + 1);
        if (rest.starts_with('\\')) {
            name += '\\';
            ++index;
            continue;
        }
        if (rest.size() < 3 || !std::all_of(rest.begin(), rest.begin() + 3,
                                            [](char digit) { return digit >= '0' && digit <= '7'; }))
            return std::nullopt;
        name += static_cast<char>(((rest[0] - '0') << 6) | ((rest[1] - '0') << 3) | (rest[2] - '0'));
        index += 3;
    }
    return name;
}

// "<seconds>.<nanoseconds>" (the seconds may be negative, the part after the point is optional).
std::optional<Date> mtreeTime(std::string_view text)
{
    const bool negative = text.starts_with('-');
    if (negative)
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    const std::optional<std::int64_t> whole = decimal(text.substr(0, point));
    const std::optional<std::int64_t> fraction =
        point == std::string_view::npos ? std::optional<std::int64_t>(0) : decimal(text.substr(point + 1));
    constexpr std::int64_t wholeLimit = 1'000'000'000'000; // beyond any date a file carries
    if (!whole || !fraction || *whole > wholeLimit || *fraction >= 1'000'000'000)
        return std::nullopt;
    const auto since1970 =
        std::chrono::seconds(negative ? -*whole : *whole) + std::chrono::nanoseconds(*fraction);
    return toDate(std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since1970)));
}

std::string_view specialKindName(char kind)
{
    switch (kind) {
    case 'p':
        return "a named pipe";
    case 'h':
        return "a hard link";
    case 'c':
        return "a character device";
    case 'b':
        return "a block device";
    default:
        return "a special file";
    }
}

} // namespace

std::vector<std::string_view> outputLines(std::string_view output)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= output.size()) {
        const std::size_t end = std::min(output.find('\n', start), output.size());
        if (end > start)
            lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::optional<std::int64_t> readableSize(std::string_view line)
{
    const std::vector<std::string_view> found = fields(line);
    if (found.size() < 6)
        return std::nullopt;
    return decimal(found[4]);
}

void checkDeclaredSizes(const std::vector<std::string_view> &lines, std::int64_t limit,
                        std::int64_t archiveSize)
{
    std::int64_t total = 0;
    for (const std::string_view line : lines) {
        if (kindOf(line) != '-')
            continue;
        const std::optional<std::int64_t> size = readableSize(line);
        if (!size)
            throw Failure(messages::unreadableSize(line));
        if (__builtin_add_overflow(total, *size, &total))
            throw Failure(messages::sizesOverflow());
    }
    if (limit < total)
        throw Failure(messages::declaredTooLarge(total, archiveSize));
}

void refuseSpecialEntries(const std::vector<std::string_view> &lines)
{
    for (const std::string_view line : lines) {
        const char kind = kindOf(line);
        if (kind == 'p' || kind == 'h' || kind == 'c' || kind == 'b')
            throw Failure(messages::specialEntry(specialKindName(kind), line));
    }
}

Backing browsingListing(const std::string &archivePath, const std::vector<std::string_view> &names,
                        const std::vector<std::string_view> &lines)
{
    if (names.size() != lines.size())
        throw Failure(messages::lineBreakInName());
    Backing backing;
    backing.archivePath = archivePath;
    for (std::size_t index = 0; index < names.size(); ++index) {
        const char kind = kindOf(lines[index]);
        if (kind != '-' && kind != 'd')
            continue;
        std::string_view path = names[index];
        while (path.starts_with("./"))
            path.remove_prefix(2);
        if (path.empty() || path == ".")
            continue;
        std::string name(path);
        if (kind == 'd' && !name.ends_with('/'))
            name += '/';
        const std::optional<std::int64_t> size =
            kind == '-' ? readableSize(lines[index]) : std::optional<std::int64_t>();
        backing.spelling[std::string(ArchiveEntryNames::trimmed(name))] = std::string(names[index]);
        backing.listed.push_back({std::move(name), size});
    }
    return backing;
}

std::map<std::string, Date> mtreeDates(std::string_view listing)
{
    std::map<std::string, Date> dates;
    for (const std::string_view line : outputLines(listing)) {
        if (line.starts_with('#') || line.starts_with('/'))
            continue; // comments and "/set" lines
        const std::vector<std::string_view> found = fields(line);
        if (found.empty())
            continue;
        const auto time = std::find_if(found.begin() + 1, found.end(),
                                       [](std::string_view field) { return field.starts_with("time="); });
        const std::optional<std::string> name = decodedMtreeName(found.front());
        if (time == found.end() || !name)
            continue;
        std::string_view path = *name;
        while (path.starts_with("./"))
            path.remove_prefix(2);
        if (const std::optional<Date> date = mtreeTime(time->substr(5)))
            dates[std::string(ArchiveEntryNames::trimmed(path))] = *date;
    }
    return dates;
}

void addDates(Backing &backing, const std::map<std::string, Date> &dates)
{
    for (ArchiveBackingEntry &entry : backing.listed) {
        if (const auto date = dates.find(std::string(ArchiveEntryNames::trimmed(entry.name)));
            date != dates.end())
            entry.modifiedAt = date->second;
    }
}

std::string escapedPattern(std::string_view name)
{
    std::string escaped;
    escaped.reserve(name.size());
    for (const char character : name) {
        if (character == '\\' || character == '*' || character == '?' || character == '[' || character == ']')
            escaped += '\\';
        escaped += character;
    }
    return escaped;
}

} // namespace corvane::ExternalArchive
