/*
 * Pins the key bindings: the default table of each preset, the user's overrides on top, and which
 * command a pressed key runs. A BindingSet answers binding from an override if there is one, else
 * from the preset. Commands it marks as monitor-routed are found by monitorCommand; other bound
 * keys are left to the menu. In the tables command is shown as Ctrl, option as Alt and control as
 * Super. Further tests cover the keys the desktop keeps, the alternate keys and the display text.
 */
#include "TransferCore/Commands/BindingSet.h"
#include "TransferCore/Commands/DesktopKeys.h"

#include <gtest/gtest.h>

#include <set>

namespace corvane {
namespace {

using C = AppCommand;
using M = KeyModifier;
using Preset = BindingSet::Preset;

// Joins raw names with spaces, so a failing comparison shows readable lists. The order counts in
// the comparison, and an empty list gives "".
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
    // Has to be in catalogue order, because the test collects the routed commands in that order
    // and compares the joined text.
    std::vector<AppCommand> routed;
};

class MonitorRoutedTest : public ::testing::TestWithParam<RoutedCase> {};

TEST_P(MonitorRoutedTest, ThePresetsRouteTheirListedCommandsToTheMonitor)
{
    const BindingSet set(GetParam().preset);
    std::vector<AppCommand> routed;
    // Asks about every command, so one that is routed without being listed fails as much as a
    // listed one that is not.
    for (const AppCommand command : allCases<AppCommand>()) {
        if (set.isMonitorRouted(command))
            routed.push_back(command);
    }
    EXPECT_EQ(names(routed), names(GetParam().routed));
}

// The lists differ because routing depends on the keys a preset assigns. copy is F5 in the first
// preset and served by the menu, but Ctrl+Alt+C in the second and routed; quit, view and copyPaths
// are also routed only in the second, and synchronise, preview and quickView only in the first.
INSTANTIATE_TEST_SUITE_P(Presets, MonitorRoutedTest,
                         ::testing::Values(RoutedCase{"totalCommander",
                                                      Preset::totalCommander,
                                                      {C::renameMany,
                                                       C::viewInternal,
                                                       C::clipboardCopy,
                                                       C::clipboardCut,
                                                       C::clipboardPaste,
                                                       C::copyNames,
                                                       C::selectAll,
                                                       C::deselectAll,
                                                       C::equalizePanes,
                                                       C::filter,
                                                       C::newTab,
                                                       C::hotlist,
                                                       C::branchView,
                                                       C::synchronisedBrowsing,
                                                       C::togglePaneArrangement,
                                                       C::fillWindow,
                                                       C::synchronise,
                                                       C::preview,
                                                       C::goToRoot,
                                                       C::commandLine,
                                                       C::insertName,
                                                       C::insertPath,
                                                       C::quickView,
                                                       C::connections,
                                                       C::newConnection,
                                                       C::disconnect,
                                                       C::openTerminal,
                                                       C::editComment,
                                                       C::thumbnailsLarger}},
                                           RoutedCase{"macOS",
                                                      Preset::macOS,
                                                      {C::view,
                                                       C::copy,
                                                       C::renameMany,
                                                       C::viewInternal,
                                                       C::clipboardCopy,
                                                       C::clipboardCut,
                                                       C::clipboardPaste,
                                                       C::copyNames,
                                                       C::copyPaths,
                                                       C::selectAll,
                                                       C::deselectAll,
                                                       C::markAndMoveDown,
                                                       C::markItem,
                                                       C::equalizePanes,
                                                       C::filter,
                                                       C::newTab,
                                                       C::hotlist,
                                                       C::branchView,
                                                       C::synchronisedBrowsing,
                                                       C::togglePaneArrangement,
                                                       C::fillWindow,
                                                       C::goToRoot,
                                                       C::quit,
                                                       C::commandLine,
                                                       C::insertName,
                                                       C::insertPath,
                                                       C::newConnection,
                                                       C::disconnect,
                                                       C::openTerminal,
                                                       C::thumbnailsLarger}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BindingSetTest, PresetTablesBindEightySixCommandsEachOnceAndStandardLeavesTheCommentWithoutAKey)
{
    for (const Preset preset : allCases<Preset>()) {
        SCOPED_TRACE(toString(preset));
        const auto &table = BindingSet::defaultBindings(preset);
        // Of the 93 commands the seven listed below have no default key, which leaves 86; the
        // macOS preset also leaves editComment without one, hence 85.
        const std::size_t bound = preset == Preset::macOS ? 85u : 86u;
        EXPECT_EQ(table.size(), bound);
        // Key and modifier bits together identify a binding, so two commands sharing one would
        // shrink this set below the table's size.
        std::set<std::pair<std::string, std::uint8_t>> bindings;
        for (const auto &[command, binding] : table)
            bindings.emplace(binding.key, binding.modifiers.bits());
        EXPECT_EQ(bindings.size(), bound) << "no two commands of one table share a binding";
        // No default key does not mean out of reach: Alt+F still leads to menuFile through the
        // alternates of the first preset.
        for (const C unbound : {C::packToOtherPane, C::unpackToOtherPane, C::menuFile, C::menuView,
                                C::menuPanes, C::menuHelp, C::sendTo})
            EXPECT_FALSE(table.contains(unbound)) << toString(unbound);
    }
    const BindingSet totalCommander(Preset::totalCommander);
    EXPECT_EQ(totalCommander.binding(C::copy), (KeyBinding{"f5", {}}));
    // A command missing from both the table and the overrides gives an empty optional, not an
    // empty binding.
    EXPECT_EQ(totalCommander.binding(C::sendTo), std::nullopt);
    EXPECT_EQ(totalCommander.binding(C::preview), (KeyBinding{"y", {M::command}}));
    const BindingSet macOS(Preset::macOS);
    EXPECT_EQ(macOS.binding(C::copy), (KeyBinding{"c", {M::option, M::command}}));
    EXPECT_EQ(macOS.binding(C::preview), (KeyBinding{"space", {}}));
    // Both presets give pack the same key, Alt+F5.
    EXPECT_EQ(macOS.binding(C::pack), totalCommander.binding(C::pack));
    for (const BindingSet &set : {totalCommander, macOS})
        EXPECT_EQ(set.binding(C::transferQueue), (KeyBinding{"j", {M::command}})) << "the queue's key";
    // The alternates and the reserved bindings are tables of their own, apart from the per-preset
    // defaults counted above.
    EXPECT_EQ(BindingSet::alternateBindings().size(), 9u);
    EXPECT_EQ(BindingSet::reservedBindings().size(), 11u);
}

// The Standard preset keeps the Linux desktop's keys for what they mean there, and gives them to nothing
// else: F2 renames, Ctrl+Q quits, Ctrl+F finds (the filter), and Ctrl+Z, the undo, is no command's, as there
// is nothing to undo. Delete, the move to the Trash, is the listing's own key in both presets.
TEST(BindingSetTest, StandardKeepsTheLinuxDesktopsKeys)
{
    const BindingSet set(Preset::macOS);
    // An empty optional says that no command at all may hold the key.
    const std::pair<KeyBinding, std::optional<C>> desktop[] = {
        {{"f2", {}}, C::rename},
        {{"q", {M::command}}, C::quit},
        {{"f", {M::command}}, C::filter},
        {{"z", {M::command}}, std::nullopt},
    };
    for (const auto &[binding, command] : desktop) {
        std::vector<C> holders;
        // Collects all holders instead of stopping at the first, so a second command on a desktop
        // key also fails the comparison.
        for (const auto &[each, bound] : set.effectiveBindings()) {
            if (bound == binding)
                holders.push_back(each);
        }
        EXPECT_EQ(holders, command ? std::vector<C>{*command} : std::vector<C>{}) << binding.displayText();
    }
    // Ctrl+Q belongs to quit in this preset, so quickView carries Alt as well.
    EXPECT_EQ(set.binding(C::quickView), (KeyBinding{"q", {M::option, M::command}}));
    EXPECT_EQ(set.binding(C::editComment), std::nullopt);
    EXPECT_EQ(BindingSet(Preset::totalCommander).binding(C::editComment), (KeyBinding{"z", {M::command}}))
        << "Total Commander keeps its own";
}

// The keys a Total Commander user types on Linux: its Ctrl keys are Ctrl keys here.
TEST(BindingSetTest, TotalCommanderKeepsItsCtrlKeys)
{
    // The stored modifier is command, which stands for Ctrl here: {"u", command} is Ctrl+U.
    const BindingSet set(Preset::totalCommander);
    EXPECT_EQ(set.binding(C::swapPanes), (KeyBinding{"u", {M::command}}));
    EXPECT_EQ(set.binding(C::renameMany), (KeyBinding{"m", {M::command}}));
    EXPECT_EQ(set.binding(C::quickView), (KeyBinding{"q", {M::command}}));
    EXPECT_EQ(set.binding(C::nextTab), (KeyBinding{"tab", {M::command}}));
    EXPECT_EQ(set.binding(C::switchPane), (KeyBinding{"tab", {}}));
    EXPECT_EQ(BindingSet(Preset::macOS).binding(C::switchPane), (KeyBinding{"tab", {}}))
        << "Alt+Tab belongs to the desktop";
}

// One case per preset: no default binding and no alternate lies on a key the desktop keeps.
class DesktopReservedTest : public ::testing::TestWithParam<Preset> {};

TEST_P(DesktopReservedTest, NoDefaultBindingIsAKeyTheDesktopKeeps)
{
    for (const auto &[command, binding] : BindingSet::defaultBindings(GetParam())) {
        EXPECT_FALSE(isReservedByDesktop(binding)) << toString(command) << " " << binding.displayText();
        // Super is tested apart as well, so that a failure names the reason and not just the
        // binding.
        EXPECT_FALSE(binding.modifiers.contains(M::control)) << toString(command) << " lies on Super";
    }
    // Alternates are served under this preset alone, so checking them for the other would say
    // nothing.
    if (GetParam() == Preset::totalCommander) {
        // This table runs from binding to command, the reverse of the default bindings, so the two
        // names in the loop swap places.
        for (const auto &[binding, command] : BindingSet::alternateBindings())
            EXPECT_FALSE(isReservedByDesktop(binding)) << toString(command) << " " << binding.displayText();
    }
}

// Taking the values from allCases means a new preset is tested with no change here.
INSTANTIATE_TEST_SUITE_P(Presets, DesktopReservedTest, ::testing::ValuesIn(allCases<Preset>()),
                         [](const auto &info) { return std::string(toString(info.param)); });

struct ReservedCase {
    const char *name;
    KeyBinding binding;
    // Whether isReservedByDesktop must claim the key; the false rows guard against claiming too
    // much.
    bool reserved;
};

class ReservedKeyTest : public ::testing::TestWithParam<ReservedCase> {};

TEST_P(ReservedKeyTest, TheDesktopKeepsSuperAndItsOwnKeys)
{
    EXPECT_EQ(isReservedByDesktop(GetParam().binding), GetParam().reserved);
}

// Shift is not treated alike everywhere. Alt+Tab and Ctrl+Alt with an arrow stay reserved when
// Shift is added, but Alt+F7 is reserved and Alt+Shift+F7 is not. "deleteforward" is the Del key
// and "delete" is Backspace, so both Ctrl+Alt rows for them are needed.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReservedKeyTest,
    ::testing::Values(ReservedCase{"superU", {"u", {M::control}}, true},
                      ReservedCase{"superShiftF5", {"f5", {M::control, M::shift}}, true},
                      ReservedCase{"altTab", {"tab", {M::option}}, true},
                      ReservedCase{"altShiftTab", {"tab", {M::option, M::shift}}, true},
                      ReservedCase{"altF1", {"f1", {M::option}}, true},
                      ReservedCase{"altF2", {"f2", {M::option}}, true},
                      ReservedCase{"altF7", {"f7", {M::option}}, true},
                      ReservedCase{"altF8", {"f8", {M::option}}, true},
                      ReservedCase{"altF10", {"f10", {M::option}}, true},
                      ReservedCase{"ctrlAltLeft", {"left", {M::command, M::option}}, true},
                      ReservedCase{"ctrlAltShiftDown", {"down", {M::command, M::option, M::shift}}, true},
                      ReservedCase{"ctrlAltDelete", {"deleteforward", {M::command, M::option}}, true},
                      ReservedCase{"ctrlAltBackspace", {"delete", {M::command, M::option}}, true},
                      ReservedCase{"ctrlAltT", {"t", {M::command, M::option}}, true},
                      ReservedCase{"ctrlAltL", {"l", {M::command, M::option}}, true},
                      ReservedCase{"altF4", {"f4", {M::option}}, false},
                      ReservedCase{"altShiftF7", {"f7", {M::option, M::shift}}, false},
                      ReservedCase{"ctrlTab", {"tab", {M::command}}, false},
                      ReservedCase{"ctrlLeft", {"left", {M::command}}, false},
                      ReservedCase{"altLeft", {"left", {M::option}}, false},
                      ReservedCase{"ctrlAltC", {"c", {M::command, M::option}}, false},
                      ReservedCase{"plainF1", {"f1", {}}, false}),
    [](const auto &info) { return std::string(info.param.name); });

// title is what the user reads and toString is what gets stored, so the first may change while the
// second must not, or saved settings would no longer match.
TEST(BindingSetTest, PresetTitlesSayNothingOfAnotherPlatform)
{
    EXPECT_EQ(title(Preset::totalCommander), "Total Commander");
    EXPECT_EQ(title(Preset::macOS), "Standard");
    EXPECT_EQ(toString(Preset::macOS), "macOS") << "the stored name stays";
}

// One change through setBinding and the override entry it leaves.
struct SetBindingCase {
    const char *name;
    AppCommand command;
    std::optional<KeyBinding> binding;
    // Tells an absent entry from one that holds no binding; bindingAfter alone cannot, since both
    // can give none.
    bool entryExpected;
    std::optional<KeyBinding> bindingAfter;
};

class SetBindingTest : public ::testing::TestWithParam<SetBindingCase> {};

TEST_P(SetBindingTest, AnEntryIsKeptOnlyWhereTheCommandDepartsFromItsDefault)
{
    const auto &row = GetParam();
    // Starts with an override of Super+Alt+K on the command, so the rows that expect no entry
    // prove a removal and do not pass merely because nothing was ever stored.
    BindingSet set(Preset::totalCommander, {{row.command, KeyBinding{"k", {M::control, M::option}}}});
    // The binding comes first and the command second.
    set.setBinding(row.binding, row.command);
    EXPECT_EQ(set.overrides().contains(row.command), row.entryExpected);
    EXPECT_EQ(set.binding(row.command), row.bindingAfter);
}

// The new value is compared with the default. sendTo has no default, so none equals it and the
// entry goes. pack defaults to Alt+F5, so none is a real change and stays as an entry holding
// nothing, while Alt+F5 itself removes the entry.
INSTANTIATE_TEST_SUITE_P(
    Rules, SetBindingTest,
    ::testing::Values(
        SetBindingCase{"noneWithoutDefaultRemovesTheEntry", C::sendTo, std::nullopt, false, std::nullopt},
        SetBindingCase{"noneOverADefaultUnbinds", C::pack, std::nullopt, true, std::nullopt},
        SetBindingCase{"theDefaultRemovesTheEntry", C::pack, KeyBinding{"f5", {M::option}}, false,
                       KeyBinding{"f5", {M::option}}},
        SetBindingCase{"anotherBindingIsStored", C::sendTo, KeyBinding{"s", {M::control, M::option}}, true,
                       KeyBinding{"s", {M::control, M::option}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BindingSetTest, AnUnboundCommandIsNeitherFoundNorRouted)
{
    BindingSet set(Preset::totalCommander);
    set.setBinding(std::nullopt, C::selectAll);
    // The entry exists and holds no binding, which is how an unbound command is kept apart from an
    // untouched one.
    EXPECT_EQ(set.overrides().at(C::selectAll), std::nullopt);
    EXPECT_FALSE(set.isMonitorRouted(C::selectAll));
    EXPECT_EQ(set.monitorCommand("a", {M::command}), std::nullopt);
    // The second argument is the command to leave out of the answer. sendTo has no key of its own,
    // so leaving it out cannot hide a holder of Ctrl+A.
    EXPECT_EQ(names(set.commandsBound(KeyBinding{"a", {M::command}}, C::sendTo)), "");
    EXPECT_NE(set, BindingSet(Preset::totalCommander)) << "an entry holding none is not a missing entry";
    // Dropping the entry brings the default back: the set equals a fresh one, and Ctrl+A runs
    // selectAll again.
    set.removeAllOverrides();
    EXPECT_EQ(set, BindingSet(Preset::totalCommander));
    EXPECT_EQ(set.monitorCommand("a", {M::command}), C::selectAll);
}

TEST(BindingSetTest, CommandsBoundListsTheOthersInCatalogueOrder)
{
    BindingSet set(Preset::totalCommander);
    // Ctrl+U is already the default of swapPanes. setBinding does not take it away from there, so
    // both commands now hold it.
    set.setBinding(KeyBinding{"u", {M::command}}, C::quit);
    // Leaving out quit itself gives just the commands it conflicts with.
    EXPECT_EQ(names(set.commandsBound(KeyBinding{"u", {M::command}}, C::quit)), "swapPanes");
    EXPECT_EQ(names(set.commandsBound(KeyBinding{"u", {M::command}}, C::sendTo)), "swapPanes quit");
}

// A pressed key and the command the monitor runs for it.
struct MonitorCase {
    const char *name;
    Preset preset;
    // Overrides laid over the preset; an empty map tests the default keys.
    BindingSet::Overrides overrides;
    KeyBinding pressed;
    // Empty when the monitor must let the key pass, be it the menu's or nobody's.
    std::optional<AppCommand> expected;
};

class MonitorCommandTest : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(MonitorCommandTest, TheFirstRoutedCommandOfExactlyThatKeyRuns)
{
    const auto &row = GetParam();
    // The set is built with its overrides in one step, so this also covers routing worked out at
    // construction, not only after setBinding.
    const BindingSet set(row.preset, row.overrides);
    EXPECT_EQ(set.monitorCommand(row.pressed.key, row.pressed.modifiers), row.expected);
}

// A twin is the same key with Shift added. Ctrl+S reaches the monitor because synchronise is its
// twin, while Ctrl+R has none by default and stays with the menu. A named key such as F5 is left
// to the menu even with a twin on Shift+F5, yet Ctrl+Return is routed. Moving pack to Ctrl+Q makes
// it routed, and when swapPanes is put on Ctrl+C too, clipboardCopy still wins.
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
        MonitorCase{"filterHasSynchroniseAsTwin", Preset::totalCommander, {}, {"s", {M::command}}, C::filter},
        // Rename is F2 on this desktop, so Ctrl+R (refresh) has no twin and stays the menu item's own key.
        MonitorCase{"macRefreshHasNoTwin", Preset::macOS, {}, {"r", {M::command}}, std::nullopt},
        MonitorCase{"returnTwins", Preset::totalCommander, {}, {"return", {M::command}}, C::insertName},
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
    // Gives rename Ctrl+Shift+R, the Shift twin of Ctrl+R. That makes refresh routed although its
    // own binding did not change, so routing has to be worked out for the whole set after a
    // change, not just for the command that was set.
    set.setBinding(KeyBinding{"r", {M::command, M::shift}}, C::rename);
    EXPECT_TRUE(set.isMonitorRouted(C::refresh));
    EXPECT_EQ(set.monitorCommand("r", {M::command}), C::refresh);
    // Copied while the twin exists and before the original is reset, so the two must give
    // different answers afterwards.
    const BindingSet copy = set;
    set.removeAllOverrides();
    EXPECT_EQ(set.monitorCommand("r", {M::command}), std::nullopt);
    EXPECT_EQ(copy.monitorCommand("r", {M::command}), C::refresh) << "a copy keeps its own answers";
}

struct AlternateCase {
    const char *name;
    Preset preset;
    KeyBinding pressed;
    // Empty where the preset has no alternates or the table has no such key.
    std::optional<AppCommand> expected;
};

class AlternateCommandTest : public ::testing::TestWithParam<AlternateCase> {};

TEST_P(AlternateCommandTest, AlternatesServeTotalCommanderOnly)
{
    const auto &row = GetParam();
    // The set has no overrides, so the answer rests on the preset and the pressed key alone.
    EXPECT_EQ(BindingSet(row.preset).alternateCommand(row.pressed.key, row.pressed.modifiers), row.expected);
}

// Shift+F6 is asked under both presets to show that the preset decides. Del runs remove and
// Shift+Del runs deletePermanently, so here a dropped or ignored modifier would pick the wrong
// kind of deletion. Super+R and Alt+R have no row and find nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, AlternateCommandTest,
    ::testing::Values(
        AlternateCase{"shiftF6", Preset::totalCommander, {"f6", {M::shift}}, C::rename},
        AlternateCase{"shiftF6UnderStandard", Preset::macOS, {"f6", {M::shift}}, std::nullopt},
        AlternateCase{"superRIsNoAlternate", Preset::totalCommander, {"r", {M::control}}, std::nullopt},
        AlternateCase{"forwardDelete", Preset::totalCommander, {"deleteforward", {}}, C::remove},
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
    // The exact text expected, with "+" between the parts.
    std::string_view text;
};

class DisplayTextTest : public ::testing::TestWithParam<DisplayCase> {};

// The order is that of the display, not of the list: Shift, Ctrl, Alt, Super in the first row
// still reads Ctrl+Alt+Shift+Super.
TEST_P(DisplayTextTest, ModifiersInCtrlAltShiftSuperOrderThenTheKeyAsQtNamesIt)
{
    EXPECT_EQ(GetParam().binding.displayText(), GetParam().text);
}

// Stored names and shown names differ for some keys: "return" shows as Enter, "delete" as
// Backspace and "deleteforward" as Del. An unknown name such as "f13" is shown in capitals instead
// of being dropped. "ä" becomes "Ä", which needs more than ASCII upper-casing.
INSTANTIATE_TEST_SUITE_P(
    Bindings, DisplayTextTest,
    ::testing::Values(
        DisplayCase{
            "allFour", {"c", {M::shift, M::command, M::option, M::control}}, "Ctrl+Alt+Shift+Super+C"},
        DisplayCase{"altF5", {"f5", {M::option}}, "Alt+F5"},
        DisplayCase{"ctrlShiftY", {"y", {M::command, M::shift}}, "Ctrl+Shift+Y"},
        DisplayCase{"superU", {"u", {M::control}}, "Super+U"},
        DisplayCase{"ctrlDown", {"down", {M::command}}, "Ctrl+Down"},
        DisplayCase{"altShiftReturn", {"return", {M::option, M::shift}}, "Alt+Shift+Enter"},
        DisplayCase{"space", {"space", {}}, "Space"},
        DisplayCase{"shiftForwardDelete", {"deleteforward", {M::shift}}, "Shift+Del"},
        DisplayCase{"backspace", {"delete", {M::command}}, "Ctrl+Backspace"},
        DisplayCase{"pageUp", {"pageup", {}}, "PgUp"}, DisplayCase{"insert", {"insert", {}}, "Ins"},
        DisplayCase{"backslash", {"\\", {M::command}}, "Ctrl+\\"},
        DisplayCase{"handEditedUpperCase", {"F5", {}}, "F5"}, DisplayCase{"unknownName", {"f13", {}}, "F13"},
        DisplayCase{"nonLatinLetter", {"ä", {M::command}}, "Ctrl+Ä"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KeyBindingTest, NamedKeysAreKnownInAnyCaseAndBindingsCompareAsSets)
{
    EXPECT_TRUE(KeyBinding::isNamedKey("TAB"));
    EXPECT_TRUE(KeyBinding::isNamedKey("deleteforward"));
    // An unknown name can still be displayed, as "F13" above, but does not count as a named key.
    EXPECT_FALSE(KeyBinding::isNamedKey("f13"));
    EXPECT_FALSE(KeyBinding::isNamedKey("c"));
    // Modifiers form a set: neither their order nor the repeated command makes a difference.
    EXPECT_EQ((KeyBinding{"c", {M::shift, M::command}}),
              (KeyBinding{"c", {M::command, M::shift, M::command}}));
    // Unlike isNamedKey, equality respects letter case, in line with monitorCommand finding
    // nothing for a capital "C".
    EXPECT_NE((KeyBinding{"c", {M::command}}), (KeyBinding{"C", {M::command}}));
}

} // namespace
} // namespace corvane
