/*
 * Judges a presented host key by its fingerprint and key type against an optional stored record
 * and returns the verdict as a value. The verdict rests on fingerprintsMatch, which splits both
 * texts into algorithm and digest and ignores letter case in the digests only when both are
 * colon-separated hexadecimal. Nothing is kept between calls, so they can come in any order.
 */
#include "TransferCore/Trust/TrustEvaluator.h"

#include "TransferCore/UnicodeText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace corvane::TrustEvaluator {
namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A letter or a number as Unicode classes them, judged by the character's first scalar.
bool isLetterOrNumber(std::string_view character)
{
    // U8_NEXT reads a first byte without checking for one, so the view must not be empty; the
    // clusters from characters never are.
    int32_t index = 0;
    UChar32 scalar;
    U8_NEXT(reinterpret_cast<const uint8_t *>(character.data()), index,
            static_cast<int32_t>(character.size()), scalar);
    if (scalar < 0)
        return false;
    const int8_t type = u_charType(scalar);
    return u_isalpha(scalar) || type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
           type == U_OTHER_NUMBER;
}

bool namesAlgorithm(std::string_view prefix)
{
    if (prefix.empty())
        return false;
    const auto clusters = characters(prefix);
    // "md5" passes because m is no hexadecimal digit, while the "aa" of "aa:bb" fails and stays
    // part of the digest.
    return std::all_of(clusters.begin(), clusters.end(), isLetterOrNumber) &&
           std::any_of(clusters.begin(), clusters.end(),
                       [](std::string_view c) { return c.size() != 1 || !isHexDigit(c.front()); });
}

} // namespace

TrustDecision evaluate(std::string_view fingerprint, std::string_view keyType,
                       const std::optional<TrustRecord> &stored)
{
    if (!stored)
        return {TrustDecision::UnknownHost{std::string(fingerprint), std::string(keyType)}};
    // Key types compare as exact text, so a matching fingerprint under another key type ends as
    // Changed.
    if (fingerprintsMatch(stored->fingerprint, fingerprint) && stored->keyType == keyType)
        return {TrustDecision::Trusted{*stored}};
    return {TrustDecision::Changed{*stored, std::string(fingerprint), std::string(keyType)}};
}

bool fingerprintsMatch(std::string_view a, std::string_view b)
{
    const FingerprintParts first = splitFingerprint(a);
    const FingerprintParts second = splitFingerprint(b);
    // A missing prefix gives an empty algorithm, which equals only another missing one.
    if (first.algorithm != second.algorithm)
        return false;
    if (isColonHex(first.digest) && isColonHex(second.digest))
        return asciiLowercased(first.digest) == asciiLowercased(second.digest);
    return first.digest == second.digest;
}

FingerprintParts splitFingerprint(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || !namesAlgorithm(text.substr(0, colon)))
        return {"", std::string(text)};
    // Only the first colon cuts: "MD5:aa:bb" gives md5 and "aa:bb".
    return {lowercased(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

bool isColonHex(std::string_view digest)
{
    return digest.find(':') != std::string_view::npos &&
           std::all_of(digest.begin(), digest.end(), [](char c) { return c == ':' || isHexDigit(c); });
}

} // namespace corvane::TrustEvaluator
