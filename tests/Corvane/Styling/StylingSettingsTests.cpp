/*
 * Drives the rule editor with clicks, key presses and a drag, and checks what reaches the settings
 * file. The editor works on a StylingModel that saves into the fixture's StylingStore, so an
 * assertion on fileRules covers the path from widget to file. In the other direction, rules added
 * straight to the model appear as rows in the editor. Rows are found by index and their fields by
 * object name, so a renamed field object breaks the lookups here.
 */
#include "Corvane/Styling/StylingSettings.h"

#include "Corvane/Styling/StylingModel.h"
#include "Corvane/Widgets/IconTheme.h"

#include "tests/Corvane/Styling/StylingTestSupport.h"
#include "tests/Corvane/Widgets/RowDragSupport.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace corvane {
namespace {

std::vector<std::string> masks(const StylingRules &rules)
{
    std::vector<std::string> result;
    for (const StylingRule &r : rules.rules)
        result.push_back(r.mask);
    return result;
}

class StylingSettingsTest : public ::testing::Test {
protected:
    // The body runs after the members below are built, so the application already exists when the
    // theme is installed.
    StylingSettingsTest() { IconTheme::install(); }

    // Looks the row up at each call, so after a reorder it gives the widget that is now at that
    // index.
    QWidget *row(int index) { return editor.ruleList()->itemWidget(editor.ruleList()->item(index)); }
    // findChild matches both the type and the object name and gives null when nothing fits, so a
    // test has to ask for a part the row really has.
    template <class Widget> Widget *part(int index, const char *name)
    {
        return row(index)->findChild<Widget *>(QString::fromLatin1(name));
    }

    int argc = 1;
    char name[21] = "StylingSettingsTests";
    char *argv[2] = {name, nullptr};
    // The declaration order is needed: a QApplication must exist before any widget, the model
    // takes the store's defaults, and the editor takes the model.
    QApplication application{argc, argv};
    test::StylingStore store;
    StylingModel styling{store.defaults};
    StylingSettings editor{styling};
};

TEST_F(StylingSettingsTest, TheButtonsAddUseTheSuggestedSetAndRemoveAll)
{
    editor.show();
    EXPECT_EQ(editor.ruleList()->count(), 0);
    EXPECT_FALSE(editor.removeAllButton()->isEnabled());

    QTest::mouseClick(editor.addButton(), Qt::LeftButton);
    QTest::mouseClick(editor.addButton(), Qt::LeftButton);
    ASSERT_EQ(editor.ruleList()->count(), 2);
    const StylingRules added = *store.fileRules();
    EXPECT_EQ(masks(added), (std::vector<std::string>{"*.txt", "*.txt"}));
    // Two clicks add the same default rule twice; only the identifiers differ.
    EXPECT_NE(added.rules[0].id, added.rules[1].id);
    EXPECT_EQ(added.rules[0].colorName, "blue");
    EXPECT_EQ(added.rules[0].symbolName, "doc.text");
    EXPECT_EQ(added.rules[0].label, "text");
    // Both rules match notes.txt, and the address shows that the earlier one wins. It has to be
    // compared within one copy of the list, as another call of fileRules would give other
    // addresses.
    EXPECT_EQ(added.firstRule("notes.txt"), &added.rules[0]);
    EXPECT_TRUE(editor.removeAllButton()->isEnabled());

    QTest::mouseClick(editor.suggestedButton(), Qt::LeftButton);
    EXPECT_EQ(store.fileRules(), StylingRules::suggested());
    EXPECT_EQ(editor.ruleList()->count(), 5);
    QTest::mouseClick(editor.suggestedButton(), Qt::LeftButton);
    EXPECT_EQ(store.fileRules(), StylingRules::suggested()) << "the same five identifiers again";

    QTest::mouseClick(editor.removeAllButton(), Qt::LeftButton);
    // An empty list is stored, not a missing key: for a missing key fileRules would give no value
    // at all.
    EXPECT_EQ(store.fileRules(), StylingRules{});
    EXPECT_EQ(editor.ruleList()->count(), 0);
    EXPECT_FALSE(editor.removeAllButton()->isEnabled());
}

// Each keystroke is written through, into the same field, which keeps the focus.
TEST_F(StylingSettingsTest, FieldsWriteThroughOnEveryEdit)
{
    styling.add(StylingRule{Uuid::random(), "", "blue", "doc.text", "text"});
    editor.show();
    QLineEdit *mask = part<QLineEdit>(0, "mask");
    mask->setFocus();
    for (const char *typed : {"*", "*.", "*.m", "*.md"}) {
        // Presses only the last character, since the field still holds the earlier ones: for "*.m"
        // that is m, typed after "*.".
        QTest::keyClick(mask, typed[std::strlen(typed) - 1]);
        EXPECT_EQ(styling.rules().rules[0].mask, typed);
    }
    EXPECT_EQ(part<QLineEdit>(0, "mask"), mask) << "the row was built again under the typing";
    EXPECT_EQ(editor.focusWidget(), mask);

    for (auto [field, typed] : {std::pair{"label", "s"}, std::pair{"symbol", "x"}}) {
        QLineEdit *edit = part<QLineEdit>(0, field);
        edit->setFocus();
        // Goes to the end without selecting, so the letter is appended: text becomes texts and
        // doc.text becomes doc.textx. Typing over a selection would replace it.
        edit->end(false);
        QTest::keyClicks(edit, typed);
    }
    QComboBox *color = part<QComboBox>(0, "color");
    color->setCurrentIndex(color->findText(QStringLiteral("teal")));
    // Qt sends activated for a choice made by the user, not for setCurrentIndex, so the test sends
    // it itself.
    emit color->activated(color->currentIndex());

    // Copied, because the list returned by fileRules is gone at the end of this statement.
    const StylingRule stored = store.fileRules()->rules.at(0);
    EXPECT_EQ(stored.mask, "*.md");
    EXPECT_EQ(stored.label, "texts");
    EXPECT_EQ(stored.symbolName, "doc.textx");
    EXPECT_EQ(stored.colorName, "teal");
}

TEST_F(StylingSettingsTest, ARemoveButtonRemovesItsRuleAloneAndNamesItsMask)
{
    // Equal masks make sure that the button acts on its own rule and not on the first one with
    // that mask.
    styling.add(StylingRule{Uuid::random(), "*.txt", "blue", "doc.text", "first"});
    styling.add(StylingRule{Uuid::random(), "*.txt", "red", "doc.text", "second"});
    editor.show();
    auto *remove = part<QToolButton>(1, "remove");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(remove)->text(QAccessible::Name),
              QStringLiteral("Remove the rule for *.txt"));
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_EQ(store.fileRules()->rules.size(), 1u);
    EXPECT_EQ(store.fileRules()->rules[0].label, "first");
}

// A colour name that is none of the nine is shown as it is stored, not as one of the nine.
TEST_F(StylingSettingsTest, AnUnknownColourNameIsShownAsStored)
{
    styling.add(StylingRule{Uuid::random(), "*.txt", "Magenta", "doc.text", "text"});
    editor.show();
    EXPECT_EQ(part<QComboBox>(0, "color")->currentText(), QStringLiteral("Magenta"));
}

// Dragging the last row onto the top half of the first: the model moves it to the top and stores the order.
TEST_F(StylingSettingsTest, DroppingARowReordersTheStoredRules)
{
    for (const char *mask : {"*.a", "*.b", "*.c"})
        styling.add(StylingRule{Uuid::random(), mask, "blue", "doc.text", "x"});
    editor.resize(700, 300);
    editor.show();
    // The drag needs rows that are laid out at real positions, so the window gets a size and is
    // waited for first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    test::dropRowOnto(*editor.ruleList(), 2, 0);
    EXPECT_EQ(masks(*store.fileRules()), (std::vector<std::string>{"*.c", "*.a", "*.b"}));
    // The rows on screen must follow the new order too, not only the file.
    EXPECT_EQ(part<QLineEdit>(0, "mask")->text(), QStringLiteral("*.c"));
}

} // namespace
} // namespace corvane
