/*
 * Carries out text operations on UTF-8 strings with ICU. Whole-text mappings such as composing and
 * case folding go through a UTF-16 string and back, while trimming, splitting and matching walk
 * the bytes in place and give views or byte ranges that are valid only as long as the caller's
 * text. Apart from compiled patterns, the state kept between calls is one collator per thread,
 * which localizedStandardCompare and localizedStandardSortKey share so that their orders agree.
 * ICU errors are not passed on: the functions that check for them fall back to the text as it was,
 * to code-point order or to an empty result.
 */
#include "TransferCore/UnicodeText.h"

#include "TransferCore/IcuText.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace corvane {
namespace {

bool isAscii(std::string_view text)
{
    for (const char byte : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass for ASCII without
        // the cast.
        if (static_cast<unsigned char>(byte) >= 0x80)
            return false;
    }
    return true;
}

const icu::Normalizer2 *nfcNormalizer()
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this instance; callers must not delete it.
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? nfc : nullptr;
}

// On failure the text comes back as it was, so a caller cannot tell that composing did not happen.
icu::UnicodeString composed(const icu::UnicodeString &text)
{
    const icu::Normalizer2 *nfc = nfcNormalizer();
    if (nfc == nullptr)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = nfc->normalize(text, status);
    return U_SUCCESS(status) ? result : text;
}

// ICU collators are not safe to share between threads, so each thread keeps its own.
icu::Collator *threadCollator()
{
    // Built on the thread's first use and kept until the thread ends, so a later change of the
    // default locale does not reach it. A failed creation is kept too, as null, and that thread
    // then orders by code points.
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(
            icu::Collator::createInstance(icu::Locale(collationLocaleId().c_str()), status));
        if (U_FAILURE(status))
            return std::unique_ptr<icu::Collator>();
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        // Tertiary strength tells accents and letter case apart; texts that still tie are left to
        // the callers' code-point comparison.
        made->setStrength(icu::Collator::TERTIARY);
        return made;
    }();
    return collator.get();
}

std::strong_ordering byCodePoints(std::string_view lhs, std::string_view rhs)
{
    // UTF-8 byte order is code-point order.
    const int result = lhs.compare(rhs);
    return result < 0 ? std::strong_ordering::less
                      : (result > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

const std::uint8_t *bytesOf(std::string_view text)
{
    return reinterpret_cast<const std::uint8_t *>(text.data());
}

bool isLineBreak(UChar32 scalar)
{
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

bool isMember(UChar32 scalar, Trim which)
{
    // U8_NEXT and U8_PREV give a negative value for an ill-formed sequence. Refusing it here stops
    // a trim at such bytes, which therefore stay in the text.
    if (scalar < 0)
        return false;
    const auto type = u_charType(scalar);
    if (scalar == 0x09 || type == U_SPACE_SEPARATOR)
        return true;
    if (which == Trim::horizontalWhiteSpace)
        return false;
    // Line feed, carriage return and U+0085 are control characters by category, so the two
    // separator types alone would miss them.
    return isLineBreak(scalar) || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// These handles come from ICU's C interface and must be released by its close functions, not by
// delete.
struct BreakIteratorCloser {
    void operator()(UBreakIterator *iterator) const { ubrk_close(iterator); }
};
struct TextCloser {
    void operator()(UText *text) const { utext_close(text); }
};

} // namespace

bool isValidUtf8(std::string_view text)
{
    int32_t index = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (index < length) {
        UChar32 scalar;
        U8_NEXT(reinterpret_cast<const uint8_t *>(text.data()), index, length, scalar);
        if (scalar < 0)
            return false;
    }
    return true;
}

bool isNFC(std::string_view text)
{
    if (isAscii(text))
        return true;
    const icu::Normalizer2 *nfc = nfcNormalizer();
    UErrorCode status = U_ZERO_ERROR;
    // The order of the tests matters: the normalizer is checked before it is used, and status is
    // read only after the call that sets it. Without a normalizer, text beyond ASCII counts as not
    // composed.
    return nfc != nullptr && isValidUtf8(text) &&
           nfc->isNormalizedUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status) &&
           U_SUCCESS(status);
}

std::string toNFC(std::string_view text)
{
    if (isNFC(text))
        return std::string(text);
    // Ill-formed text also arrives here, since isNFC refuses it, even when nothing in it needs
    // composing.
    return toUtf8(composed(fromUtf8(text)));
}

bool canonicallyEqual(std::string_view lhs, std::string_view rhs)
{
    if (lhs == rhs)
        return true;
    // ASCII text is already composed, so two ASCII texts that differ in bytes cannot be
    // equivalent.
    if (isAscii(lhs) && isAscii(rhs))
        return false;
    // "e" followed by U+0301 and the single character U+00E9 both compose to U+00E9 and so compare
    // equal.
    return toNFC(lhs) == toNFC(rhs);
}

std::string caseFold(std::string_view text)
{
    return toUtf8(fromUtf8(text).foldCase(U_FOLD_CASE_DEFAULT));
}

std::string foldedNameKey(std::string_view text)
{
    // ASCII is composed already, and its full case folding is A-Z to a-z.
    if (isAscii(text))
        return asciiLowercased(text);
    // Composing comes before folding: "E" followed by U+0301 becomes U+00C9 and then U+00E9, the
    // same key that U+00E9 itself gets.
    return toUtf8(composed(fromUtf8(text)).foldCase(U_FOLD_CASE_DEFAULT));
}

bool isControlCharacter(char32_t scalar)
{
    const auto type = u_charType(static_cast<UChar32>(scalar));
    // The zero-width joiner U+200D is a format character, so displaySafe turns it into a space as
    // well.
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

void appendUtf8(std::string &text, char32_t scalar)
{
    std::array<uint8_t, U8_MAX_LENGTH> encoded{};
    int32_t size = 0;
    // The macro does not check its input, so the caller must pass a valid scalar value. U+20AC,
    // for example, is written as the three bytes E2 82 AC.
    U8_APPEND_UNSAFE(encoded.data(), size, static_cast<UChar32>(scalar));
    text.append(reinterpret_cast<const char *>(encoded.data()), static_cast<std::size_t>(size));
}

std::optional<char32_t> firstControlCharacter(std::string_view text)
{
    int32_t index = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (index < length) {
        UChar32 scalar;
        // An ill-formed sequence is read as U+FFFD, which is no control character, so the search
        // passes over it.
        U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t *>(text.data()), index, length, scalar);
        if (isControlCharacter(static_cast<char32_t>(scalar)))
            return static_cast<char32_t>(scalar);
    }
    return std::nullopt;
}

std::string displaySafe(std::string_view text, LineFeeds lineFeeds)
{
    std::string shown;
    // This is only a starting size: one stray byte grows to the three bytes of U+FFFD.
    shown.reserve(text.size());
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t index = 0; index < length;) {
        // U8_NEXT moves index past the scalar, so its start is remembered to copy the original
        // bytes.
        const int32_t start = index;
        UChar32 scalar = 0;
        U8_NEXT(bytes, index, length, scalar);
        // A line feed is itself a control character, so it has to be recognised before the general
        // test would replace it.
        const bool keptLineFeed = scalar == U'\n' && lineFeeds == LineFeeds::kept;
        // Each scalar or ill-formed sequence takes one of three ways: copied, replaced by U+FFFD,
        // or replaced by a space. "a", a tab and "b" come out as "a b".
        if (keptLineFeed || (scalar >= 0 && !isControlCharacter(static_cast<char32_t>(scalar))))
            shown.append(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start)));
        else if (scalar < 0)
            shown.append("\xEF\xBF\xBD");
        else
            shown.push_back(' ');
    }
    return shown;
}

namespace {

bool isWhitespace(UChar32 scalar)
{
    return scalar == U'\t' || u_charType(scalar) == U_SPACE_SEPARATOR;
}

} // namespace

std::string asciiLowercased(std::string_view text)
{
    std::string lowered(text);
    // Working by bytes is enough, because every byte of a multi-byte UTF-8 sequence lies outside
    // the ASCII range and is left alone.
    for (char &c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

std::string asciiUppercased(std::string_view text)
{
    std::string raised(text);
    for (char &c : raised)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return raised;
}

std::string_view trimmedWhitespace(std::string_view text)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    int32_t start = 0;
    auto end = static_cast<int32_t>(text.size());
    while (start < end) {
        int32_t next = start;
        UChar32 scalar;
        U8_NEXT_OR_FFFD(bytes, next, end, scalar);
        if (!isWhitespace(scalar))
            break;
        start = next;
    }
    // The backward walk has start as its floor. For a text of nothing but white space the first
    // loop has already brought start to end, so this one does not run and the view is empty.
    while (end > start) {
        int32_t previous = end;
        UChar32 scalar;
        U8_PREV_OR_FFFD(bytes, start, previous, scalar);
        if (!isWhitespace(scalar))
            break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::strong_ordering localizedStandardCompare(std::string_view lhs, std::string_view rhs)
{
    if (icu::Collator *collator = threadCollator()) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result =
            collator->compareUTF8(icu::StringPiece(lhs.data(), static_cast<int32_t>(lhs.size())),
                                  icu::StringPiece(rhs.data(), static_cast<int32_t>(rhs.size())), status);
        // A tie falls through to the code points just as an error does. "file 01" and "file 1"
        // collate alike because digit runs compare by value, and the bytes then put "file 01"
        // first.
        if (U_SUCCESS(status) && result != UCOL_EQUAL)
            return result == UCOL_LESS ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return byCodePoints(lhs, rhs);
}

std::string collationLocaleId()
{
    const icu::Locale &locale = icu::Locale::getDefault();
    if (std::string_view(locale.getName()) == "en_US_POSIX")
        return "root";
    return locale.getName();
}

std::string localizedStandardSortKey(std::string_view text)
{
    // An ICU sort key holds no zero byte but its last one, so the collation part ends where the first key
    // of two ends and the raw text behind it only decides between texts that collate alike, as the code
    // point tie-break does (UTF-8 byte order is code point order).
    std::string key;
    if (icu::Collator *collator = threadCollator()) {
        const icu::UnicodeString unicode = fromUtf8(text);
        // The first call has no buffer and only returns the length needed, final zero byte
        // included; the second call writes the key.
        std::int32_t needed = collator->getSortKey(unicode, nullptr, 0);
        key.resize(static_cast<std::size_t>(needed));
        needed = collator->getSortKey(unicode, reinterpret_cast<std::uint8_t *>(key.data()), needed);
        key.resize(static_cast<std::size_t>(needed));
    }
    // The zero byte must stand before the raw text in every key. Without a collator the key is
    // just this byte and the text, which sorts by code points like the fallback in
    // localizedStandardCompare.
    if (key.empty() || key.back() != '\0')
        key.push_back('\0');
    key.append(text);
    return key;
}

std::size_t characterCount(std::string_view text)
{
    return characters(text).size();
}

// Defined here so that the header needs no ICU types.
struct TextPattern::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

TextPattern::TextPattern(std::string_view pattern, Case letterCase)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const uint32_t flags = letterCase == Case::ignored ? UREGEX_CASE_INSENSITIVE : 0;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(fromUtf8(pattern), flags, parseError, status));
    // The parse error's details are dropped; on failure pattern_ stays null, which is what isValid
    // and findAll test.
    if (U_SUCCESS(status))
        pattern_ = std::make_shared<const Compiled>(Compiled{std::move(compiled)});
}

std::vector<TextRange> TextPattern::findAll(std::string_view text) const
{
    std::vector<TextRange> found;
    if (pattern_ == nullptr)
        return found;
    UErrorCode status = U_ZERO_ERROR;
    // Over UTF-8 directly, so that ICU's native indices are byte offsets of `text`.
    UText *utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status))
        return found;
    // The compiled pattern does not change and can be shared, but a matcher holds the position of
    // a search, so each call makes its own.
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->pattern->matcher(status));
    if (U_SUCCESS(status)) {
        matcher->reset(utext);
        while (matcher->find(status) && U_SUCCESS(status)) {
            const int64_t begin = matcher->start64(status);
            const int64_t end = matcher->end64(status);
            // Stops at a range that would not fit the text and keeps the matches found so far. A
            // match of zero length is accepted, with begin equal to end.
            if (U_FAILURE(status) || begin < 0 || end < begin || static_cast<std::size_t>(end) > text.size())
                break;
            found.push_back({static_cast<std::size_t>(begin), static_cast<std::size_t>(end)});
        }
    }
    // The matcher works over utext, so it is destroyed before the text is closed. The loop above
    // leaves by break, not return, so that this close is reached.
    matcher.reset();
    utext_close(utext);
    return found;
}

std::string quotedForPattern(std::string_view text)
{
    // Every ASCII character other than a letter or digit is escaped; others are literal in ICU's syntax.
    std::string quoted;
    quoted.reserve(text.size() * 2);
    for (const char byte : text) {
        const auto code = static_cast<unsigned char>(byte);
        const bool plain = code >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= 'A' && byte <= 'Z');
        if (!plain) {
            // Control characters are written as a hexadecimal escape: a line feed becomes the four
            // characters \x0A. Other ASCII punctuation gets a backslash, so "a.b" becomes "a\.b".
            if (code < 0x20 || code == 0x7f) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
                quoted += escaped;
                continue;
            }
            quoted += '\\';
        }
        quoted += byte;
    }
    return quoted;
}

std::string_view trimmed(std::string_view text, Trim which)
{
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 scalar;
        U8_NEXT(bytesOf(text), next, length, scalar);
        if (!isMember(scalar, which))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 scalar;
        // Passing start as the lower limit keeps the walk from stepping back into what the first
        // loop removed, so end never falls below start.
        U8_PREV(bytesOf(text), start, previous, scalar);
        if (!isMember(scalar, which))
            break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::string lowercased(std::string_view text)
{
    std::string result;
    // The root locale is named because ICU would otherwise use the default locale, and Turkish
    // rules, for one, turn "I" into a dotless i.
    fromUtf8(text).toLower(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

std::string uppercased(std::string_view text)
{
    return toUtf8(fromUtf8(text).toUpper(icu::Locale::getRoot()));
}

std::string capitalised(std::string_view text)
{
    // Without a break iterator of its own, ICU finds the words by the root locale's word boundaries.
    return toUtf8(fromUtf8(text).toTitle(nullptr, icu::Locale::getRoot()));
}

std::string decodeLossy(std::string_view bytes)
{
    std::string result;
    // The round trip through UTF-16 does the replacing; well-formed text comes back with the same
    // bytes.
    fromUtf8(bytes).toUTF8String(result);
    return result;
}

std::vector<std::string_view> nonEmptyLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    const auto length = static_cast<int32_t>(text.size());
    int32_t lineStart = 0;
    int32_t index = 0;
    while (index < length) {
        const int32_t scalarStart = index;
        UChar32 scalar;
        U8_NEXT(bytesOf(text), index, length, scalar);
        if (!isLineBreak(scalar))
            continue;
        // CR LF counts as two breaks with nothing between them, and this test drops the empty
        // piece, so "a", CR, LF, "b" gives "a" and "b".
        if (scalarStart > lineStart)
            lines.push_back(text.substr(lineStart, scalarStart - lineStart));
        lineStart = index;
    }
    // The last line needs no break after it to be reported.
    if (length > lineStart)
        lines.push_back(text.substr(lineStart));
    return lines;
}

std::vector<std::string_view> characters(std::string_view text)
{
    std::vector<std::string_view> result;
    UErrorCode status = U_ZERO_ERROR;
    // Declared before the iterator, so that it is closed after it.
    std::unique_ptr<UText, TextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    // ICU calls do nothing once status holds an error, so one test covers both opens.
    if (U_FAILURE(status))
        return result;
    ubrk_setUText(iterator.get(), utext.get(), &status);
    if (U_FAILURE(status))
        return result;
    int32_t start = ubrk_first(iterator.get());
    // Boundaries over a UTF-8 text are byte offsets, and each cluster runs from one boundary to
    // the next without gaps. For "e", U+0301 and "x" they are 0, 3 and 4, which gives views of
    // three bytes and one byte.
    for (int32_t end = ubrk_next(iterator.get()); end != UBRK_DONE; end = ubrk_next(iterator.get())) {
        result.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        start = end;
    }
    return result;
}

std::optional<std::int64_t> parseInteger(std::string_view text)
{
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts no plus sign, and no minus sign for
    // an unsigned value. Only one is removed, so "+-5" fails at the second.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Read the magnitude as unsigned so that the most negative value parses too.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // The end test refuses trailing characters, as in "12a"; the error covers text without leading
    // digits and magnitudes beyond 64 bits.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    constexpr auto largest = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > largest + 1)
            return std::nullopt;
        // The magnitude 9223372036854775808 is returned as INT64_MIN directly, since it has no
        // positive signed counterpart that could be negated.
        return magnitude == largest + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > largest)
        return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

} // namespace corvane
