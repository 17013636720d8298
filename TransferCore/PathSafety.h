#pragma once

// Whether one file-name component that came from outside (a server listing, an archive, a checksum file, the
// user) can be used as a name inside a folder, and which names would collide on a case-insensitive file
// system. Pure text logic, no file-system access; safe from any thread. It gives reasons, never messages:
// each caller decides whether to skip, refuse or report, and in which words.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Why a name is refused.
struct UnsafeName {
    enum class Kind {
        controlCharacter, // holds a character of category Cc or Cf; `scalar` is the first one
        empty,            // no characters
        traversal,        // "." or ".."
        separator,        // holds "/" or "\"
    };

    Kind kind = Kind::empty;
    char32_t scalar = 0; // only for controlCharacter

    static UnsafeName controlCharacter(char32_t scalar) { return {Kind::controlCharacter, scalar}; }
    static UnsafeName empty() { return {Kind::empty, 0}; }
    static UnsafeName traversal() { return {Kind::traversal, 0}; }
    static UnsafeName separator() { return {Kind::separator, 0}; }

    friend bool operator==(const UnsafeName &, const UnsafeName &) = default;
};

// The one text form of an UnsafeName, used wherever a message names the reason, in words that read after
// "contains": "an empty name", "the name \".\" or \"..\"", "a slash or backslash", and for a control
// character "the control character " with the character quoted, written as a short escape (\t, \n, \r, \",
// \\) or as \u{hex} with upper-case digits: the control character "\u{202E}".
std::string toString(const UnsafeName &name);

// `text` as a quoted name inside a message: wrapped in double quotes, with double quotes, backslashes and
// control characters escaped as toString(UnsafeName) writes them ("a\\b\n" for a, backslash, b, line feed);
// ill-formed UTF-8 reads as U+FFFD.
std::string quotedName(std::string_view text);

namespace PathSafety {

// Why `name` cannot be used as one name inside a folder, or none when it can. Tests in this order: empty,
// exactly "." or "..", a slash then a backslash anywhere, then the first control or format character.
std::optional<UnsafeName> checkName(std::string_view name);

// The collision key of a name: NFC, then case-folded without a locale.
std::string foldedKey(std::string_view name);

// `name` inside the folder `parent` ("/a/" + "b" and "/a" + "b" both give "/a/b"); none when checkName
// refuses the name.
std::optional<std::string> childPath(std::string_view parent, std::string_view name);

// The groups of two or more names that share a collision key: groups in the order their keys first occur,
// names within a group in input order. Exact duplicates collide too.
std::vector<std::vector<std::string>> caseCollisions(const std::vector<std::string> &names);

} // namespace PathSafety
} // namespace corvane
