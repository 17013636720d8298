#include "TransferCore/Diagnostics/Redactor.h"

#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <array>
#include <functional>

namespace corvane {
namespace {

std::string_view trimmedOfSpacesAndTabs(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Letters, digits and the underscore: what a short sensitive text may not touch on either side.
constexpr std::string_view wordBefore = "(?<![\\p{L}\\p{N}_])";
constexpr std::string_view wordAfter = "(?![\\p{L}\\p{N}_])";

TextPattern sensitivePattern(std::string_view value)
{
    // A text of one or two characters is masked only as a whole word: a one-letter user name must not blank
    // that letter everywhere.
    std::string pattern = quotedForPattern(value);
    if (characterCount(value) <= 2)
        pattern = std::string(wordBefore) + pattern + std::string(wordAfter);
    return TextPattern(pattern, TextPattern::Case::ignored);
}

const TextPattern &pathPattern()
{
    static const TextPattern pattern(R"((?:/[^\s/:"']+){2,}/?)");
    return pattern;
}

const TextPattern &ipv4Pattern()
{
    static const TextPattern pattern(R"(\b\d{1,3}(?:\.\d{1,3}){3}\b)");
    return pattern;
}

// An IPv6 address: eight hex groups, or a run of groups holding "::", optionally ending in an IPv4 tail and a
// zone, bare or between brackets. A bare one may not touch a letter, digit, "_" or ":" on either side, so
// "std::string" or a time of day stays.
const TextPattern &ipv6Pattern()
{
    static const TextPattern pattern = [] {
        const std::string group = "[0-9A-Fa-f]{1,4}";
        const std::string groups = group + "(?::" + group + ")*";
        const std::string ipv4 = "\\d{1,3}(?:\\.\\d{1,3}){3}";
        const std::string tail = "(?:(?:" + group + ":)*" + ipv4 + "|" + groups + ")?";
        const std::string address =
            "(?:" + group + "(?::" + group + "){7}|(?:" + groups + ")?::" + tail + ")(?:%[0-9A-Za-z_.-]+)?";
        const std::string bare = std::string("(?<![\\w:])") + address + "(?![\\w:])";
        return TextPattern("\\[" + address + "\\]|" + bare);
    }();
    return pattern;
}

const TextPattern &secretPattern()
{
    // The key may be written between quotes, as in JSON: the closing quote is kept with the key.
    static const TextPattern pattern(
        R"((?i)\b(pass(?:word|phrase)?|secret|token|api[_-]?key|authorization)\b["']?\s*[:=]\s*.*)");
    return pattern;
}

// The ranges of markers already in `text`: a sensitive text that happens to be part of a marker word ("act",
// "path") must not rewrite the marker.
std::vector<TextRange> markerRanges(std::string_view text)
{
    std::vector<TextRange> ranges;
    if (text.find("\u2039") == std::string_view::npos)
        return ranges;
    for (const std::string_view marker : {redactedMarker, pathMarker, addressMarker}) {
        for (auto at = text.find(marker); at != std::string_view::npos;
             at = text.find(marker, at + marker.size()))
            ranges.push_back({at, at + marker.size()});
    }
    return ranges;
}

bool overlapsAny(TextRange range, const std::vector<TextRange> &others)
{
    return std::any_of(others.begin(), others.end(),
                       [&](TextRange other) { return range.begin < other.end && other.begin < range.end; });
}

enum class Markers { kept, replaceable };

// Every match of `pattern` found first, then replaced from the last to the first so that earlier matches
// keep their positions. With Markers::kept, a match that overlaps a marker is skipped.
void replaceMatches(std::string &text, const TextPattern &pattern,
                    const std::function<std::string(std::string_view)> &replacement,
                    Markers keepMarkers = Markers::replaceable)
{
    const std::vector<TextRange> matches = pattern.findAll(text);
    if (matches.empty())
        return;
    const std::vector<TextRange> markers =
        keepMarkers == Markers::kept ? markerRanges(text) : std::vector<TextRange>{};
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        if (match->end > text.size() || overlapsAny(*match, markers))
            continue;
        const std::string_view matched(text.data() + match->begin, match->end - match->begin);
        text.replace(match->begin, match->end - match->begin, replacement(matched));
    }
}

// The extension of the last component of `path`: the text after its last ".", none for a component that
// starts with its only "." (a hidden file) or ends with a ".".
std::string_view pathExtension(std::string_view path)
{
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    const std::string_view component = path.substr(path.rfind('/') + 1);
    const auto dot = component.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return component.substr(dot + 1);
}

std::string maskedPath(std::string_view path)
{
    const std::string_view extension = pathExtension(path);
    std::string masked(pathMarker);
    if (!extension.empty()) {
        masked += '.';
        masked += extension;
    }
    return masked;
}

std::string maskedSecret(std::string_view matched)
{
    const std::string_view key = trimmedOfSpacesAndTabs(matched.substr(0, matched.find_first_of(":=")));
    return std::string(key) + "=" + std::string(redactedMarker);
}

} // namespace

Redactor::Redactor(const std::vector<std::string> &hosts, const std::vector<std::string> &usernames)
{
    struct Candidate {
        std::string text;
        std::size_t length;
    };
    std::vector<Candidate> candidates;
    for (const auto *list : {&hosts, &usernames}) {
        for (const std::string &value : *list) {
            const std::string_view trimmed = trimmedOfSpacesAndTabs(value);
            if (!trimmed.empty())
                candidates.push_back({std::string(trimmed), characterCount(trimmed)});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &lhs, const Candidate &rhs) { return lhs.length > rhs.length; });
    auto patterns = std::make_shared<std::vector<TextPattern>>();
    for (Candidate &candidate : candidates) {
        patterns->push_back(sensitivePattern(candidate.text));
        sensitiveValues_.push_back(std::move(candidate.text));
    }
    sensitivePatterns_ = std::move(patterns);
}

std::string Redactor::redact(std::string_view message) const
{
    std::string text(message);
    for (const TextPattern &pattern : *sensitivePatterns_)
        replaceMatches(
            text, pattern, [](std::string_view) { return std::string(redactedMarker); }, Markers::kept);
    replaceMatches(text, pathPattern(), maskedPath);
    replaceMatches(text, ipv6Pattern(), [](std::string_view) { return std::string(addressMarker); });
    replaceMatches(text, ipv4Pattern(), [](std::string_view) { return std::string(addressMarker); });
    replaceMatches(text, secretPattern(), maskedSecret);
    return text;
}

} // namespace corvane
