// The keyboard tab of the settings, offscreen, over a real settings store in a private folder: the groups a
// filter lists, the layout picker, recording with and without a conflict, unbinding, resetting and copying
// the whole list. What the tab saves is read back from the settings file.

#include "Corvane/Keyboard/ShortcutList.h"
#include "Corvane/Keyboard/ShortcutRecorder.h"
#include "Corvane/Keyboard/ShortcutRowDelegate.h"
#include "Corvane/Keyboard/ShortcutSettings.h"
#include "TransferCore/Commands/StoredOverrides.h"
#include "tests/Corvane/Keyboard/ShortcutsTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace corvane {
namespace {

using C = AppCommand;
using M = KeyModifier;
using Preset = BindingSet::Preset;

// -- The groups of a filter --

struct GroupsCase {
    const char *name;
    const char *filter;
    // Compared as a vector, so the order of the groups and of the commands inside them counts too.
    std::vector<ShortcutGroup> expected;
};

class ShortcutGroupsTest : public testing::TestWithParam<GroupsCase> {};

TEST_P(ShortcutGroupsTest, KeepsTitlesAndGroupsThatContainTheFilter)
{
    EXPECT_EQ(shortcutGroups(GetParam().filter), GetParam().expected);
}

// "COMPARING" is not part of the title "Preview", yet C::preview is listed because its group's
// name matches. With the trailing space, "cOPY " finds "Copy to the other pane" but not the
// clipboard's plain "Copy". Two spaces are searched for as they stand and find nothing, unlike the
// empty filter of the next test.
INSTANTIATE_TEST_SUITE_P(
    Filters, ShortcutGroupsTest,
    testing::Values(
        // A group's name alone brings the whole group, "Preview" included.
        GroupsCase{
            "groupNameOnly",
            "COMPARING",
            {{"Comparing", {C::compareDirectories, C::compareFilesByContent, C::preview, C::synchronise}}}},
        // The filter is not trimmed: "Copy" itself has no space after it.
        GroupsCase{"untrimmedInAnyCase",
                   "cOPY ",
                   {{"Clipboard", {C::copyNames, C::copyPaths}}, {"Files", {C::copyInPlace, C::copy}}}},
        GroupsCase{"nothing", "zzz", {}}, GroupsCase{"onlyASpace", "  ", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ShortcutGroups, AnEmptyFilterListsEveryCommandInFiveGroupsSortedByCharacter)
{
    const std::vector<ShortcutGroup> groups = shortcutGroups("");
    std::vector<std::string_view> names;
    std::size_t commands = 0;
    for (const ShortcutGroup &group : groups) {
        names.push_back(group.name);
        // Summed over the groups, so a command that was given no group makes the total fall short
        // of appCommandCount.
        commands += group.commands.size();
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"Clipboard", "Comparing", "Files", "Panes and navigation",
                                                    "Selection"}));
    EXPECT_EQ(commands, appCommandCount);
    // The order follows the titles shown, not the enumerator names: by name, clipboardCut would
    // come before copyNames.
    EXPECT_EQ(groups[0].commands, (std::vector<AppCommand>{C::clipboardCopy, C::copyNames, C::copyPaths,
                                                           C::clipboardCut, C::clipboardPaste}));
}

// -- The tab --

class ShortcutSettingsTest : public test::ShortcutsTest {
protected:
    // The clicks below are aimed at rectangles the list reports, so the window has to be shown and
    // laid out before a test starts.
    void SetUp() override
    {
        settings.resize(560, 640);
        settings.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    }

    // Clicks `command`'s key button (or its unbind button) as the user does.
    void click(AppCommand command, int column)
    {
        const QModelIndex cell = settings.listModel()->indexOf(command, column);
        // A failed ASSERT leaves this helper but not the test that called it; the test is marked
        // as failed and carries on.
        ASSERT_TRUE(cell.isValid());
        // Scrolling comes first because visualRect is relative to the viewport: a rectangle taken
        // earlier would point at the place the row had before.
        settings.list()->scrollTo(cell);
        const QRect area = settings.list()->visualRect(cell);
        // The button covers only part of the cell, so its place is asked of the delegate instead
        // of assuming the middle of the cell. Whatever column is not keyColumn is treated as the
        // unbind column.
        const QPoint at = column == ShortcutListModel::keyColumn
                              ? ShortcutRowDelegate::keyButtonRect(area).center()
                              : ShortcutRowDelegate::unbindButtonRect(area).center();
        // An item view gets its mouse events through the viewport, which is also what `at` is
        // measured from.
        QTest::mouseClick(settings.list()->viewport(), Qt::LeftButton, {}, at);
    }
    // Records a key for `command` through its key button and the recorder.
    void record(AppCommand command, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        // The click is what creates the recorder, so it is checked for null before a key is sent
        // to it.
        click(command, ShortcutListModel::keyColumn);
        ASSERT_EQ(settings.recording(), command);
        ASSERT_NE(settings.recorder(), nullptr);
        QTest::keyClick(settings.recorder(), key, modifiers);
        // Holds for refused keys too: the conflict tests record through this helper, and the
        // recording ends although no binding changes.
        EXPECT_EQ(settings.recording(), std::nullopt);
    }
    // Reads the display text of the key cell, which may name several keys, such as "F8, Del".
    std::string keyText(AppCommand command) const
    {
        return settings.listModel()
            ->indexOf(command, ShortcutListModel::keyColumn)
            .data()
            .toString()
            .toStdString();
    }
    // What the settings file holds once the store has written it: the layout and the overrides.
    std::pair<std::optional<std::string>, std::optional<BindingSet::Overrides>> saved()
    {
        // The store may still hold changes that are not on disk, so it is flushed before the file
        // is read.
        EXPECT_TRUE(defaults.flush());
        QFile file(defaults.path());
        // A file that cannot be opened or decoded gives two empty optionals, the same as a file
        // with neither key. Tests that expect values fail on it.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const auto values = UserDefaults::decode(file.readAll());
        if (!values)
            return {};
        std::pair<std::optional<std::string>, std::optional<BindingSet::Overrides>> result;
        // The decoded object is const, and looking up a missing key with [] on a const JSON object
        // is undefined, so each lookup is guarded by contains.
        if (values->contains(ShortcutKeys::preset))
            result.first = (*values)[std::string(ShortcutKeys::preset)].get<std::string>();
        if (values->contains(ShortcutKeys::overrides)) {
            // The overrides are stored as binary data, not as text, so get_binary is the matching
            // accessor. The view built from the bytes does not own them; `values` stays alive
            // until the decoding is done.
            const auto &bytes = (*values)[std::string(ShortcutKeys::overrides)].get_binary();
            result.second = StoredOverrides::decode(
                std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
        }
        return result;
    }

    // Built after the base class, whose `shortcuts` it works on, and destroyed before it.
    ShortcutSettings settings{shortcuts};
};

TEST_F(ShortcutSettingsTest, TheListFollowsTheFilterField)
{
    // A lambda, so that each check counts the top-level rows afresh; there is one for each group.
    const auto sections = [&] { return settings.listModel()->rowCount(); };
    EXPECT_EQ(sections(), 5);
    QTest::keyClicks(settings.filterField(), QStringLiteral("comparing"));
    EXPECT_EQ(settings.filter(), QStringLiteral("comparing"));
    ASSERT_EQ(sections(), 1);
    const QModelIndex group = settings.listModel()->index(0, 0);
    EXPECT_EQ(group.data().toString(), QStringLiteral("Comparing"));
    EXPECT_EQ(settings.listModel()->rowCount(group), 4);
    // A filtered group is already open, so its matches show without another click.
    EXPECT_TRUE(settings.list()->isExpanded(group));
    // The typing is added to what the field holds, so the filter is now "comparingzzz". The list
    // changes under `group`, which must not be used from here on.
    QTest::keyClicks(settings.filterField(), QStringLiteral("zzz"));
    EXPECT_EQ(sections(), 0);
    settings.filterField()->clear();
    EXPECT_EQ(sections(), 5);
}

TEST_F(ShortcutSettingsTest, ChoosingTheOtherLayoutDropsEveryOverrideAndSavesAtOnce)
{
    // Two overrides of different kinds, an unbinding and a new key, so that the change of layout
    // has both to drop.
    shortcuts.setBinding(std::nullopt, C::copy);
    shortcuts.setBinding(KeyBinding{"s", {M::control, M::option}}, C::sendTo);
    EXPECT_TRUE(settings.resetButton()->isEnabled());
    EXPECT_EQ(settings.layoutPicker()->currentText(), QStringLiteral("Total Commander"));

    settings.layoutPicker()->setFocus();
    // Down on the closed picker selects the next entry as a user would and emits activated.
    // Setting the index from code would not emit that signal.
    QTest::keyClick(settings.layoutPicker(), Qt::Key_Down);
    EXPECT_EQ(settings.layoutPicker()->currentText(), QStringLiteral("Standard"));
    EXPECT_EQ(shortcuts.bindings(), BindingSet(Preset::macOS));
    EXPECT_FALSE(settings.resetButton()->isEnabled());
    // The overrides are stored as an empty set, which differs from nullopt, the result when
    // nothing was saved.
    EXPECT_EQ(saved(),
              std::pair(std::optional<std::string>("macOS"), std::optional(BindingSet::Overrides{})));

    // The layout already in force, chosen again, keeps the overrides made since.
    shortcuts.setBinding(std::nullopt, C::copy);
    // Emitted by hand, because choosing the current entry again does not change the index. Entry 1
    // is "Standard", in force since the Down key above. A handler that applied the layout without
    // comparing would lose the unbound copy.
    emit settings.layoutPicker()->activated(1);
    EXPECT_EQ(shortcuts.bindings(), BindingSet(Preset::macOS, {{C::copy, std::nullopt}}));
}

TEST_F(ShortcutSettingsTest, ATakenKeyIsRefusedWithAWarningNamingTheOtherCommands)
{
    record(C::view, Qt::Key_C, Qt::ControlModifier);
    // The "Copy" named here is the clipboard command; C::copy has the title "Copy to the other
    // pane".
    EXPECT_EQ(settings.warning(), QStringLiteral("Ctrl+C is already Copy. Unbind that first."));
    EXPECT_TRUE(settings.warningRow()->isVisible());
    EXPECT_EQ(settings.warningLabel()->text(), *settings.warning());
    // A default BindingSet is the Total Commander layout without overrides, so this comparison
    // means that nothing changed.
    EXPECT_EQ(shortcuts.bindings(), BindingSet());
    EXPECT_EQ(defaults.storedValue(ShortcutKeys::overrides), std::nullopt) << "nothing is saved";

    // The model lets two commands share a key; it is the tab that refuses one already taken. That
    // makes it possible to set up a warning with two names.
    shortcuts.setBinding(KeyBinding{"j", {M::option, M::command}}, C::sendTo);
    shortcuts.setBinding(KeyBinding{"j", {M::option, M::command}}, C::testArchive);
    const BindingSet before = shortcuts.bindings();
    record(C::view, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    // The names do not follow the order of binding: sendTo got the key first and is named last.
    EXPECT_EQ(settings.warning(),
              QStringLiteral("Ctrl+Alt+J is already Test an archive, Send to. Unbind that first."));
    EXPECT_EQ(shortcuts.bindings(), before);

    // Unbinding leaves the warning; the next recording takes it away.
    click(C::sendTo, ShortcutListModel::unbindColumn);
    EXPECT_TRUE(settings.warning());
    // Starts a recording without pressing a key, which shows that the start alone clears the
    // warning.
    click(C::view, ShortcutListModel::keyColumn);
    EXPECT_EQ(settings.warning(), std::nullopt);
    EXPECT_FALSE(settings.warningRow()->isVisible());
}

// A key the desktop keeps never reaches the program: the settings refuse it and say so.
TEST_F(ShortcutSettingsTest, AKeyTheDesktopKeepsIsRefusedWithAWarningNamingIt)
{
    struct Refused {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The key as the warning spells it, where Qt's Meta reads "Super".
        const char *text;
    };
    for (const Refused &refused :
         {Refused{Qt::Key_U, Qt::MetaModifier, "Super+U"}, Refused{Qt::Key_F7, Qt::AltModifier, "Alt+F7"},
          Refused{Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+Left"}}) {
        // Starting a recording clears the previous warning, so the text checked next comes from
        // this row and not from the one before.
        record(C::sendTo, refused.key, refused.modifiers);
        EXPECT_EQ(settings.warning(), QString::fromUtf8(refused.text) +
                                          QStringLiteral(" belongs to the desktop and never reaches Corvane. "
                                                         "Choose another key."));
        EXPECT_EQ(shortcuts.bindings(), BindingSet());
    }
    EXPECT_EQ(defaults.storedValue(ShortcutKeys::overrides), std::nullopt) << "nothing is saved";
}

TEST_F(ShortcutSettingsTest, ACommandsOwnKeyAppliesWithoutAWarning)
{
    // Raises a warning first, so that finding none after the next key proves it was taken away.
    record(C::view, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(settings.warning());
    // F3 is the key the layout already gives to view. A match with the command being recorded is
    // no conflict.
    record(C::view, Qt::Key_F3);
    EXPECT_EQ(settings.warning(), std::nullopt);
    EXPECT_EQ(shortcuts.bindings(), BindingSet());
    // The bindings are the same as before, yet the accepted key still causes a save: the layout's
    // name and an empty set of overrides are now in the file.
    EXPECT_EQ(saved(), std::pair(std::optional<std::string>("totalCommander"),
                                 std::optional(BindingSet::Overrides{})));
}

TEST_F(ShortcutSettingsTest, AFreeKeyIsStoredAndThePresetsKeyRemovesTheOverride)
{
    record(C::view, Qt::Key_F3, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(settings.warning(), std::nullopt);
    // The modifiers are shown in a fixed order, Alt before Shift, whichever way round they were
    // passed.
    EXPECT_EQ(keyText(C::view), "Alt+Shift+F3");
    EXPECT_EQ(saved().second, (BindingSet::Overrides{{C::view, KeyBinding{"f3", {M::option, M::shift}}}}));
    EXPECT_TRUE(settings.resetButton()->isEnabled());

    // Recording the layout's own key drops the entry instead of storing a copy of the default,
    // which is why the reset button goes off again.
    record(C::view, Qt::Key_F3);
    EXPECT_EQ(keyText(C::view), "F3");
    EXPECT_EQ(saved().second, BindingSet::Overrides{});
    EXPECT_FALSE(settings.resetButton()->isEnabled());
}

// The listing serves Delete and Shift+Delete in both presets whatever the bindings, so the list shows them
// beside the command's own key, and says so.
struct ListedKeyCase {
    const char *name;
    Preset preset;
    AppCommand command;
    // Takes away the command's own key after the layout is chosen, so that only what the listing
    // adds can remain.
    bool unbound;
    // The command's own key comes first, then the listing's: "F8, Del".
    const char *text;
    // Empty for a command that has no key of its own in the listing.
    const char *help;
};

// ShortcutSettingsTest is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ListedKeyTest : public ShortcutSettingsTest, public testing::WithParamInterface<ListedKeyCase> {};

TEST_P(ListedKeyTest, TheKeyButtonShowsEveryKeyThatRunsTheCommand)
{
    const ListedKeyCase &row = GetParam();
    BindingSet bindings(row.preset);
    if (row.unbound)
        bindings.setBinding(std::nullopt, row.command);
    shortcuts.setBindings(bindings);
    // Looked up after the bindings are replaced, so the check does not depend on an index
    // surviving the update.
    const QModelIndex cell = settings.listModel()->indexOf(row.command, ShortcutListModel::keyColumn);
    EXPECT_EQ(keyText(row.command), row.text);
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString().toStdString(), row.help);
    // Tested with contains because this text also holds the command's title and a hint about
    // clicking.
    EXPECT_TRUE(cell.data(Qt::AccessibleTextRole).toString().contains(QString::fromUtf8(row.text)));
}

constexpr const char *delHelp = "Del also works in the listing, whatever key you choose here.";

// Unbinding remove leaves "Del" rather than "not bound", since the listing still serves that key.
// Copy has nothing to fall back on, so it does read "not bound".
INSTANTIATE_TEST_SUITE_P(
    Keys, ListedKeyTest,
    testing::Values(
        ListedKeyCase{"StandardDelete", Preset::macOS, C::remove, false, "Ctrl+Backspace, Del", delHelp},
        ListedKeyCase{"TotalCommanderDelete", Preset::totalCommander, C::remove, false, "F8, Del", delHelp},
        ListedKeyCase{"StandardDeletePermanently", Preset::macOS, C::deletePermanently, false,
                      "Shift+F8, Shift+Del",
                      "Shift+Del also works in the listing, whatever key you choose here."},
        ListedKeyCase{"UnboundDeleteStillHasTheListingsKey", Preset::macOS, C::remove, true, "Del", delHelp},
        ListedKeyCase{"CopyHasNoKeyOfTheListing", Preset::macOS, C::copy, false, "Ctrl+Alt+C", ""},
        ListedKeyCase{"UnboundCopy", Preset::totalCommander, C::copy, true, "not bound", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ShortcutSettingsTest, UnbindingStoresAnOverrideOnlyWhereThePresetBindsTheCommand)
{
    // The Total Commander layout gives this command no key, so unbinding it leaves nothing to
    // record and nothing to reset.
    click(C::packToOtherPane, ShortcutListModel::unbindColumn);
    EXPECT_EQ(shortcuts.bindings().overrides(), BindingSet::Overrides{});
    EXPECT_FALSE(settings.resetButton()->isEnabled());

    click(C::copy, ShortcutListModel::unbindColumn);
    EXPECT_EQ(keyText(C::copy), "not bound");
    // The layout binds copy to F5, so taking the key away has to be stored: an entry with nullopt
    // means unbound, while no entry means the layout's key.
    EXPECT_EQ(saved().second, (BindingSet::Overrides{{C::copy, std::nullopt}}));
    ASSERT_TRUE(settings.resetButton()->isEnabled());

    settings.resetButton()->click();
    EXPECT_EQ(shortcuts.bindings(), BindingSet());
    EXPECT_EQ(keyText(C::copy), "F5");
    EXPECT_EQ(saved().second, BindingSet::Overrides{});
}

TEST_F(ShortcutSettingsTest, OneRowRecordsAtATimeAndEscapeChangesNothing)
{
    click(C::view, ShortcutListModel::keyColumn);
    const QModelIndex viewCell = settings.listModel()->indexOf(C::view, ShortcutListModel::keyColumn);
    // While a row records, a widget sits on its key cell in the list; its absence further down
    // shows that the first row has stopped.
    EXPECT_NE(settings.list()->indexWidget(viewCell), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.recorder() && settings.recorder()->hasFocus(); }));

    // Started while view is still recording. The recording must move to edit without a key being
    // stored for view.
    click(C::edit, ShortcutListModel::keyColumn);
    EXPECT_EQ(settings.recording(), C::edit);
    EXPECT_EQ(settings.list()->indexWidget(viewCell), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.recorder() && settings.recorder()->hasFocus(); }));

    // Escape cancels with Shift held too, and the recorder goes away with the recording.
    QTest::keyClick(settings.recorder(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(settings.recording(), std::nullopt);
    EXPECT_EQ(settings.recorder(), nullptr);
    EXPECT_EQ(shortcuts.bindings(), BindingSet());
    EXPECT_EQ(defaults.storedValue(ShortcutKeys::overrides), std::nullopt);

    // Return on a row presses its key button.
    settings.list()->setFocus();
    // The title cell is made current, not the key cell, so Return has to work for the row as a
    // whole.
    settings.list()->setCurrentIndex(settings.listModel()->indexOf(C::edit, ShortcutListModel::titleColumn));
    QTest::keyClick(settings.list(), Qt::Key_Return);
    EXPECT_EQ(settings.recording(), C::edit);
}

TEST_F(ShortcutSettingsTest, RowsSayWhatTheirButtonsDo)
{
    // Gives the list one bound and one unbound command, as the hint differs: "Click to change" for
    // view, "Click to set" for copy.
    shortcuts.setBinding(std::nullopt, C::copy);
    const ShortcutListModel &list = *settings.listModel();
    const auto text = [&](AppCommand command, int column, int role) {
        return list.indexOf(command, column).data(role).toString();
    };
    EXPECT_EQ(text(C::view, ShortcutListModel::titleColumn, Qt::DisplayRole), QStringLiteral("View"));
    EXPECT_EQ(text(C::view, ShortcutListModel::keyColumn, Qt::AccessibleTextRole),
              QStringLiteral("View, F3. Click to change."));
    EXPECT_EQ(text(C::copy, ShortcutListModel::keyColumn, Qt::AccessibleTextRole),
              QStringLiteral("Copy to the other pane, not bound. Click to set."));
    EXPECT_EQ(text(C::copy, ShortcutListModel::unbindColumn, Qt::AccessibleTextRole),
              QStringLiteral("Unbind Copy to the other pane"));
    EXPECT_EQ(text(C::copy, ShortcutListModel::unbindColumn, Qt::ToolTipRole),
              QStringLiteral("Leave this command without a shortcut"));
}

TEST_F(ShortcutSettingsTest, CopyTheWholeListPutsTheReferenceOnTheClipboard)
{
    // An override makes the expected text differ from that of the untouched layout, so a copy that
    // ignored the user's changes would fail.
    shortcuts.setBinding(KeyBinding{"s", {M::control, M::option}}, C::sendTo);
    // Puts other text there first, so the check cannot pass on something left on the clipboard
    // earlier.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    settings.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), shortcuts.bindings().referenceText());
}

} // namespace
} // namespace corvane
