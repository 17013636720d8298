// One text for one key wherever it shows: the menus, the function-key bar, the keyboard reference, the
// keyboard settings and their warnings all write a key as this desktop writes it ("Ctrl+U", "Alt+F4"),
// through the one formatter. Over a real application model in a private home, under both presets.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Keyboard/KeyNames.h"
#include "Corvane/Keyboard/ShortcutList.h"
#include "Corvane/Keyboard/ShortcutRecorder.h"
#include "Corvane/Keyboard/ShortcutSettings.h"
#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/MainWindow/FunctionKeyBar.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Menus/MenuBarDump.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QMenuBar>
#include <QTest>

namespace corvane {
namespace {

using C = AppCommand;
using Preset = BindingSet::Preset;

QString qtText(const std::string &text)
{
    return QString::fromStdString(text);
}

class KeyTextTest : public testing::TestWithParam<Preset> {
protected:
    test::AppHome home;
    test::TestApplication application;
};

TEST_P(KeyTextTest, EveryPlaceWritesAKeyWithTheOneFormatter)
{
    AppModel model;
    model.shortcuts().setBindings(BindingSet(GetParam()));
    MainWindow window(mainWindowModels(model));
    window.show();
    ShortcutSettings settings(model.shortcuts());
    const BindingSet &bindings = model.shortcuts().bindings();
    const std::string reference = bindings.referenceText();

    for (const auto &[command, binding] : bindings.effectiveBindings()) {
        if (!binding)
            continue;
        SCOPED_TRACE(std::string(toString(command)));
        const std::string text = binding->displayText();
        // Qt's own text of the key sequence a menu item is given reads the same (for the presets' keys), but
        // for the key Qt calls Return and this desktop Enter: a menu row writes our text after its title.
        EXPECT_EQ(
            KeyNames::keySequence(*binding).toString(QKeySequence::NativeText).replace("Return", "Enter"),
            qtText(text));
        // The key list writes the binding first; the listing's own keys of a command (Del) may follow it.
        const QString listed =
            settings.listModel()->indexOf(command, ShortcutListModel::keyColumn).data().toString();
        EXPECT_TRUE(listed == qtText(text) || listed.startsWith(qtText(text) + QStringLiteral(", ")))
            << listed.toStdString();
        EXPECT_NE(reference.find(std::string(title(command)) + " "), std::string::npos);
        EXPECT_NE(reference.find(text + "\n"), std::string::npos);
        for (const char *glyph : {"\u2318", "\u2325", "\u2303", "\u21E7"})
            EXPECT_EQ(text.find(glyph), std::string::npos);
    }

    // A menu item as it is drawn, and the bar's Quit caption, with the same texts.
    QAction *swap =
        test::menuAction(*window.menuBar(), {QStringLiteral("Panes"), QStringLiteral("Swap Panes")});
    ASSERT_NE(swap, nullptr);
    EXPECT_EQ(test::shownKey(*swap), QStringLiteral("Ctrl+U"));
    EXPECT_EQ(qtText(bindings.binding(C::swapPanes)->displayText()), QStringLiteral("Ctrl+U"));
    ASSERT_NE(window.functionKeyBar(), nullptr);
    // The bar names its own Alt+F4; the Standard preset's Quit is Ctrl+Q, the desktop's key.
    if (GetParam() == Preset::totalCommander) {
        EXPECT_EQ(window.functionKeyBar()->button(FunctionKeyBar::Key::quit)->caption(),
                  qtText(bindings.binding(C::quit)->displayText()));
    }
    EXPECT_EQ(window.functionKeyBar()->button(FunctionKeyBar::Key::quit)->caption(),
              QStringLiteral("Alt+F4"));

    // The settings' warnings name a key the same way.
    settings.assign(*bindings.binding(C::clipboardCopy), C::view);
    EXPECT_EQ(settings.warning(), qtText(bindings.binding(C::clipboardCopy)->displayText()) +
                                      QStringLiteral(" is already Copy. Unbind that first."));
}

TEST_P(KeyTextTest, AKeyStoredWithSuperReadsSuperEverywhere)
{
    AppModel model;
    model.shortcuts().setBindings(BindingSet(GetParam()));
    // As an earlier version stored it: Super is a key the desktop keeps, so no binding made now uses it.
    model.shortcuts().setBinding(KeyBinding{"u", {KeyModifier::control}}, C::swapPanes);
    MainWindow window(mainWindowModels(model));
    window.show();
    ShortcutSettings settings(model.shortcuts());

    const QString super = QStringLiteral("Super+U");
    QAction *swap =
        test::menuAction(*window.menuBar(), {QStringLiteral("Panes"), QStringLiteral("Swap Panes")});
    ASSERT_NE(swap, nullptr);
    EXPECT_EQ(test::shownKey(*swap), super);
    EXPECT_EQ(settings.listModel()->indexOf(C::swapPanes, ShortcutListModel::keyColumn).data().toString(),
              super);
    EXPECT_NE(QString::fromStdString(model.shortcuts().bindings().referenceText()).indexOf(super + "\n"), -1);
    settings.assign(KeyBinding{"u", {KeyModifier::control}}, C::view);
    EXPECT_EQ(settings.warning(),
              super +
                  QStringLiteral(" belongs to the desktop and never reaches Corvane. Choose another key."));
}

INSTANTIATE_TEST_SUITE_P(Presets, KeyTextTest, testing::ValuesIn(allCases<Preset>()),
                         [](const auto &info) { return std::string(toString(info.param)); });

} // namespace
} // namespace corvane
