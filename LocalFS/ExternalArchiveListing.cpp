// bsdtar's two listings as text. The name listing (-tf) prints one name a line; the long listing
// (--numeric-owner -tvf) prints, for the same entries in the same order, a line whose first character is the
// entry's kind and whose fifth space-separated field is its size:
//   -rw-r--r--  0 1000   1000        5 Dec 13 23:00 ./docs/a.txt
// Only the kind and the size are read from the long listing; names come from the name listing, since a name
// may hold spaces. Lines are cut at line feeds only and fields at runs of spaces only: a tab is part of a
// field.

#include "LocalFS/ExternalArchive.h"
#include "LocalFS/ExternalArchiveMessages.h"

#include "TransferCore/Archives/ArchiveEntryNames.h"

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
