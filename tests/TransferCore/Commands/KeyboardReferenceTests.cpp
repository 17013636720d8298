/*
 * The shortcut reference that a BindingSet prints is compared with text files written out in full,
 * for both presets and for one preset with overrides applied. A second test looks at the separate
 * closing section, which is empty for one preset and checked at its two ends for the other.
 */
#include "TransferCore/Commands/BindingSet.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace corvane {
namespace {

using C = AppCommand;
using M = KeyModifier;

std::string readFixture(const std::string &name)
{
    // Binary mode keeps line endings as stored, so the comparison is byte for byte. A file that
    // cannot be opened yields an empty string.
    std::ifstream file(test::fixturePath("keyboard/" + name), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct ReferenceCase {
    const char *name;
    BindingSet bindings;
    const char *fixture;
};

class KeyboardReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(KeyboardReferenceTest, TheReferenceTextIsTheWrittenOutLayout)
{
    const std::string expected = readFixture(GetParam().fixture);
    // Tells a missing or empty fixture apart from a wrong layout.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(GetParam().bindings.referenceText(), expected);
}

// In the overrides row, std::nullopt leaves copy without a key, while the other two entries
// replace a binding.
INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyboardReferenceTest,
    ::testing::Values(ReferenceCase{"totalCommander", BindingSet(BindingSet::Preset::totalCommander),
                                    "totalCommander.txt"},
                      ReferenceCase{"macOS", BindingSet(BindingSet::Preset::macOS), "macOS.txt"},
                      ReferenceCase{"totalCommanderWithOverrides",
                                    BindingSet(BindingSet::Preset::totalCommander,
                                               {{C::copy, std::nullopt},
                                                {C::sendTo, KeyBinding{"s", {M::command, M::option}}},
                                                {C::preview, KeyBinding{"/", {M::shift, M::command}}}}),
                                    "totalCommander-overrides.txt"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KeyboardReferenceTest, OnlyTotalCommanderHasTheClosingSection)
{
    EXPECT_EQ(BindingSet(BindingSet::Preset::macOS).alternatesText(), "");
    const std::string closing = BindingSet(BindingSet::Preset::totalCommander).alternatesText();
    // Only the start and end are pinned, so entries between them may change without breaking this
    // test.
    EXPECT_TRUE(closing.starts_with("\nAlso, in the listing\n  Rename")) << closing;
    EXPECT_TRUE(closing.ends_with("  Delete without the Trash                Shift+Del\n")) << closing;
}

} // namespace
} // namespace corvane
