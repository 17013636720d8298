#pragma once

// Masks what a diagnostic line must not give away: the user's server names and user names, paths, IP
// addresses and key-value secrets. A Redactor is a plain value; copies share their compiled patterns and may
// be used from any thread.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

inline constexpr std::string_view redactedMarker = "\u2039redacted\u203A";
inline constexpr std::string_view pathMarker = "\u2039path\u203A";
inline constexpr std::string_view addressMarker = "\u2039address\u203A";

class TextPattern;

class Redactor {
public:
    // Both lists are treated alike: hosts first, then user names, each trimmed of spaces and tabs, the empty
    // ones dropped, then ordered longest first (stable, duplicates kept).
    Redactor(const std::vector<std::string> &hosts = {}, const std::vector<std::string> &usernames = {});

    const std::vector<std::string> &sensitiveValues() const { return sensitiveValues_; }

    // `message` with, in this order: every sensitive text (ignoring case; one or two characters only as a
    // whole word) replaced by "‹redacted›", paths by "‹path›" and their extension, IPv4 and IPv6 addresses by
    // "‹address›", and the value of a secret key ("password: …", "token=…", "Authorization: …", also with a
    // quoted key) up to the end of its line by "=‹redacted›". Never fails.
    std::string redact(std::string_view message) const;

private:
    std::vector<std::string> sensitiveValues_;
    // Compiled once, shared by copies.
    std::shared_ptr<const std::vector<TextPattern>> sensitivePatterns_;
};

} // namespace corvane
