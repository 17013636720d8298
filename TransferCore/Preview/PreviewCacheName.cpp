/*
 * Builds a cache file name from a hash of where a file is and which version it is, followed by a
 * readable part. fileName runs the chain: identity writes the facts as text, key shortens their
 * digest, and namePart reduces the entry's name to something that can stand inside one folder. The
 * exact text matters, since a change to timeText or identity changes the keys and existing copies
 * are no longer found.
 */
#include "TransferCore/Preview/PreviewCacheName.h"

#include "TransferCore/Execution/FileNameParts.h"
#include "TransferCore/FileTools/DigestAlgorithm.h"
#include "TransferCore/PathSafety.h"

#include <array>
#include <charconv>
#include <span>

namespace corvane::PreviewCacheName {

std::string timeText(double secondsSince1970)
{
    // Shortest round trip in fixed notation: 1e16 reads "10000000000000000", never "1e+16".
    std::array<char, 400> buffer{};
    // The buffer has room for the longest fixed forms of a double: 309 digits for the largest
    // values and under 330 characters for the smallest.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), secondsSince1970,
                                            std::chars_format::fixed);
    std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::string identity(std::string_view origin, std::string_view path, std::optional<std::int64_t> size,
                     std::optional<Date> modifiedAt)
{
    std::string text;
    text.append(origin).append("\n").append(path).append("\n");
    // A dash cannot be mistaken for a number, so an unknown size and a size of 0 give different
    // keys.
    text.append(size ? std::to_string(*size) : "-").append("\n");
    text.append(modifiedAt ? timeText(storedSeconds(*modifiedAt, DateForm::secondsSince1970)) : "-");
    return text;
}

std::string key(std::string_view identity)
{
    DigestState digest(DigestAlgorithm::sha256);
    digest.update(std::span(reinterpret_cast<const std::uint8_t *>(identity.data()), identity.size()));
    // Two digits stand for one byte, so 24 digits keep 96 bits of the digest.
    return digest.finish().substr(0, 24);
}

std::string namePart(std::string_view name)
{
    if (!PathSafety::checkName(name))
        return std::string(name);
    // The extension of the last component only: a name such as "notes.d/x" must not lead into a folder.
    const std::size_t slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::string extension = FileNameParts::split(last).extension;
    // The extension comes from a refused name and may hold the very character that caused the
    // refusal, so the new name is checked again before use.
    if (extension.empty() || PathSafety::checkName("file." + extension))
        return "file";
    return "file." + extension;
}

std::string fileName(std::string_view origin, std::string_view path, std::string_view name,
                     std::optional<std::int64_t> size, std::optional<Date> modifiedAt)
{
    // Different refused names can share the part "file"; the key in front keeps their copies
    // apart.
    return key(identity(origin, path, size, modifiedAt)) + "-" + namePart(name);
}

} // namespace corvane::PreviewCacheName
