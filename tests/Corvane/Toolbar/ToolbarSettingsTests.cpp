// The button bar's editor, offscreen, over a real settings file and real files: the buttons of its last
// line, each keystroke written through, dragging rows, and the export and import with the orange line.

#include "Corvane/Toolbar/ToolbarSettings.h"

#include "Corvane/Menus/OutputPanels.h"
#include "Corvane/Toolbar/ToolbarModel.h"
#include "Corvane/Widgets/ElidedLabel.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Styling/StylingTestSupport.h"
#include "tests/Corvane/Widgets/RowDragSupport.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

namespace corvane {
namespace {

// Panels that answer at once with the path a test gives, and cancel without one.
class AnsweringPanels : public OutputPanels {
public:
    // Without a path the callback is not called at all, which is how a cancelled panel looks to
    // the editor.
    std::optional<QString> path;
    // What the editor last asked for is kept here, also when the panel is cancelled, so a test can
    // check the proposed name and the filter.
    QString suggestedName;
    QString nameFilter;

    void chooseSaveLocation(const QString &suggested, std::function<void(const QString &)> chosen) override
    {
        suggestedName = suggested;
        if (path)
            chosen(*path);
    }
    void chooseFileToOpenOfType(const QString &filter, std::function<void(const QString &)> chosen) override
    {
        nameFilter = filter;
        if (path)
            chosen(*path);
    }
};

std::vector<std::string> tooltips(const std::vector<ToolbarItem> &items)
{
    std::vector<std::string> result;
    for (const ToolbarItem &item : items)
        result.push_back(item.tooltip);
    return result;
}

// The editor, its model and the settings file are all real, and only the file panels are replaced.
// Tests act on the widgets and then compare the model and the stored bytes.
class ToolbarSettingsTest : public ::testing::Test {
protected:
    ToolbarSettingsTest() { IconTheme::install(); }

    // The row is looked up at each call, because changing the bar can replace the widgets. The
    // index must be that of an existing row: beyond the end the list gives null, which part()
    // would dereference.
    QWidget *row(int index) { return editor.buttonList()->itemWidget(editor.buttonList()->item(index)); }
    template <class Widget> Widget *part(int index, const char *name)
    {
        // Finds a widget by its type and object name together, and gives null when the row has
        // none that fits both.
        return row(index)->findChild<Widget *>(QString::fromLatin1(name));
    }
    // None when nothing is stored or when the value is not data, so a test can also use it to show
    // that nothing was saved.
    std::optional<std::string> storedBytes()
    {
        const std::optional<UserDefaults::Value> value = store.fileValue(ToolbarModel::itemsKey);
        if (!value || !value->is_binary())
            return std::nullopt;
        return std::string(value->get_binary().begin(), value->get_binary().end());
    }
    QString path(const char *name) const { return QString::fromStdString((store.folder / name).string()); }

    // Runs an export or an import and waits for the background step to come back.
    void runAndSettle(void (ToolbarSettings::*action)())
    {
        (editor.*action)();
        // A failed assertion leaves only this function, and the test that called it goes on with
        // its own checks.
        ASSERT_TRUE(test::backgroundWorkSettled());
    }

    // QApplication refers to argc and argv while it lives, so they are declared before it. The
    // array holds 20 letters and the closing zero.
    int argc = 1;
    char name[21] = "ToolbarSettingsTests";
    char *argv[2] = {name, nullptr};
    QApplication application{argc, argv};
    test::StylingStore store;
    ToolbarModel toolbar{store.defaults};
    AnsweringPanels panels;
    // Declared last: it is a widget, so the application must exist first, and it is given the
    // model and the panels above. It is also the first to be destroyed.
    ToolbarSettings editor{toolbar, panels};
};

TEST_F(ToolbarSettingsTest, ShowsTheBarAndItsToggle)
{
    ASSERT_EQ(editor.buttonList()->count(), 7);
    EXPECT_EQ(part<ElidedLabel>(0, "label")->fullText(), "Copy to the other pane");
    EXPECT_EQ(part<QLineEdit>(0, "symbolName")->text(), "edit-copy-symbolic")
        << "a stored symbol of the table shows as the theme's icon name";
    EXPECT_EQ(part<QLineEdit>(3, "tooltip")->text(), "Delete");
    EXPECT_EQ(part<QToolButton>(3, "remove")->accessibleName(), "Remove Delete");
    EXPECT_TRUE(editor.visibleToggle()->isChecked());
    // The editor is not shown in this test, so isVisible() would be false for any part of it.
    // isVisibleTo() tells whether the line would appear if the editor did.
    EXPECT_FALSE(editor.importFailureLine()->isVisibleTo(&editor));

    editor.visibleToggle()->click();
    EXPECT_FALSE(toolbar.isVisible());
    EXPECT_EQ(store.fileValue(ToolbarModel::visibleKey), UserDefaults::Value(false));
}

TEST_F(ToolbarSettingsTest, AddSuggestedAndRemoveAll)
{
    // Removing all is saved as an empty array and not as a missing value, so the suggested bar
    // does not return with the next model.
    editor.removeAllButton()->click();
    EXPECT_TRUE(toolbar.items().empty());
    EXPECT_EQ(storedBytes(), "[]");
    EXPECT_EQ(editor.buttonList()->count(), 0);
    EXPECT_FALSE(editor.removeAllButton()->isEnabled());

    // The menu has one entry for each command. Entry 2 is the copy command and entry 5, used
    // below, is the remove command.
    const QList<QAction *> entries = editor.addMenu()->actions();
    ASSERT_EQ(entries.size(), qsizetype(appCommandCount));
    EXPECT_EQ(entries[2]->text(), QString::fromUtf8(title(AppCommand::copy).data()));
    // The same command is added twice: both buttons stay, and each gets an identifier of its own.
    entries[5]->trigger();
    entries[5]->trigger();
    ASSERT_EQ(toolbar.items().size(), 2u);
    EXPECT_NE(toolbar.items()[0].id, toolbar.items()[1].id);
    EXPECT_EQ(toolbar.items()[0].action, ToolbarItem::Action{ToolbarItem::Command{AppCommand::remove}});
    // A button added from the menu starts with this general symbol and with the command's title as
    // its tooltip.
    EXPECT_EQ(toolbar.items()[0].symbolName, "view-app-grid-symbolic");
    EXPECT_EQ(toolbar.items()[0].tooltip, title(AppCommand::remove));
    EXPECT_TRUE(editor.removeAllButton()->isEnabled());

    editor.suggestedButton()->click();
    EXPECT_EQ(toolbar.items(), ToolbarFile::suggested());
    EXPECT_EQ(storedBytes(), toolbar.document()->toStdString());
}

// Every keystroke in a "Symbol" field is a saved change, and the row (with the field's focus) stays.
TEST_F(ToolbarSettingsTest, EachSymbolKeystrokeRewritesTheStoredBar)
{
    // The window has to be exposed for the field to take the keyboard focus, which is checked at
    // the end of the typing.
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    QLineEdit *field = part<QLineEdit>(1, "symbolName");
    field->setFocus();
    // With the old name selected the first key replaces it, so the field reads s, st, sta and star
    // in turn.
    field->selectAll();
    std::string typed;
    for (const char key : std::string("star")) {
        QTest::keyClick(field, key);
        typed += key;
        EXPECT_EQ(toolbar.items()[1].symbolName, typed);
        ASSERT_TRUE(storedBytes());
        EXPECT_EQ(ToolbarFile::decode(*storedBytes())[1].symbolName, typed);
    }
    // The same pointer means the same widget. A row rebuilt after each save would lose the focus
    // and the cursor in the middle of a word.
    EXPECT_EQ(part<QLineEdit>(1, "symbolName"), field) << "the row is kept while typing";
    EXPECT_TRUE(field->hasFocus());

    QLineEdit *tooltip = part<QLineEdit>(1, "tooltip");
    tooltip->clear();
    // clear() changes the text from code, for which QLineEdit does not send textEdited, so the
    // signal is sent by hand to stand for the user's edit.
    emit tooltip->textEdited(QString());
    EXPECT_EQ(toolbar.items()[1].tooltip, "") << "an empty tooltip is kept";
    // The button's name follows the tooltip as it is edited, so with an empty one only the word
    // and its space are left.
    EXPECT_EQ(part<QToolButton>(1, "remove")->accessibleName(), "Remove ");

    part<QToolButton>(1, "remove")->click();
    EXPECT_EQ(toolbar.items().size(), 6u);
}

// Dragging the last row onto the top half of the first moves it to the top, as the model's move does.
TEST_F(ToolbarSettingsTest, DroppingARowMovesTheButton)
{
    toolbar.setItems({ToolbarFile::suggested()[0], ToolbarFile::suggested()[1], ToolbarFile::suggested()[2]});
    editor.resize(760, 300);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // Row 2 goes onto row 0: copy, move, new folder becomes new folder, copy, move.
    test::dropRowOnto(*editor.buttonList(), 2, 0);
    EXPECT_EQ(tooltips(toolbar.items()),
              (std::vector<std::string>{"New folder", "Copy to the other pane", "Move to the other pane"}));
    // Setting the bar above did not save it, so stored bytes that match can only come from the
    // drop.
    EXPECT_EQ(ToolbarFile::decode(*storedBytes()), toolbar.items());
    EXPECT_EQ(part<QLineEdit>(0, "tooltip")->text(), "New folder");
}

// The export is the golden document; importing it again gives the same bar with the same identifiers.
TEST_F(ToolbarSettingsTest, ExportWritesTheBarsDocumentAndImportReadsItBack)
{
    const std::vector<ToolbarItem> bar = ToolbarFile::decode(test::readFixture("toolbar/suggested.json"));
    toolbar.setItems(bar);
    panels.path = path("bar.json");
    runAndSettle(&ToolbarSettings::exportBar);
    EXPECT_EQ(panels.suggestedName, "Corvane toolbar.json");
    EXPECT_EQ(test::readFile(store.folder / "bar.json"), test::readFixture("toolbar/suggested.json"));

    // The second export goes to the same path and must replace the longer document completely,
    // leaving just the two brackets.
    toolbar.setItems({});
    runAndSettle(&ToolbarSettings::exportBar);
    EXPECT_EQ(test::readFile(store.folder / "bar.json"), "[]")
        << "an empty bar is an empty array, nothing else";

    // The last export left an empty array in this file, so the full document is put back. The
    // model is still empty, and the buttons found afterwards must come from the import.
    test::writeFile(store.folder / "bar.json", test::readFixture("toolbar/suggested.json"));
    runAndSettle(&ToolbarSettings::importBar);
    EXPECT_EQ(panels.nameFilter, "JSON (*.json)");
    EXPECT_EQ(toolbar.items(), bar);
    EXPECT_EQ(storedBytes(), test::readFixture("toolbar/suggested.json"));
    EXPECT_FALSE(editor.importFailure());
}

// The orange line: set by a refused or unreadable file, kept by a cancelled import, gone after a good one.
TEST_F(ToolbarSettingsTest, ImportMessageAppearsAndGoes)
{
    const std::vector<ToolbarItem> before = toolbar.items();
    test::writeFile(store.folder / "notes.json", R"({"not":"a bar"})");
    panels.path = path("notes.json");
    runAndSettle(&ToolbarSettings::importBar);
    EXPECT_EQ(editor.importFailure(), "That file is not a toolbar Corvane can read.");
    EXPECT_TRUE(editor.importFailureLine()->isVisibleTo(&editor));
    EXPECT_EQ(editor.importFailureLine()->text(), "That file is not a toolbar Corvane can read.");
    EXPECT_EQ(toolbar.items(), before);
    // The bar on show is the suggested one, which was never saved, so a refused import must leave
    // the file without any value.
    EXPECT_FALSE(storedBytes()) << "nothing was written";

    // From here on the panel counts as cancelled: the editor gets no path and has no reason to
    // touch its message.
    panels.path.reset();
    runAndSettle(&ToolbarSettings::importBar);
    EXPECT_EQ(editor.importFailure(), "That file is not a toolbar Corvane can read.") << "cancel keeps it";
    editor.removeAllButton()->click();
    EXPECT_TRUE(editor.importFailure()) << "edits keep it";

    // A file that cannot be opened replaces the earlier message with one that gives the system's
    // reason.
    panels.path = path("missing.json");
    runAndSettle(&ToolbarSettings::importBar);
    EXPECT_EQ(editor.importFailure(), "That file could not be read: No such file or directory");

    // A good import is what clears the line, and its single button takes the place of the empty
    // bar.
    panels.path = QString::fromStdString(test::fixturePath("toolbar/jump.json").string());
    runAndSettle(&ToolbarSettings::importBar);
    EXPECT_FALSE(editor.importFailure());
    EXPECT_FALSE(editor.importFailureLine()->isVisibleTo(&editor));
    ASSERT_EQ(toolbar.items().size(), 1u);
    // The label is made from the button's action, the words Go to and then the path, with the
    // accent and the quotation marks unchanged.
    EXPECT_EQ(part<ElidedLabel>(0, "label")->fullText(),
              QString::fromUtf8("Go to /srv/www/caf\xC3\xA9 \"new\""));
}

TEST_F(ToolbarSettingsTest, FailedExportSaysWhyUntilAnExportSucceeds)
{
    // The parent folder does not exist, so the file cannot be written, and the export must not
    // create the folder either.
    panels.path = path("no-such-folder/bar.json");
    runAndSettle(&ToolbarSettings::exportBar);
    // A failed export reports through the same message as a failed import. This is an assertion
    // because the next line dereferences it.
    ASSERT_TRUE(editor.importFailure());
    EXPECT_TRUE(editor.importFailure()->startsWith("The toolbar could not be exported: "))
        << editor.importFailure()->toStdString();
    EXPECT_FALSE(std::filesystem::exists(store.folder / "no-such-folder"));

    // A path that can be written clears the message, and the file then holds the model's document
    // byte for byte.
    panels.path = path("bar.json");
    runAndSettle(&ToolbarSettings::exportBar);
    EXPECT_FALSE(editor.importFailure());
    EXPECT_EQ(test::readFile(store.folder / "bar.json"), toolbar.document()->toStdString());
}

} // namespace
} // namespace corvane
