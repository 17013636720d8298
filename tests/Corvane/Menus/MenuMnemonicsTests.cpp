// Which letter opens each menu of the bar with Alt, as a table of bindings and the titles they give.

#include "Corvane/Menus/MenuMnemonics.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvane {
namespace {

using C = AppCommand;
using M = KeyModifier;
using Preset = BindingSet::Preset;

// The third field of each spec holds the commands that open that menu. Panes has two of them,
// while Selection and Tools have none, so no Alt key can be their own and they depend on a letter
// that is still free.
std::vector<MenuSpec> barMenus()
{
    return {
        {"File", {}, {C::menuFile}}, {"View", {}, {C::menuView}}, {"Panes", {}, {C::menuPanes, C::showMenu}},
        {"Selection", {}, {}},       {"Tools", {}, {}},           {"Help", {}, {C::menuHelp}}};
}

// The bindings are a function so that each BindingSet is built inside the running test and not
// when the parameter list is made.
struct MnemonicCase {
    const char *name;
    std::function<BindingSet()> bindings;
    std::vector<MenuSpec> menus;
    std::string shown; // the titles as marked, joined by spaces
};

class MenuMnemonicsTest : public testing::TestWithParam<MnemonicCase> {};

TEST_P(MenuMnemonicsTest, NoTitleShowsALetterWhoseAltKeyRunsSomethingElse)
{
    const std::vector<MenuSpec> &menus = GetParam().menus;
    // One entry comes back for each menu, in the order of the menus, and an empty one means no
    // letter is left. The size is asserted next because the loop indexes both lists together.
    const std::vector<std::optional<QChar>> letters = MenuMnemonics::letters(menus, GetParam().bindings());
    ASSERT_EQ(letters.size(), menus.size());
    QStringList shown;
    for (std::size_t index = 0; index < menus.size(); ++index)
        shown.push_back(MenuMnemonics::marked(menus[index].title, letters[index]));
    // Compared as std::string, which a failing check prints as readable text.
    EXPECT_EQ(shown.join(QLatin1Char(' ')).toStdString(), GetParam().shown);
}

// Starts from the preset and sets the keys in the order given. The pairs put the command first,
// while setBinding takes the key first.
BindingSet overridden(Preset preset, std::vector<std::pair<AppCommand, KeyBinding>> keys)
{
    BindingSet bindings(preset);
    for (const auto &[command, key] : keys)
        bindings.setBinding(key, command);
    return bindings;
}

INSTANTIATE_TEST_SUITE_P(
    Bindings, MenuMnemonicsTest,
    testing::Values(MnemonicCase{"StandardFirstLetters", [] { return BindingSet(Preset::macOS); }, barMenus(),
                                 "&File &View &Panes &Selection &Tools &Help"},
                    // Alt+S opens View and Alt+C Panes there: Selection takes its next free letter.
                    MnemonicCase{"TotalCommanderLeavesAltSToView",
                                 [] { return BindingSet(Preset::totalCommander); }, barMenus(),
                                 "&File &View &Panes S&election &Tools &Help"},
                    MnemonicCase{"AnOverrideOnAltTMovesTools",
                                 [] {
                                     // Alt+T now runs refresh, which does not open Tools, so T is
                                     // passed over and the next letter of the title is marked:
                                     // "T&ools".
                                     return overridden(Preset::macOS, {{C::refresh, {"t", {M::option}}}});
                                 },
                                 barMenus(), "&File &View &Panes &Selection T&ools &Help"},
                    // Alt+Shift+T and Ctrl+Alt+T are other keys: T stays free.
                    MnemonicCase{"OnlyAltAloneTakesALetter",
                                 [] {
                                     return overridden(Preset::macOS,
                                                       {{C::refresh, {"t", {M::option, M::shift}}},
                                                        {C::newTab, {"t", {M::option, M::command}}}});
                                 },
                                 barMenus(), "&File &View &Panes &Selection &Tools &Help"},
                    MnemonicCase{"AMenusOwnKeyNeedNotBeItsFirstLetter",
                                 [] {
                                     // With the preset alone Help is marked at H. A key bound to
                                     // the menu's own command goes before the first letter, so
                                     // Alt+L puts the mark on the l.
                                     return overridden(Preset::macOS, {{C::menuHelp, {"l", {M::option}}}});
                                 },
                                 barMenus(), "&File &View &Panes &Selection &Tools He&lp"},
                    MnemonicCase{"NoLetterLeft",
                                 [] {
                                     // Both titles have only the letters A and B, and both Alt
                                     // keys are taken, so neither gets a mark. The ampersand that
                                     // belongs to the second title is still doubled, because Qt
                                     // would otherwise read it as the sign of a mnemonic.
                                     return overridden(Preset::macOS, {{C::refresh, {"a", {M::option}}},
                                                                       {C::newTab, {"b", {M::option}}}});
                                 },
                                 std::vector<MenuSpec>{{"Ab", {}, {}}, {"A & B", {}, {}}}, "Ab A && B"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
