// Linux words on every screen that lists commands: no command title, menu row, row menu item, key reference
// line or settings text uses the other platform's names for its things (alias, Services, Finder, Dock,
// Spotlight, Quick Look) or for its keys (Option, Command, Return, where Linux says Alt, Ctrl and Enter).

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Panes/RowContextMenu.h"
#include "Corvane/Settings/SettingsView.h"
#include "TransferCore/Commands/AppCommand.h"
#include "TransferCore/Commands/BindingSet.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Menus/MenuBarDump.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>

namespace corvane {
namespace {

// The other platform's words for its things, in any case; its key names as key names are written, with a
// capital ("Command" may stand in "Command Line", the name of this program's own field).
const QRegularExpression
    otherThings(QStringLiteral("\\b(aliase?s?|services|finder|dock|spotlight|quick ?look)\\b"),
                QRegularExpression::CaseInsensitiveOption);
const QRegularExpression otherKeys(QStringLiteral("\\b(Option|Command(?! [Ll]ine)|Return)\\b"));

// The lines of `text` that use one of those words, one a line.
std::string linesWithOtherWords(const QString &text)
{
    std::string found;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (otherThings.match(line).hasMatch() || otherKeys.match(line).hasMatch())
            found += line.trimmed().toStdString() + "\n";
    }
    return found;
}

class PlatformWordsTest : public testing::Test {
protected:
    test::AppHome home;
    test::TestApplication application;
    AppModel model;
};

TEST_F(PlatformWordsTest, CommandTitlesAndTheKeyReferenceOfBothPresets)
{
    QString titles;
    for (const AppCommand command : allCases<AppCommand>())
        titles += QString::fromUtf8(title(command)) + QLatin1Char('\n');
    EXPECT_EQ(linesWithOtherWords(titles), "");
    for (const auto preset : {BindingSet::Preset::totalCommander, BindingSet::Preset::macOS}) {
        const QString reference = QString::fromStdString(BindingSet(preset).referenceText());
        EXPECT_EQ(linesWithOtherWords(reference), "") << title(preset);
    }
}

TEST_F(PlatformWordsTest, MenuBarRowsAndKeysOfBothPresets)
{
    MainWindow window(mainWindowModels(model));
    for (const auto preset : {BindingSet::Preset::totalCommander, BindingSet::Preset::macOS}) {
        model.shortcuts().setBindings(BindingSet(preset));
        const QString dump = QString::fromStdString(test::dumpMenuBar(*window.menuBar()));
        EXPECT_EQ(linesWithOtherWords(dump), "") << title(preset);
    }
}

TEST_F(PlatformWordsTest, RowMenuOfEveryPane)
{
    using RowContextMenu::PaneKind;
    for (const PaneKind pane : {PaneKind::thisComputer, PaneKind::server, PaneKind::insideArchive}) {
        RowContextMenu::State state;
        state.pane = pane;
        state.entry = RemoteEntry{"report.zip", RemoteEntry::Kind::file, 1, std::nullopt, std::nullopt};
        state.hasPath = true;
        state.hasApplications = true;
        QString rows;
        for (const RowContextMenu::Row &row : RowContextMenu::rowMenuItems(state))
            rows += row.title + QLatin1Char('\n');
        EXPECT_EQ(linesWithOtherWords(rows), "");
    }
}

TEST_F(PlatformWordsTest, SettingsTextsAndTooltips)
{
    SettingsView settings(settingsModels(model));
    QString texts;
    for (const QWidget *widget : settings.findChildren<QWidget *>()) {
        texts += widget->toolTip() + QLatin1Char('\n');
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            texts += label->text() + QLatin1Char('\n');
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            texts += button->text() + QLatin1Char('\n');
    }
    EXPECT_EQ(linesWithOtherWords(texts), "");
}

} // namespace
} // namespace corvane
