/*
 * Checks the decision made about a server's host key and the fingerprint comparison beneath it.
 * evaluate() weighs the presented fingerprint and key type against an optional stored record and
 * answers with an unknown host, a match or a change, each carrying the data behind it. The
 * remaining tests take the comparison apart: splitting off an algorithm prefix, recognising
 * colon-separated hex, and deciding from these whether letter case matters.
 */
#include "TransferCore/Trust/TrustEvaluator.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

const Endpoint serverEndpoint{"ssh.example", 22, TransferProtocol::sftp};
const std::string presented = "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU";

// The defaults match what the tests present as key type, so each test states only the part of the
// record that should differ.
TrustRecord record(std::string fingerprint, std::string keyType = "ssh-ed25519",
                   Endpoint endpoint = serverEndpoint)
{
    return TrustRecord{std::move(endpoint), std::move(keyType), std::move(fingerprint),
                       dateFromWholeSecondsSince1970(1'700'000'000)};
}

TEST(TrustEvaluatorTest, UnknownHostCarriesThePresentedKey)
{
    // No stored record means an unknown host, not a changed one.
    const TrustDecision decision = TrustEvaluator::evaluate(presented, "ssh-ed25519", std::nullopt);
    EXPECT_EQ(decision, (TrustDecision{TrustDecision::UnknownHost{presented, "ssh-ed25519"}}));
    EXPECT_FALSE(decision.isTrusted());
}

TEST(TrustEvaluatorTest, TrustedWhateverTheDateOrEndpointOfTheRecord)
{
    // evaluate() is given no endpoint to compare with, so a record for another host, port and
    // protocol still matches; choosing the right record is up to the caller.
    const TrustRecord stored =
        record(presented, "ssh-ed25519", Endpoint{"elsewhere", 2222, TransferProtocol::scp});
    const TrustDecision decision = TrustEvaluator::evaluate(presented, "ssh-ed25519", stored);
    EXPECT_EQ(decision, (TrustDecision{TrustDecision::Trusted{stored}}));
    EXPECT_TRUE(decision.isTrusted());
}

TEST(TrustEvaluatorTest, ChangedWhenTheKeyTypeOrFingerprintDiffers)
{
    // The fingerprint is identical here, so the key type alone is enough to make it a change.
    const TrustRecord otherType = record(presented, "ssh-rsa");
    EXPECT_EQ(TrustEvaluator::evaluate(presented, "ssh-ed25519", otherType),
              (TrustDecision{TrustDecision::Changed{otherType, presented, "ssh-ed25519"}}));
    // Differs from the presented fingerprint in the letter case of its digest only, which in
    // base64 means different bytes.
    const TrustRecord lowerDigest = record("SHA256:47deqpj8hbsa+/timw+5jceuqerkm5nmpjwzg3hsufu");
    EXPECT_EQ(TrustEvaluator::evaluate(presented, "ssh-ed25519", lowerDigest),
              (TrustDecision{TrustDecision::Changed{lowerDigest, presented, "ssh-ed25519"}}));
}

struct MatchCase {
    const char *name;
    const char *a;
    const char *b;
    bool matches;
};

class FingerprintMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(FingerprintMatchTest, ComparesAlgorithmAndDigestEitherWayRound)
{
    // Both orders are checked because the result must not depend on which side is the stored one.
    EXPECT_EQ(TrustEvaluator::fingerprintsMatch(GetParam().a, GetParam().b), GetParam().matches);
    EXPECT_EQ(TrustEvaluator::fingerprintsMatch(GetParam().b, GetParam().a), GetParam().matches);
}

// The algorithm is compared without regard to case, the digest only if it is colon hex.
// "MD5:AA:BB" splits into "md5" and "AA:BB", which equals "aa:bb" as hex; "AA" has no colon, so it
// is compared exactly and differs from "aa". A fingerprint naming an algorithm never equals the
// same digest without one.
INSTANTIATE_TEST_SUITE_P(Cases, FingerprintMatchTest,
                         testing::Values(MatchCase{"algorithmInAnyCase", "SHA256:abc", "sha256:abc", true},
                                         MatchCase{"base64IsCaseSensitive", "SHA256:abc", "SHA256:ABC",
                                                   false},
                                         MatchCase{"prefixedColonHex", "MD5:AA:BB", "md5:aa:bb", true},
                                         MatchCase{"bareColonHex", "aa:bb", "AA:BB", true},
                                         MatchCase{"algorithmAgainstNone", "SHA256:abc", "abc", false},
                                         MatchCase{"noColonIsNotHex", "AA", "aa", false},
                                         MatchCase{"otherAlgorithm", "MD5:aa:bb", "SHA256:aa:bb", false},
                                         MatchCase{"bothEmpty", "", "", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TrustEvaluatorTest, SplitsOnlyAnAlgorithmPrefix)
{
    using Parts = TrustEvaluator::FingerprintParts;
    // The algorithm comes back in lower case, the digest untouched.
    EXPECT_EQ(TrustEvaluator::splitFingerprint("SHA256:AbC"), (Parts{"sha256", "AbC"}));
    EXPECT_EQ(TrustEvaluator::splitFingerprint("MD5:aa:bb"), (Parts{"md5", "aa:bb"}));
    // The whole text is colon hex, so "aa" is the first byte of the digest and not an algorithm.
    EXPECT_EQ(TrustEvaluator::splitFingerprint("aa:bb:cc"), (Parts{"", "aa:bb:cc"}));
    // A hyphen in front of the colon, or nothing at all as in the next case, makes no algorithm,
    // and the text stays whole.
    EXPECT_EQ(TrustEvaluator::splitFingerprint("SHA-256:x"), (Parts{"", "SHA-256:x"}));
    EXPECT_EQ(TrustEvaluator::splitFingerprint(":x"), (Parts{"", ":x"}));
    EXPECT_EQ(TrustEvaluator::splitFingerprint("noColon"), (Parts{"", "noColon"}));
    // Letters outside ASCII count as an algorithm name too and are lower-cased like the others.
    EXPECT_EQ(TrustEvaluator::splitFingerprint("\u00C9T\u00C9:d"), (Parts{"\u00E9t\u00E9", "d"}));
}

TEST(TrustEvaluatorTest, ColonHexNeedsAColonAndHexDigitsOnly)
{
    EXPECT_TRUE(TrustEvaluator::isColonHex("aa:BB:09"));
    // Only the characters are checked, not their grouping in pairs, so a lone colon passes.
    EXPECT_TRUE(TrustEvaluator::isColonHex(":"));
    EXPECT_FALSE(TrustEvaluator::isColonHex(""));
    EXPECT_FALSE(TrustEvaluator::isColonHex("aabb"));
    EXPECT_FALSE(TrustEvaluator::isColonHex("aa:bg"));
}

} // namespace
} // namespace corvane
