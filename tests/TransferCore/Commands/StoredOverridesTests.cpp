/*
 * Keyboard overrides are turned into JSON text and back. Writing is held to exact strings, because
 * the order of commands and modifiers and the escaping are fixed. Reading is table driven and more
 * lenient about form, yet one malformed binding refuses the whole text with a DecodingError. A
 * closing test feeds the writer's output to the reader.
 */
#include "TransferCore/Commands/StoredOverrides.h"

#include "TransferCore/DecodingError.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using C = AppCommand;
using M = KeyModifier;

TEST(StoredOverridesTest, WrittenCompactInCatalogueOrderWithEscapedSlashes)
{
    // No overrides still gives a document, "{}", which differs from the std::nullopt returned when
    // writing fails.
    EXPECT_EQ(StoredOverrides::encode({}), "{}");
    // The input names copy before view, but view is written first: output order does not follow
    // the caller's order.
    EXPECT_EQ(StoredOverrides::encode({{C::copy, KeyBinding{"f5", {}}}, {C::view, std::nullopt}}),
              R"({"view":null,"copy":{"key":"f5","modifiers":[]}})");
    // Modifiers have a fixed order as well: shift, command goes in and command, shift comes out.
    // The raw string shows the backslash that is really written before the slash.
    EXPECT_EQ(StoredOverrides::encode({{C::preview, KeyBinding{"/", {M::shift, M::command}}}}),
              R"({"preview":{"key":"\/","modifiers":["command","shift"]}})");
    EXPECT_EQ(StoredOverrides::encode({{C::preview, KeyBinding{"\xff", {}}}}), std::nullopt)
        << "a key name that is not UTF-8 cannot be written";
}

// A stored text and what it reads as: the overrides, or none when the whole text is refused.
struct DecodeCase {
    const char *name;
    std::string_view text;
    std::optional<BindingSet::Overrides> expected;
};

class StoredOverridesDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(StoredOverridesDecodeTest, ReadsAsWrittenOrNotAtAll)
{
    const auto &row = GetParam();
    // An expected value that is present but empty, as in the "{}" row, means a successful read
    // with no overrides; only std::nullopt stands for a refusal.
    if (row.expected) {
        EXPECT_EQ(StoredOverrides::decode(row.text), *row.expected);
    } else {
        EXPECT_THROW(StoredOverrides::decode(row.text), DecodingError);
    }
}

// An unknown command name is dropped, but its binding is still checked: copyAll with a complete
// binding leaves view intact, whereas copyAll without modifiers refuses the view entry too. Names
// match by exact case, so "Copy" counts as unknown and gives an empty result, not an error.
// AppCommand::remove is stored as "delete", which makes that spelling part of the format.
INSTANTIATE_TEST_SUITE_P(
    Texts, StoredOverridesDecodeTest,
    ::testing::Values(
        DecodeCase{"empty", "{}", BindingSet::Overrides{}},
        DecodeCase{"nullUnbinds", R"({"view":null})", BindingSet::Overrides{{C::view, std::nullopt}}},
        DecodeCase{"escapedSlash", R"({"preview":{"key":"\/","modifiers":["shift","command"]}})",
                   BindingSet::Overrides{{C::preview, KeyBinding{"/", {M::shift, M::command}}}}},
        DecodeCase{"plainSlash", R"({"preview":{"key":"/","modifiers":["command","shift"]}})",
                   BindingSet::Overrides{{C::preview, KeyBinding{"/", {M::shift, M::command}}}}},
        DecodeCase{"anyOrderAndWhitespace",
                   "{ \"copy\" :\n { \"modifiers\" : [ \"option\" ], \"key\" : \"f5\" } }",
                   BindingSet::Overrides{{C::copy, KeyBinding{"f5", {M::option}}}}},
        DecodeCase{"repeatedModifiersCollapse", R"({"copy":{"key":"c","modifiers":["shift","shift"]}})",
                   BindingSet::Overrides{{C::copy, KeyBinding{"c", {M::shift}}}}},
        DecodeCase{"otherMembersIgnored", R"({"copy":{"key":"c","modifiers":[],"note":1}})",
                   BindingSet::Overrides{{C::copy, KeyBinding{"c", {}}}}},
        DecodeCase{"unknownCommandDropped", R"({"copyAll":{"key":"c","modifiers":[]},"view":null})",
                   BindingSet::Overrides{{C::view, std::nullopt}}},
        DecodeCase{"commandNameIsCaseSensitive", R"({"Copy":null})", BindingSet::Overrides{}},
        DecodeCase{"deleteIsStoredByItsRawName", R"({"delete":null})",
                   BindingSet::Overrides{{C::remove, std::nullopt}}},
        DecodeCase{"badModifierRefusesAll", R"({"view":null,"copy":{"key":"c","modifiers":["hyper"]}})",
                   std::nullopt},
        DecodeCase{"badBindingUnderUnknownNameRefusesAll", R"({"view":null,"copyAll":{"key":"c"}})",
                   std::nullopt},
        DecodeCase{"missingModifiers", R"({"copy":{"key":"c"}})", std::nullopt},
        DecodeCase{"missingKey", R"({"copy":{"modifiers":[]}})", std::nullopt},
        DecodeCase{"keyNotText", R"({"copy":{"key":5,"modifiers":[]}})", std::nullopt},
        DecodeCase{"modifiersNotArray", R"({"copy":{"key":"c","modifiers":"shift"}})", std::nullopt},
        DecodeCase{"bindingNotObject", R"({"copy":"f5"})", std::nullopt},
        DecodeCase{"array", R"([{"copy":null}])", std::nullopt},
        DecodeCase{"notJson", "copy=f5", std::nullopt},
        DecodeCase{"cutShort", R"({"copy":{"key":"c","modi)", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StoredOverridesTest, WhatIsWrittenReadsBack)
{
    // Picked for what could get lost on the way: a command stored under another name, a backslash
    // and a slash that are escaped in the text, an empty modifier list and a command with no key.
    const BindingSet::Overrides overrides{{C::remove, KeyBinding{"deleteforward", {M::command, M::option}}},
                                          {C::fillWindow, KeyBinding{"\\", {M::control}}},
                                          {C::back, KeyBinding{"/", {}}},
                                          {C::copy, std::nullopt}};
    const auto text = StoredOverrides::encode(overrides);
    // The text is dereferenced next, so a failed write has to end the test here.
    ASSERT_TRUE(text);
    EXPECT_EQ(StoredOverrides::decode(*text), overrides);
}

} // namespace
} // namespace corvane
