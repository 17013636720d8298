/*
 * Checks the JSON form and the equality of the mutations an intent can hold. A table of good forms
 * is run in both directions, and a table of bad ones must end in a decoding error. The plain tests
 * then settle what the reader ignores, how paths compare, and which change makes two intents
 * differ or closes one.
 */
#include <ostream>

#include <gtest/gtest.h>

#include "TransferCore/DecodingError.h"
#include "TransferCore/JsonFields.h"
#include "TransferCore/OperationIntent.h"
#include "tests/support/CaughtError.h"

namespace corvane {
namespace {

using Mutation = OperationIntent::Mutation;

struct MutationForm {
    const char *name;
    Mutation mutation;
    // Compared with the encoder's output as exact text, so it must have the same key order and no
    // spaces.
    const char *json;

    // The case name stands for the row in test listings.
    friend void PrintTo(const MutationForm &row, std::ostream *out) { *out << row.name; }
};

class MutationFormTest : public ::testing::TestWithParam<MutationForm> {};

TEST_P(MutationFormTest, EncodesAsOneKeyNamingTheCase)
{
    const MutationForm &form = GetParam();
    EXPECT_EQ(Json(form.mutation).dump(), form.json);
    // Reads the expected text and not the encoder's output, so a mistake made alike in writing and
    // reading cannot hide.
    EXPECT_EQ(Json::parse(form.json).get<Mutation>(), form.mutation);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MutationFormTest,
    ::testing::Values(
        MutationForm{"rename", OperationIntent::Rename{"/a", "/b"}, R"({"rename":{"from":"/a","to":"/b"}})"},
        MutationForm{"delete", OperationIntent::Delete{"/a"}, R"({"delete":{"path":"/a"}})"},
        MutationForm{"finalizeUpload", OperationIntent::FinalizeUpload{"/t.corvane-part-1", "/t"},
                     R"({"finalizeUpload":{"partial":"/t.corvane-part-1","target":"/t"}})"}),
    [](const auto &info) { return std::string(info.param.name); });

struct BadMutation {
    const char *name;
    const char *json;
    const char *message; // empty: any decoding error

    // The case name stands for the row in test listings.
    friend void PrintTo(const BadMutation &row, std::ostream *out) { *out << row.name; }
};

class BadMutationTest : public ::testing::TestWithParam<BadMutation> {};

TEST_P(BadMutationTest, IsRefused)
{
    // The decoded value is thrown away, because the row is about the exception alone.
    const auto error =
        test::caught<DecodingError>([] { (void)Json::parse(GetParam().json).get<Mutation>(); });
    // Stops the test here when nothing was caught, since the error is dereferenced below.
    ASSERT_TRUE(error);
    if (*GetParam().message) {
        EXPECT_STREQ(error->what(), GetParam().message);
    }
}

// Only known case names are counted: "move" is not one, so that row has zero cases and gets the
// same message as the row with two. The last two rows name one valid case and fail on its fields,
// where any decoding error will do.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadMutationTest,
    ::testing::Values(BadMutation{"twoCases", R"({"delete":{"path":"/a"},"rename":{"from":"/a","to":"/b"}})",
                                  "Invalid number of keys found, expected one."},
                      BadMutation{"noCase", R"({"move":{"from":"/a","to":"/b"}})",
                                  "Invalid number of keys found, expected one."},
                      BadMutation{"missingPath", R"({"rename":{"from":"/a"}})", ""},
                      BadMutation{"pathNotText", R"({"delete":{"path":7}})", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OperationIntentTest, OtherMembersBesideOneCaseAreIgnored)
{
    // Unknown members are skipped both beside the case and inside it, so "note" does not count as
    // a second case and "why" does no harm.
    EXPECT_EQ(Json::parse(R"({"delete":{"path":"/a","why":"old"},"note":1})").get<Mutation>(),
              Mutation(OperationIntent::Delete{"/a"}));
}

TEST(OperationIntentTest, PathsCompareAsComposedTextAndNothingElse)
{
    // The accented letter is one code point here and a letter plus combining accent below, yet the
    // paths are equal. A trailing slash or another letter case still makes them differ.
    const Mutation precomposed = OperationIntent::Delete{"/caf\u00e9"};
    EXPECT_EQ(precomposed, Mutation(OperationIntent::Delete{"/cafe\u0301"}));
    EXPECT_NE(Mutation(OperationIntent::Delete{"/a"}), Mutation(OperationIntent::Delete{"/a/"}));
    EXPECT_NE(Mutation(OperationIntent::Delete{"/a"}), Mutation(OperationIntent::Delete{"/A"}));
    EXPECT_NE(Mutation(OperationIntent::Rename{"/a", "/b"}), Mutation(OperationIntent::Delete{"/a"}));
    EXPECT_EQ(Mutation(OperationIntent::Rename{"/a", "/b"}), Mutation(OperationIntent::Rename{"/a", "/b"}));
    // The same two paths in swapped roles are a different rename.
    EXPECT_NE(Mutation(OperationIntent::Rename{"/a", "/b"}), Mutation(OperationIntent::Rename{"/b", "/a"}));
}

TEST(OperationIntentTest, EqualWhenAllFiveFieldsAre)
{
    const OperationIntent intent{Uuid::random(), OperationIntent::Delete{"/a"},
                                 SourceSnapshot{1, std::nullopt, std::nullopt}, std::nullopt,
                                 OperationIntent::State::inFlight};
    // A copy keeps the random identifier. A second intent built from scratch would get another one
    // and differ before its state was touched.
    OperationIntent other = intent;
    EXPECT_EQ(other, intent);
    EXPECT_TRUE(intent.isOpen());
    // Changing the state alone is enough to break equality, and it also turns isOpen() from true
    // to false.
    other.state = OperationIntent::State::confirmed;
    EXPECT_NE(other, intent);
    EXPECT_FALSE(other.isOpen());
    EXPECT_EQ(toString(OperationIntent::State::notPerformed), "notPerformed");
}

} // namespace
} // namespace corvane
