#pragma once

// The Unicode operations the system uses, over UTF-8 text, all through ICU: composition (NFC), case folding
// and lower-casing without a locale, the control-character set (general categories Cc and Cf), the
// collation that lists names the way people expect (the platform's "localized standard compare"), trimming,
// lines and user-perceived characters (extended grapheme clusters). Every function is safe to call from any
// thread. Byte sequences that are not valid UTF-8 are never white space, and where a function must decode
// them it reads U+FFFD.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Whether `text` is valid UTF-8 (no overlong forms, surrogates or values beyond U+10FFFF).
bool isValidUtf8(std::string_view text);

// `text` in Unicode canonical composition (NFC). Text that is already composed (all ASCII text is) comes back
// unchanged without a round trip through UTF-16.
std::string toNFC(std::string_view text);

// Whether `text` is valid UTF-8 already in NFC, so that toNFC would give it back unchanged.
bool isNFC(std::string_view text);

// Whether two texts are canonically equivalent: equal once both are composed (NFC).
bool canonicallyEqual(std::string_view lhs, std::string_view rhs);

// `text` case-folded without a locale (full default case folding: "ß" becomes "ss").
std::string caseFold(std::string_view text);

// The key under which two names are the same name on a case-insensitive file system: NFC, then case-folded.
std::string foldedNameKey(std::string_view text);

// Appends `scalar` to `text` in UTF-8.
void appendUtf8(std::string &text, char32_t scalar);

// Whether `scalar` is in the control-character set: general category Cc (control) or Cf (format).
bool isControlCharacter(char32_t scalar);

// The first scalar of `text` in the control-character set, or none.
std::optional<char32_t> firstControlCharacter(std::string_view text);

// What displaySafe does with line feeds: a server's message may run over several lines, a name may not.
enum class LineFeeds { kept, replaced };

// `text` (UTF-8) with every character of the control-character set replaced by one space, line feeds kept or
// replaced as asked, and every ill-formed sequence read as U+FFFD: how foreign texts (server messages,
// imported names) are shown, so that no terminal escape, bidirectional override or invisible character
// reaches a person.
std::string displaySafe(std::string_view text, LineFeeds lineFeeds);

// `text` with only its ASCII letters changed to lower or upper case; for texts known to be ASCII (digests,
// extensions) where locale rules must not apply.
std::string asciiLowercased(std::string_view text);
std::string asciiUppercased(std::string_view text);

// `text` without the whitespace at either end: tab and the space separators (general category Zs, so also
// no-break and ideographic spaces), never line breaks.
std::string_view trimmedWhitespace(std::string_view text);

// Orders two texts as a file list shows them in the user's locale (the language-neutral order when no locale
// is set): digit runs by their numeric value
// ("file 9" before "file 10"), letter case and accents weighed after the letters, and texts that collate
// alike ordered by their code points so that only identical texts compare equal.
std::strong_ordering localizedStandardCompare(std::string_view lhs, std::string_view rhs);

// The ICU locale identifier that collations follow: the user's locale, or the root (language-neutral) locale
// when none is set (ICU reports LANG=C as en_US_POSIX, whose collation is plain ASCII order).
std::string collationLocaleId();

// A key whose plain byte order (std::string's <) is exactly the order of localizedStandardCompare, tie-break
// included, so that a long list is sorted with one collation per text instead of one per comparison. Keys
// are made by this thread's collator: compare only keys made under the same locale.
std::string localizedStandardSortKey(std::string_view text);

// The number of user-perceived characters (extended grapheme clusters) in `text`.
std::size_t characterCount(std::string_view text);

// A byte range of a UTF-8 text: [begin, end).
struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// A regular expression in ICU's syntax, compiled once and shared by copies; safe to use from any thread.
// A pattern that does not compile is kept as invalid and finds nothing.
class TextPattern {
public:
    enum class Case { sensitive, ignored };

    explicit TextPattern(std::string_view pattern, Case letterCase = Case::sensitive);

    bool isValid() const { return pattern_ != nullptr; }

    // Every non-overlapping match in `text` (UTF-8; ill-formed sequences read as U+FFFD), first to last, as
    // byte ranges of `text`. Empty when the pattern is invalid.
    std::vector<TextRange> findAll(std::string_view text) const;

private:
    struct Compiled;
    std::shared_ptr<const Compiled> pattern_;
};

// `text` quoted so that a TextPattern matches it literally.
std::string quotedForPattern(std::string_view text);
enum class Trim {
    horizontalWhiteSpace,    // space separators (Zs) and tab; line breaks stay
    whiteSpaceAndLineBreaks, // all separators (Z*), U+0009 to U+000D and U+0085
};

// `text` without the leading and trailing characters of the given set; a view into `text`.
std::string_view trimmed(std::string_view text, Trim which);

// `text` lower-cased by the Unicode default (locale-independent) full mapping.
std::string lowercased(std::string_view text);

// `text` upper-cased by the Unicode default (locale-independent) full mapping: "ß" becomes "SS".
std::string uppercased(std::string_view text);

// `text` with the first letter of every word upper-cased (title case) and every other letter lower-cased,
// without a locale; words end where the language-neutral word boundaries fall.
std::string capitalised(std::string_view text);

// `bytes` read as UTF-8, every ill-formed sequence replaced by U+FFFD.
std::string decodeLossy(std::string_view bytes);

// The non-empty lines of `text`, cut at LF, VT, FF, CR, CR LF, U+0085, U+2028 and U+2029; views into `text`.
std::vector<std::string_view> nonEmptyLines(std::string_view text);

// The extended grapheme clusters (user-perceived characters) of `text`, in order; views into `text`.
std::vector<std::string_view> characters(std::string_view text);

// `text` as a decimal integer: an optional "+" or "-" and at least one ASCII digit, nothing else, within
// the signed 64-bit range; otherwise none.
std::optional<std::int64_t> parseInteger(std::string_view text);

} // namespace corvane
