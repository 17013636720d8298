#include "TransferCore/Sessions/RemoteShell.h"

#include "TransferCore/CommandLine/ShellQuoting.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <cstdint>

namespace corvane::RemoteShell {
namespace {

constexpr std::string_view linkArrow = " -> ";

template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// Reads space-separated tokens of one listing line. Runs of spaces are one separator; tabs are ordinary.
class TokenCursor {
public:
    explicit TokenCursor(std::string_view line) : line_(line) {}

    // The next token, or none at the end of the line.
    std::optional<std::string_view> next()
    {
        while (position_ < line_.size() && line_[position_] == ' ')
            ++position_;
        if (position_ == line_.size())
            return std::nullopt;
        const std::size_t start = position_;
        while (position_ < line_.size() && line_[position_] != ' ')
            ++position_;
        return line_.substr(start, position_ - start);
    }

    // Everything after the single space that ends the last token, or none when the line ends there.
    std::optional<std::string_view> restAfterOneSpace() const
    {
        if (position_ >= line_.size())
            return std::nullopt;
        return line_.substr(position_ + 1);
    }

private:
    std::string_view line_;
    std::size_t position_ = 0;
};

// The nine permission bits of a mode field ("-rwxr-x---"); s and t count as execute allowed, S and T as
// denied; the set-ID and sticky bits are not kept.
std::optional<std::uint16_t> permissionsOf(std::string_view mode)
{
    if (mode.size() < 10)
        return std::nullopt;
    std::uint16_t bits = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        switch (mode[i + 1]) {
        case 'r':
        case 'w':
        case 'x':
        case 's':
        case 't':
            bits |= static_cast<std::uint16_t>(1u << (8 - i));
            break;
        case '-':
        case 'S':
        case 'T':
            break;
        default:
            return std::nullopt;
        }
    }
    return bits;
}

// A link's name column holds "name -> target" and its size column the target's length in bytes; both parts
// may contain the arrow themselves. The arrow after which exactly `targetLength` bytes remain decides;
// without one, the first arrow does.
std::string_view linkName(std::string_view field, std::optional<std::int64_t> targetLength)
{
    std::optional<std::size_t> first;
    for (std::size_t at = field.find(linkArrow); at != std::string_view::npos;
         at = field.find(linkArrow, at + 1)) {
        if (!first)
            first = at;
        const std::size_t rest = field.size() - at - linkArrow.size();
        if (targetLength && static_cast<std::int64_t>(rest) == *targetLength)
            return field.substr(0, at);
    }
    return first ? field.substr(0, *first) : field;
}

bool isPermissionLetter(char c)
{
    return std::string_view("rwxsStT-").find(c) != std::string_view::npos;
}

} // namespace

const char *Refusal::what() const noexcept
{
    return reason_ == Reason::emptyName ? "empty name" : "name with a control character";
}

std::string quote(std::string_view text)
{
    if (text.empty())
        throw Refusal(Refusal::Reason::emptyName);
    if (ShellQuoting::hasASCIIControl(text))
        throw Refusal(Refusal::Reason::controlCharacter);
    return ShellQuoting::quote(text);
}

std::string commandText(const Command &command)
{
    return std::visit(
        Overloaded{
            [](const command::List &list) { return "LC_ALL=C ls -lA -- " + quote(list.directory); },
            [](const command::Describe &describe) { return "LC_ALL=C ls -ld -- " + quote(describe.path); },
            [](const command::MakeDirectory &make) { return "mkdir -- " + quote(make.path); },
            [](const command::Rename &rename) {
                const std::string to = quote(rename.to);
                const std::string from = quote(rename.from);
                return "if [ -e " + to + " ] || [ -L " + to +
                       " ]; then echo 'target exists' >&2; exit 17; fi; mv -- " + from + " " + to;
            },
            [](const command::Replace &replace) {
                const std::string from = quote(replace.from);
                return "mv -f -- " + from + " " + quote(replace.onto);
            },
            [](const command::RemoveFile &remove) { return "rm -f -- " + quote(remove.path); },
            [](const command::RemoveDirectory &remove) { return "rmdir -- " + quote(remove.path); },
            [](const command::WorkingDirectory &) { return std::string("pwd"); },
            [](const command::ListMasked &list) { return "LC_ALL=C ls -lAq -- " + quote(list.directory); },
            [](const command::Digest &digest) {
                // The reader says on the error output when it cannot read the file: sha256sum alone would
                // digest the empty input of a pipe whose reader failed.
                const std::string reader =
                    digest.limit ? "head -c " + std::to_string(std::max<std::int64_t>(*digest.limit, 0))
                                 : std::string("cat");
                return reader + " -- " + quote(digest.path) + " | sha256sum";
            },
        },
        command);
}

std::optional<ListingColumns> listingColumns(std::string_view line)
{
    if (line.size() < 11 || std::string_view("-dlcbps").find(line[0]) == std::string_view::npos)
        return std::nullopt;
    TokenCursor tokens(line);
    const std::string_view mode = *tokens.next();
    // The first ten characters are ASCII (tested below); an eleventh (an ACL or context mark) may follow.
    // Only a tail of two bytes or more can hold more than one character, so only such a tail is segmented.
    if (mode.size() < 10 || (mode.size() > 11 && characters(mode.substr(10)).size() > 1))
        return std::nullopt;
    for (std::size_t i = 1; i < 10; ++i) {
        if (!isPermissionLetter(line[i]))
            return std::nullopt;
    }
    for (int skipped = 0; skipped < 3; ++skipped) { // link count, owner, group
        if (!tokens.next())
            return std::nullopt;
    }
    const auto sizeColumn = tokens.next();
    if (!sizeColumn)
        return std::nullopt;
    std::optional<std::string_view> sizeText = *sizeColumn;
    if (sizeColumn->back() == ',') { // a device: major and minor number
        if (!tokens.next())
            return std::nullopt;
        sizeText.reset();
    }
    for (int skipped = 0; skipped < 3; ++skipped) { // month, day, time or year
        if (!tokens.next())
            return std::nullopt;
    }
    const auto nameField = tokens.restAfterOneSpace();
    if (!nameField)
        return std::nullopt;
    return ListingColumns{mode, sizeText, *nameField};
}

std::optional<RemoteEntry> parseEntry(std::string_view line)
{
    const auto columns = listingColumns(line);
    if (!columns)
        return std::nullopt;
    const auto &[mode, sizeText, nameField] = *columns;
    const std::optional<std::int64_t> size = sizeText ? parseInteger(*sizeText) : std::nullopt;
    const std::string_view name = line[0] == 'l' ? linkName(nameField, size) : nameField;
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;

    RemoteEntry entry;
    entry.name = std::string(name);
    switch (line[0]) {
    case '-':
        entry.kind = RemoteEntry::Kind::file;
        entry.size = size;
        break;
    case 'd':
        entry.kind = RemoteEntry::Kind::directory;
        break;
    case 'l':
        entry.kind = RemoteEntry::Kind::symlink;
        break;
    default:
        entry.kind = RemoteEntry::Kind::other;
        break;
    }
    entry.permissions = permissionsOf(mode);
    return entry;
}

std::vector<std::string_view> outputLines(std::string_view output)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos)
            end = output.size();
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

FolderListing parseListing(std::string_view text)
{
    FolderListing listing;
    for (const std::string_view line : outputLines(text)) {
        auto entry = parseEntry(line);
        if (entry && listing.admit(entry->name))
            listing.entries.push_back(std::move(*entry));
    }
    return listing;
}

std::optional<std::string> parseDigest(std::string_view output)
{
    constexpr std::size_t digestLength = 64;
    const std::string_view word = output.substr(0, output.find_first_of(" \t\n"));
    if (word.size() != digestLength || word.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return std::nullopt;
    return std::string(word);
}

std::string messageText(std::string_view text, std::size_t limit)
{
    const std::string decoded = decodeLossy(text);
    std::string spaced;
    spaced.reserve(decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const auto byte = static_cast<unsigned char>(decoded[i]);
        // U+0080 to U+009F are the two bytes C2 80 to C2 9F.
        const bool c1Control = byte == 0xC2 && i + 1 < decoded.size() &&
                               static_cast<unsigned char>(decoded[i + 1]) >= 0x80 &&
                               static_cast<unsigned char>(decoded[i + 1]) <= 0x9F;
        if (c1Control) {
            spaced += ' ';
            ++i;
        } else {
            spaced += (byte < 0x20 || byte == 0x7F) ? ' ' : decoded[i];
        }
    }
    std::string joined;
    TokenCursor pieces(spaced);
    while (const auto piece = pieces.next()) {
        if (!joined.empty())
            joined += ' ';
        joined += *piece;
    }
    std::string limited;
    std::size_t count = 0;
    for (const std::string_view character : characters(joined)) {
        if (count++ == limit)
            break;
        limited += character;
    }
    return limited;
}

} // namespace corvane::RemoteShell
