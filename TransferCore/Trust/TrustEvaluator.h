#pragma once

// Judges a presented host key against the record accepted earlier for the endpoint. Pure functions: no
// storage, no network, no state; any thread.
//
// Fingerprints are "SHA256:" and the unpadded Base64 of the key's digest as the SSH layer forms them, or an
// older form stored earlier: an algorithm prefix is optional, and a digest written as colon-separated
// hexadecimal compares without regard to letter case, while any other digest (Base64) compares exactly.

#include "TransferCore/Trust/TrustDecision.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvane::TrustEvaluator {

struct FingerprintParts {
    std::string algorithm; // lower-cased; empty when the text names none
    std::string digest;

    friend bool operator==(const FingerprintParts &, const FingerprintParts &) = default;
};

// unknownHost without a stored record; trusted when the fingerprints match and the key types are the same
// text; changed otherwise. The record's endpoint and acceptance date play no part.
TrustDecision evaluate(std::string_view fingerprint, std::string_view keyType,
                       const std::optional<TrustRecord> &stored);

// Whether two fingerprint texts denote the same key.
bool fingerprintsMatch(std::string_view a, std::string_view b);

// "SHA256:AbC" is sha256 and AbC; a text before the first ":" names an algorithm only when it is made of
// letters and numbers and is not all hexadecimal digits, so "aa:bb:cc" and "SHA-256:x" are bare digests.
FingerprintParts splitFingerprint(std::string_view text);

// Whether a digest is hexadecimal digits separated by colons (at least one colon, nothing else).
bool isColonHex(std::string_view digest);

} // namespace corvane::TrustEvaluator
