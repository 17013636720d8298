/*
 * Judges, escapes, joins and compares names as plain text. checkName is the gate: childPath calls
 * it before building a path, and toString puts the reason it gives into words. quotedName and
 * toString share escapedScalar, so a control character is written the same way in both.
 * caseCollisions groups names by foldedKey, which passes its work on to foldedNameKey. No state is
 * kept between calls.
 */
#include "TransferCore/PathSafety.h"

#include "TransferCore/UnicodeText.h"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <unordered_map>

namespace corvane {
namespace {

std::string escapedScalar(char32_t scalar)
{
    switch (scalar) {
    case U'\t':
        return "\\t";
    case U'\n':
        return "\\n";
    case U'\r':
        return "\\r";
    case U'"':
        return "\\\"";
    case U'\\':
        return "\\\\";
    default:
        return fmt::format("\\u{{{:X}}}", static_cast<std::uint32_t>(scalar));
    }
}

} // namespace

std::string quotedName(std::string_view text)
{
    std::string quoted = "\"";
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t index = 0; index < length;) {
        UChar32 scalar = 0;
        // The macro moves index past the bytes it decodes, which is why the loop header has no
        // step of its own.
        U8_NEXT_OR_FFFD(bytes, index, length, scalar);
        const auto character = static_cast<char32_t>(scalar);
        if (character == U'"' || character == U'\\' || isControlCharacter(character))
            quoted += escapedScalar(character);
        else
            appendUtf8(quoted, character);
    }
    return quoted + "\"";
}

std::string toString(const UnsafeName &name)
{
    switch (name.kind) {
    case UnsafeName::Kind::controlCharacter:
        return "the control character \"" + escapedScalar(name.scalar) + "\"";
    case UnsafeName::Kind::empty:
        return "an empty name";
    case UnsafeName::Kind::traversal:
        return "the name \".\" or \"..\"";
    case UnsafeName::Kind::separator:
        return "a slash or backslash";
    }
    return "an empty name";
}

namespace PathSafety {

std::optional<UnsafeName> checkName(std::string_view name)
{
    if (name.empty())
        return UnsafeName::empty();
    if (name == "." || name == "..")
        return UnsafeName::traversal();
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return UnsafeName::separator();
    if (auto scalar = firstControlCharacter(name))
        return UnsafeName::controlCharacter(*scalar);
    return std::nullopt;
}

std::string foldedKey(std::string_view name)
{
    return foldedNameKey(name);
}

std::optional<std::string> childPath(std::string_view parent, std::string_view name)
{
    // checkName returns a reason, so a value here means that the name is refused.
    if (checkName(name))
        return std::nullopt;
    std::string path(parent);
    if (!path.ends_with('/'))
        path += '/';
    path += name;
    return path;
}

std::vector<std::vector<std::string>> caseCollisions(const std::vector<std::string> &names)
{
    std::vector<std::vector<std::string>> groups; // one per distinct key, in order of first appearance
    std::unordered_map<std::string, std::size_t> groupOfKey;
    for (const auto &name : names) {
        // groups.size() is the index the new group will get, as it is appended just below; for a
        // key already seen, try_emplace leaves the stored index alone.
        const auto [found, inserted] = groupOfKey.try_emplace(foldedKey(name), groups.size());
        if (inserted)
            groups.emplace_back();
        groups[found->second].push_back(name);
    }
    // Single names are dropped only after the loop, because erasing earlier would shift the groups
    // and make the indexes in groupOfKey wrong.
    std::erase_if(groups, [](const auto &group) { return group.size() < 2; });
    return groups;
}

} // namespace PathSafety
} // namespace corvane
