#include "TransferCore/Commands/BindingSet.h"

#include <gtest/gtest.h>

#include <set>

namespace corvane {
namespace {

using C = AppCommand;
using M = KeyModifier;
using Preset = BindingSet::Preset;

std::string names(const std::vector<AppCommand> &commands)
{
    std::string text;
    for (const AppCommand command : commands)
        text += (text.empty() ? "" : " ") + std::string(toString(command));
    return text;
}

struct RoutedCase {
    const char *name;
    Preset preset;
    std::vector<AppCommand> routed;
};

class MonitorRoutedTest : public ::testing::TestWithParam<RoutedCase> {};

TEST_P(MonitorRoutedTest, ThePresetsRouteTheirListedCommandsToTheMonitor)
{
    const BindingSet set(GetParam().preset);
    std::vector<AppCommand> routed;
    for (const AppCommand command : allCases<AppCommand>()) {
        if (set.isMonitorRouted(command))
            routed.push_back(command);
    }
    EXPECT_EQ(names(routed), names(GetParam().routed));
}

INSTANTIATE_TEST_SUITE_P(
    Presets, MonitorRoutedTest,
    ::testing::Values(RoutedCase{"totalCommander",
                                 Preset::totalCommander,
                                 {C::viewInternal, C::clipboardCopy, C::clipboardCut, C::clipboardPaste,
                                  C::copyNames, C::selectAll, C::deselectAll, C::preview, C::insertName,
                                  C::insertPath, C::connections, C::newConnection}},
                      RoutedCase{"macOS",
                                 Preset::macOS,
                                 {C::view, C::viewInternal, C::clipboardCopy, C::clipboardCut,
                                  C::clipboardPaste, C::copyNames, C::selectAll, C::deselectAll,
                                  C::markAndMoveDown, C::markItem, C::refresh, C::rename, C::insertName,
                                  C::insertPath, C::connections, C::newConnection}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BindingSetTest, PresetTablesBindEightyFiveCommandsEachOnce)
{
    for (const Preset preset : allCases<Preset>()) {
        SCOPED_TRACE(toString(preset));
        const auto &table = BindingSet::defaultBindings(preset);
        EXPECT_EQ(table.size(), 85u);
        std::set<std::pair<std::string, std::uint8_t>> bindings;
        for (const auto &[command, binding] : table)
            bindings.emplace(binding.key, binding.modifiers.bits());
        EXPECT_EQ(bindings.size(), 85u) << "no two commands of one table share a binding";
        for (const C unbound : {C::packToOtherPane, C::unpackToOtherPane, C::menuFile, C::menuView,
                                C::menuPanes, C::menuHelp, C::services})
            EXPECT_FALSE(table.contains(unbound)) << toString(unbound);
    }
    const BindingSet totalCommander(Preset::totalCommander);
    EXPECT_EQ(totalCommander.binding(C::copy), (KeyBinding{"f5", {}}));
    EXPECT_EQ(totalCommander.binding(C::services), std::nullopt);
    EXPECT_EQ(totalCommander.binding(C::preview), (KeyBinding{"y", {M::command}}));
    const BindingSet macOS(Preset::macOS);
    EXPECT_EQ(macOS.binding(C::copy), (KeyBinding{"c", {M::option, M::command}}));
    EXPECT_EQ(macOS.binding(C::preview), (KeyBinding{"space", {}}));
    EXPECT_EQ(macOS.binding(C::pack), totalCommander.binding(C::pack));
    EXPECT_EQ(BindingSet::alternateBindings().size(), 20u);
    EXPECT_EQ(BindingSet::reservedBindings().size(), 11u);
}

// One change through setBinding and the override entry it leaves.
struct SetBindingCase {
    const char *name;
    AppCommand command;
    std::optional<KeyBinding> binding;
    bool entryExpected;
    std::optional<KeyBinding> bindingAfter;
};

class SetBindingTest : public ::testing::TestWithParam<SetBindingCase> {};

TEST_P(SetBindingTest, AnEntryIsKeptOnlyWhereTheCommandDepartsFromItsDefault)
{
    const auto &row = GetParam();
    BindingSet set(Preset::totalCommander, {{row.command, KeyBinding{"k", {M::control, M::option}}}});
    set.setBinding(row.binding, row.command);
    EXPECT_EQ(set.overrides().contains(row.command), row.entryExpected);
    EXPECT_EQ(set.binding(row.command), row.bindingAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SetBindingTest,
    ::testing::Values(
        SetBindingCase{"noneWithoutDefaultRemovesTheEntry", C::services, std::nullopt, false, std::nullopt},
        SetBindingCase{"noneOverADefaultUnbinds", C::pack, std::nullopt, true, std::nullopt},
        SetBindingCase{"theDefaultRemovesTheEntry", C::pack, KeyBinding{"f5", {M::option}}, false,
                       KeyBinding{"f5", {M::option}}},
        SetBindingCase{"anotherBindingIsStored", C::services, KeyBinding{"s", {M::control, M::option}}, true,
                       KeyBinding{"s", {M::control, M::option}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BindingSetTest, AnUnboundCommandIsNeitherFoundNorRouted)
{
    BindingSet set(Preset::totalCommander);
    set.setBinding(std::nullopt, C::selectAll);
    EXPECT_EQ(set.overrides().at(C::selectAll), std::nullopt);
    EXPECT_FALSE(set.isMonitorRouted(C::selectAll));
    EXPECT_EQ(set.monitorCommand("a", {M::command}), std::nullopt);
    EXPECT_EQ(names(set.commandsBound(KeyBinding{"a", {M::command}}, C::services)), "");
    EXPECT_NE(set, BindingSet(Preset::totalCommander)) << "an entry holding none is not a missing entry";
    set.removeAllOverrides();
    EXPECT_EQ(set, BindingSet(Preset::totalCommander));
    EXPECT_EQ(set.monitorCommand("a", {M::command}), C::selectAll);
}

TEST(BindingSetTest, CommandsBoundListsTheOthersInCatalogueOrder)
{
    BindingSet set(Preset::totalCommander);
    set.setBinding(KeyBinding{"u", {M::control}}, C::quit);
    EXPECT_EQ(names(set.commandsBound(KeyBinding{"u", {M::control}}, C::quit)), "swapPanes");
    EXPECT_EQ(names(set.commandsBound(KeyBinding{"u", {M::control}}, C::services)), "swapPanes quit");
}

// A pressed key and the command the monitor runs for it.
struct MonitorCase {
    const char *name;
    Preset preset;
    BindingSet::Overrides overrides;
    KeyBinding pressed;
    std::optional<AppCommand> expected;
};

class MonitorCommandTest : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(MonitorCommandTest, TheFirstRoutedCommandOfExactlyThatKeyRuns)
{
    const auto &row = GetParam();
    const BindingSet set(row.preset, row.overrides);
    EXPECT_EQ(set.monitorCommand(row.pressed.key, row.pressed.modifiers), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MonitorCommandTest,
    ::testing::Values(
        MonitorCase{"reservedCommandC", Preset::totalCommander, {}, {"c", {M::command}}, C::clipboardCopy},
        MonitorCase{
            "shiftTwinOfCommandC", Preset::totalCommander, {}, {"c", {M::command, M::shift}}, C::copyNames},
        MonitorCase{"menuServedF5", Preset::totalCommander, {}, {"f5", {}}, std::nullopt},
        MonitorCase{
            "upperCaseKeyNeverMatches", Preset::totalCommander, {}, {"C", {M::command}}, std::nullopt},
        MonitorCase{"extraModifierNeverMatches",
                    Preset::totalCommander,
                    {},
                    {"c", {M::command, M::option}},
                    std::nullopt},
        MonitorCase{"refreshWithoutItsTwinIsMenuServed",
                    Preset::totalCommander,
                    {},
                    {"r", {M::command}},
                    std::nullopt},
        MonitorCase{"macRefreshHasRenameAsTwin", Preset::macOS, {}, {"r", {M::command}}, C::refresh},
        MonitorCase{"macRenameHasRefreshAsTwin", Preset::macOS, {}, {"r", {M::shift, M::command}}, C::rename},
        MonitorCase{"returnTwins", Preset::totalCommander, {}, {"return", {M::control}}, C::insertName},
        MonitorCase{"reservedOverride",
                    Preset::totalCommander,
                    {{C::pack, KeyBinding{"q", {M::command}}}},
                    {"q", {M::command}},
                    C::pack},
        MonitorCase{"sharedBindingGoesToTheFirst",
                    Preset::totalCommander,
                    {{C::swapPanes, KeyBinding{"c", {M::command}}}},
                    {"c", {M::command}},
                    C::clipboardCopy},
        MonitorCase{"namedKeyWithShiftTwinIsMenuServed",
                    Preset::totalCommander,
                    {},
                    {"f5", {M::shift}},
                    std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BindingSetTest, RoutingFollowsEveryChangeOfTheValue)
{
    BindingSet set(Preset::totalCommander);
    EXPECT_FALSE(set.isMonitorRouted(C::refresh));
    set.setBinding(KeyBinding{"r", {M::command, M::shift}}, C::rename);
    EXPECT_TRUE(set.isMonitorRouted(C::refresh));
    EXPECT_EQ(set.monitorCommand("r", {M::command}), C::refresh);
    const BindingSet copy = set;
    set.removeAllOverrides();
    EXPECT_EQ(set.monitorCommand("r", {M::command}), std::nullopt);
    EXPECT_EQ(copy.monitorCommand("r", {M::command}), C::refresh) << "a copy keeps its own answers";
}

struct AlternateCase {
    const char *name;
    Preset preset;
    KeyBinding pressed;
    std::optional<AppCommand> expected;
};

class AlternateCommandTest : public ::testing::TestWithParam<AlternateCase> {};

TEST_P(AlternateCommandTest, AlternatesServeTotalCommanderOnly)
{
    const auto &row = GetParam();
    EXPECT_EQ(BindingSet(row.preset).alternateCommand(row.pressed.key, row.pressed.modifiers), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AlternateCommandTest,
    ::testing::Values(AlternateCase{"controlR", Preset::totalCommander, {"r", {M::control}}, C::refresh},
                      AlternateCase{"controlRUnderMac", Preset::macOS, {"r", {M::control}}, std::nullopt},
                      AlternateCase{
                          "forwardDelete", Preset::totalCommander, {"deleteforward", {}}, C::remove},
                      AlternateCase{"shiftForwardDelete",
                                    Preset::totalCommander,
                                    {"deleteforward", {M::shift}},
                                    C::deletePermanently},
                      AlternateCase{"optionF", Preset::totalCommander, {"f", {M::option}}, C::menuFile},
                      AlternateCase{"noRow", Preset::totalCommander, {"r", {M::option}}, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct DisplayCase {
    const char *name;
    KeyBinding binding;
    std::string_view text;
};

class DisplayTextTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTextTest, SymbolsInControlOptionShiftCommandOrderThenTheKeyInUpperCase)
{
    EXPECT_EQ(GetParam().binding.displayText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Bindings, DisplayTextTest,
    ::testing::Values(DisplayCase{"allFour", {"c", {M::shift, M::command, M::option, M::control}}, "⌃⌥⇧⌘C"},
                      DisplayCase{"optionF5", {"f5", {M::option}}, "⌥F5"},
                      DisplayCase{"shiftCommandY", {"y", {M::command, M::shift}}, "⇧⌘Y"},
                      DisplayCase{"controlShiftK", {"k", {M::shift, M::control}}, "⌃⇧K"},
                      DisplayCase{"commandDown", {"down", {M::command}}, "⌘DOWN"},
                      DisplayCase{"optionShiftReturn", {"return", {M::option, M::shift}}, "⌥⇧RETURN"},
                      DisplayCase{"space", {"space", {}}, "SPACE"},
                      DisplayCase{"shiftForwardDelete", {"deleteforward", {M::shift}}, "⇧DELETEFORWARD"},
                      DisplayCase{"backslash", {"\\", {M::command}}, "⌘\\"},
                      DisplayCase{"handEditedUpperCase", {"F5", {}}, "F5"},
                      DisplayCase{"nonLatinLetter", {"ä", {M::command}}, "⌘Ä"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KeyBindingTest, NamedKeysAreKnownInAnyCaseAndBindingsCompareAsSets)
{
    EXPECT_TRUE(KeyBinding::isNamedKey("TAB"));
    EXPECT_TRUE(KeyBinding::isNamedKey("deleteforward"));
    EXPECT_FALSE(KeyBinding::isNamedKey("f13"));
    EXPECT_FALSE(KeyBinding::isNamedKey("c"));
    EXPECT_EQ((KeyBinding{"c", {M::shift, M::command}}),
              (KeyBinding{"c", {M::command, M::shift, M::command}}));
    EXPECT_NE((KeyBinding{"c", {M::command}}), (KeyBinding{"C", {M::command}}));
}

} // namespace
} // namespace corvane
