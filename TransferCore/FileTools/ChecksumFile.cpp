// The checksum-file text: writing, reading and resolving the paths it lists.

#include "TransferCore/FileTools/FileDigest.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/PathText.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <cctype>

namespace corvane {
namespace {

// Eight hexadecimal digits, either case: the only last word that makes an SFV line an entry (a line that
// ends otherwise, say "notes.txt see below", is not a checksum line).
bool isCrcText(std::string_view word)
{
    return word.size() == 8 &&
           std::ranges::all_of(word, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

} // namespace

// With crc32 a line comes out as "a.txt 0A1B2C3D", path first and one space; with the other
// algorithms the digest comes first and two spaces follow. Digests are written in the case they
// are given.
std::string FileDigest::fileText(const std::vector<Line> &lines, Algorithm algorithm)
{
    // An empty list still gives one line feed, which parse() reads back as no lines, since
    // parseLine() drops a blank line.
    if (lines.empty())
        return "\n";
    std::string text;
    for (const auto &line : lines) {
        if (algorithm == Algorithm::crc32)
            text.append(line.relativePath).append(" ").append(line.digest);
        else
            text.append(line.digest).append("  ").append(line.relativePath);
        text += '\n';
    }
    return text;
}

std::vector<FileDigest::Line> FileDigest::parse(std::string_view text, Algorithm algorithm)
{
    std::vector<Line> lines;
    while (!text.empty()) {
        const auto feed = text.find('\n');
        std::string_view piece = text.substr(0, feed);
        // Without a line feed this was the last piece, so the rest becomes empty. The test is
        // needed because npos + 1 wraps to 0: substr would return the whole text again and the
        // loop would not end.
        text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
        if (feed != std::string_view::npos && piece.ends_with('\r'))
            piece.remove_suffix(1);
        if (auto line = parseLine(piece, algorithm))
            lines.push_back(std::move(*line));
    }
    return lines;
}

std::optional<FileDigest::Line> FileDigest::parseLine(std::string_view line, Algorithm algorithm)
{
    line = trimmedWhitespace(line);
    if (line.empty() || line.starts_with(';') || line.starts_with('#'))
        return std::nullopt;
    if (algorithm == Algorithm::crc32) {
        // The last space divides the line, so a path may hold spaces: "my file.txt 0a1b2c3d" gives
        // the path "my file.txt" and the digest "0A1B2C3D".
        const auto space = line.rfind(' ');
        if (space == std::string_view::npos)
            return std::nullopt;
        const std::string_view path = trimmedWhitespace(line.substr(0, space));
        const std::string_view digest = line.substr(space + 1);
        if (path.empty() || !isCrcText(digest))
            return std::nullopt;
        return Line{asciiUppercased(digest), std::string(path)};
    }
    // Here the digest leads, so the first space divides: "AB12 *my file.txt" gives the digest
    // "ab12" and the path "my file.txt". The star is the binary-mode mark of the md5sum format.
    const auto space = line.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    const std::string_view digest = line.substr(0, space);
    std::string_view path = trimmedWhitespace(line.substr(space + 1));
    if (path.starts_with('*'))
        path.remove_prefix(1);
    if (digest.empty() || path.empty())
        return std::nullopt;
    return Line{asciiLowercased(digest), std::string(path)};
}

std::optional<std::string> FileDigest::resolvedPath(std::string_view relativePath, std::string_view folder)
{
    if (relativePath.starts_with('/') || relativePath.starts_with('~'))
        return std::nullopt;
    const auto components = PathText::components(relativePath);
    // Without this test a path with no components would resolve to the folder itself.
    if (components.empty())
        return std::nullopt;
    std::string path(folder);
    for (const auto component : components) {
        // One refused component refuses the whole path, so a caller gets either a path built
        // wholly from checked names or none.
        if (PathSafety::checkName(component))
            return std::nullopt;
        path = PathText::join(path, component);
    }
    return path;
}

} // namespace corvane
