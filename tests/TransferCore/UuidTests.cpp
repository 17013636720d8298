/*
 * Checks that identifiers survive the trip between text, bytes and JSON. The table of texts pins
 * down which spellings parse() accepts and that toString() gives the hyphenated upper-case form;
 * the other tests look at the bits and uniqueness of random identifiers and at the JSON
 * conversion, which uses the same text and reports bad input as a DecodingError.
 */
#include "TransferCore/Uuid.h"

#include "TransferCore/DecodingError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace corvane {
namespace {

struct UuidTextCase {
    std::string name;
    std::string text;
    std::optional<std::string> canonical; // none: refused
};

class UuidTextTest : public testing::TestWithParam<UuidTextCase> {};

TEST_P(UuidTextTest, ParsesToCanonicalUpperCase)
{
    const auto parsed = Uuid::parse(GetParam().text);
    // Stops the test if only one side has a value, so the dereference of the expected text below
    // is valid.
    ASSERT_EQ(parsed.has_value(), GetParam().canonical.has_value());
    if (parsed) {
        EXPECT_EQ(parsed->toString(), *GetParam().canonical);
    }
}

// Only the hyphenated 8-4-4-4-12 form is accepted, in either case. The misplaced hyphen keeps the
// length at 36 but makes the first group 7 digits long, so a length check alone would not catch
// it.
INSTANTIATE_TEST_SUITE_P(
    Texts, UuidTextTest,
    testing::Values(UuidTextCase{"upperCase", "6F9619FF-8B86-D011-B42D-00C04FC964FF",
                                 "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                    UuidTextCase{"lowerCase", "6f9619ff-8b86-d011-b42d-00c04fc964ff",
                                 "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                    UuidTextCase{"nil", "00000000-0000-0000-0000-000000000000",
                                 "00000000-0000-0000-0000-000000000000"},
                    UuidTextCase{"withoutHyphens", "6F9619FF8B86D011B42D00C04FC964FF", std::nullopt},
                    UuidTextCase{"hyphenMisplaced", "6F9619F-F8B86-D011-B42D-00C04FC964FF", std::nullopt},
                    UuidTextCase{"notHex", "6F9619FF-8B86-D011-B42D-00C04FC964FG", std::nullopt},
                    UuidTextCase{"inBraces", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", std::nullopt},
                    UuidTextCase{"empty", "", std::nullopt}),
    [](const auto &info) { return info.param.name; });

TEST(UuidTest, RandomIdentifiersAreVersion4AndDistinct)
{
    std::set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid uuid = Uuid::random();
        // The upper four bits of byte 6 hold the version.
        EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
        // The top two bits of byte 8 must be 1 and 0, the standard UUID variant; the mask ignores
        // the six random bits below them.
        EXPECT_EQ(uuid.bytes()[8] & 0xC0, 0x80);
        seen.insert(uuid);
    }
    // A set drops duplicates, so any repeated identifier would make it smaller than the number of
    // rounds.
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(UuidTest, JsonIsTheCanonicalText)
{
    const Uuid uuid = Uuid::random();
    EXPECT_EQ(nlohmann::json(uuid), uuid.toString());
    EXPECT_EQ(nlohmann::json(uuid).get<Uuid>(), uuid);
    // Both a string that is no UUID and a value that is no string end in the same error type, so
    // callers need to handle just one.
    EXPECT_THROW((void)nlohmann::json("item-1").get<Uuid>(), DecodingError);
    EXPECT_THROW((void)nlohmann::json(12).get<Uuid>(), DecodingError);
}

} // namespace
} // namespace corvane
