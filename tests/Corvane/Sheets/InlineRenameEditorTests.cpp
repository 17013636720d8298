/*
 * Exercises the field that renames an entry in place: what it selects when it opens, how an edit
 * ends, and how an unfinished edit moves to a new field. EditorWindow sets the field beside a
 * second one and records its committed and cancelled signals as strings, so a test can compare the
 * exact list of calls. The first two groups are tables of cases, each run as a test of its own.
 * The field takes the focus in a deferred step after it is shown, so tests that need the focus
 * wait for it instead of setting it.
 */
#include "Corvane/Sheets/InlineRenameEditor.h"

#include "tests/Corvane/QtTestApplication.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvane {
namespace {

using Selection = InlineRenameEditor::Selection;

// A window holding a rename field beside another field that can take the focus from it, and every call
// the rename field made.
class EditorWindow {
public:
    // Both fields are children of the window, which deletes them unless a test has already deleted
    // one itself.
    EditorWindow(const QString &name, Selection selection)
    {
        // The other field comes first in the focus chain, so that the window would give it the focus.
        auto *column = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        editor = new InlineRenameEditor(name, selection, &window);
        column->addWidget(editor);
        column->addWidget(other);
        QObject::connect(editor, &InlineRenameEditor::committed,
                         [this](const QString &text) { calls.push_back("commit:" + text.toStdString()); });
        QObject::connect(editor, &InlineRenameEditor::cancelled, [this] { calls.push_back("cancel"); });
    }

    // Shows the window and waits for the field to take the focus by itself.
    bool show()
    {
        window.show();
        // The window has to be active before a widget in it can have the focus, hence the two
        // waits in this order. Typing before both succeed could miss the field.
        return QTest::qWaitForWindowActive(&window) && QTest::qWaitFor([this] { return editor->hasFocus(); });
    }

    QWidget window;
    InlineRenameEditor *editor = nullptr;
    QLineEdit *other = nullptr;
    std::vector<std::string> calls;
};

// -- The first selection --

struct SelectionCase {
    // Becomes part of the test's name, so it has to be unique in its table and made of letters,
    // digits and underscores.
    const char *name;
    QString initialName;
    Selection selection;
    QString selected;
};

// Each case runs on a fresh fixture and so with an application of its own, made before any widget.
class InlineRenameSelectionTest : public testing::TestWithParam<SelectionCase> {
protected:
    test::TestApplication application;
};

// Checks hasFocused() on both sides of showing the window, then the selection. It has to start at
// 0 in each case, so the cases differ only in how far it reaches.
TEST_P(InlineRenameSelectionTest, SelectsOnceTheFieldHasTakenTheFocus)
{
    EditorWindow shown(GetParam().initialName, GetParam().selection);
    EXPECT_FALSE(shown.editor->hasFocused());
    ASSERT_TRUE(shown.show());
    EXPECT_TRUE(shown.editor->hasFocused());
    EXPECT_EQ(shown.editor->text(), GetParam().initialName);
    EXPECT_EQ(shown.editor->selectionStart(), 0);
    EXPECT_EQ(shown.editor->selectedText(), GetParam().selected);
    EXPECT_EQ(shown.editor->accessibleName(), "New name");
}

// The selection ends before the last dot, unless that dot is the first or the last character; then
// the whole name is selected. In "report.final.pdf" the last dot is at index 12, so "report.final"
// is selected. In the emoji case it is at 10: two units for the emoji, one for the space and seven
// for "holiday".
INSTANTIATE_TEST_SUITE_P(
    Names, InlineRenameSelectionTest,
    testing::Values(
        SelectionCase{"LastExtensionOnly", "report.final.pdf", Selection::beforeExtension, "report.final"},
        SelectionCase{"FolderWhole", "photos.2024", Selection::wholeName, "photos.2024"},
        SelectionCase{"DotFileWhole", ".profile", Selection::beforeExtension, ".profile"},
        SelectionCase{"DotFileWithExtension", ".config.json", Selection::beforeExtension, ".config"},
        SelectionCase{"NoExtension", "Makefile", Selection::beforeExtension, "Makefile"},
        SelectionCase{"TrailingDotWhole", "draft.", Selection::beforeExtension, "draft."},
        // Counted in UTF-16 code units: the emoji takes two.
        SelectionCase{"OutsideTheBasicPlane", QString::fromUtf8("\xF0\x9F\x98\x80 holiday.jpg"),
                      Selection::beforeExtension, QString::fromUtf8("\xF0\x9F\x98\x80 holiday")}),
    [](const auto &info) { return std::string(info.param.name); });

// -- How an edit ends --

struct EndingCase {
    const char *name;
    QString initialName;
    // Performs the edit on a window that is already shown and focused, with the name selected up
    // to its extension.
    std::function<void(EditorWindow &)> act;
    std::vector<std::string> calls;
};

class InlineRenameEndingTest : public testing::TestWithParam<EndingCase> {
protected:
    test::TestApplication application;
};

// Goes through key presses instead of setText, so the field sees the change as a user's typing.
void retype(InlineRenameEditor *editor, const QString &text)
{
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
}

// The explicit setFocus makes sure that the focus leaves the rename field, with the reason a real
// click would give.
void clickAway(EditorWindow &shown)
{
    QTest::mouseClick(shown.other, Qt::LeftButton);
    shown.other->setFocus(Qt::MouseFocusReason);
}

// Runs the case's action, compares the calls, then tries each ending again to prove that the edit
// stays closed. isFinished() has to be true even for the detached case, which made no call.
TEST_P(InlineRenameEndingTest, EndsInExactlyOneCall)
{
    EditorWindow shown(GetParam().initialName, Selection::beforeExtension);
    ASSERT_TRUE(shown.show());
    GetParam().act(shown);
    EXPECT_EQ(shown.calls, GetParam().calls);
    EXPECT_TRUE(shown.editor->isFinished());

    // Whatever follows (the focus leaving, another key, the field going) calls nothing more.
    shown.editor->setFocus();
    clickAway(shown);
    shown.editor->setFocus();
    QTest::keyClick(shown.editor, Qt::Key_Return);
    QTest::keyClick(shown.editor, Qt::Key_Escape);
    // Deleting the field also takes it out of its window, so it is not deleted twice. From here on
    // only the recorded calls may be read.
    delete shown.editor;
    EXPECT_EQ(shown.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, InlineRenameEndingTest,
    testing::Values(EndingCase{"ReturnUnchangedCancels",
                               "a.txt",
                               [](EditorWindow &shown) { QTest::keyClick(shown.editor, Qt::Key_Return); },
                               {"cancel"}},
                    EndingCase{"ReturnErasedCancels",
                               "a.txt",
                               [](EditorWindow &shown) {
                                   shown.editor->selectAll();
                                   QTest::keyClick(shown.editor, Qt::Key_Delete);
                                   QTest::keyClick(shown.editor, Qt::Key_Return);
                               },
                               {"cancel"}},
                    EndingCase{"ReturnCommitsANewName",
                               "a.txt",
                               [](EditorWindow &shown) {
                                   // The opening selection covers "a", so typing "b" replaces it
                                   // and leaves "b.txt". The keypad's Enter has to work like
                                   // Return.
                                   QTest::keyClicks(shown.editor, "b");
                                   QTest::keyClick(shown.editor, Qt::Key_Enter);
                               },
                               {"commit:b.txt"}},
                    EndingCase{"SpacesArePassedOnAsTyped",
                               "a.txt",
                               [](EditorWindow &shown) {
                                   retype(shown.editor, " a.txt ");
                                   QTest::keyClick(shown.editor, Qt::Key_Return);
                               },
                               {"commit: a.txt "}},
                    // "é" composed and decomposed are the same name.
                    EndingCase{"ANormalisationAloneIsNoChange",
                               QString::fromUtf8("caf\xC3\xA9.txt"),
                               [](EditorWindow &shown) {
                                   // The bytes differ from the initial name: "e" followed by the
                                   // combining accent U+0301 instead of the single character
                                   // U+00E9. A plain string comparison would take this for a new
                                   // name and commit it.
                                   shown.editor->setText(QString::fromUtf8("cafe\xCC\x81.txt"));
                                   QTest::keyClick(shown.editor, Qt::Key_Return);
                               },
                               {"cancel"}},
                    EndingCase{"EscapeCancelsWhatWasTyped",
                               "a.txt",
                               [](EditorWindow &shown) {
                                   QTest::keyClicks(shown.editor, "zz");
                                   QTest::keyClick(shown.editor, Qt::Key_Escape);
                               },
                               {"cancel"}},
                    EndingCase{"ClickingAwayCommits",
                               "a.txt",
                               [](EditorWindow &shown) {
                                   retype(shown.editor, "notes.md");
                                   clickAway(shown);
                               },
                               {"commit:notes.md"}},
                    EndingCase{"ClickingAwayUnchangedCancels",
                               "a.txt",
                               [](EditorWindow &shown) { clickAway(shown); },
                               {"cancel"}},
                    // Another window taking the keyboard leaves the edit open; Return then ends it.
                    EndingCase{"AnotherWindowIsNoEnd",
                               "a.txt",
                               [](EditorWindow &shown) {
                                   // Replaces the selected "a", giving "2.txt". The text has
                                   // changed, so ending the edit when the other window takes over
                                   // would show up as an early commit.
                                   QTest::keyClicks(shown.editor, "2");
                                   QWidget elsewhere;
                                   elsewhere.show();
                                   elsewhere.activateWindow();
                                   ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
                                   EXPECT_TRUE(shown.calls.empty());
                                   elsewhere.close();
                                   shown.window.activateWindow();
                                   ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
                                   QTest::keyClick(shown.editor, Qt::Key_Return);
                               },
                               {"commit:2.txt"}},
                    // The opener taking the field away decides nothing.
                    EndingCase{"DetachedCallsNothing",
                               "a.txt",
                               [](EditorWindow &shown) {
                                   QTest::keyClicks(shown.editor, "zz");
                                   shown.editor->detach();
                               },
                               {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Deletes the field between the moment the window is exposed and its deferred focus step.
// Processing the events afterwards gives that step its chance to run, and it must not touch the
// deleted field or move the focus.
TEST(InlineRenameFocusTest, AFieldRemovedBeforeItsTurnIsLeftAlone)
{
    test::TestApplication application;
    QWidget window;
    auto *editor = new InlineRenameEditor("a.txt", Selection::beforeExtension, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(editor->hasFocused());
    delete editor; // before the deferred focus step runs
    QCoreApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), nullptr);
}

// Carries an edit over three windows: typed in the first, resumed and committed in the second,
// then resumed as already ended in the third.
TEST(InlineRenameFocusTest, AResumedEditKeepsItsTextSelectionAndEnd)
{
    test::TestApplication application;
    EditorWindow first("a.txt", Selection::beforeExtension);
    ASSERT_TRUE(first.show());
    QTest::keyClicks(first.editor, "bc");
    // Selects "c." in "bc.txt", which differs from the "bc" that a new field would select. The
    // second window therefore shows whether the selection was restored or made afresh.
    first.editor->setSelection(1, 2);
    const InlineRenameEditor::Snapshot typed = first.editor->snapshot();
    first.editor->detach();

    EditorWindow second("a.txt", Selection::beforeExtension);
    // Resumed before the window is shown, so the selection on taking the focus must not replace
    // the restored one.
    second.editor->resume(typed);
    ASSERT_TRUE(second.show());
    EXPECT_EQ(second.editor->text(), "bc.txt");
    EXPECT_EQ(second.editor->selectedText(), "c.");
    QTest::keyClick(second.editor, Qt::Key_Return);
    // The commit proves that the text is still compared with "a.txt". Measured against the resumed
    // text, "bc.txt" would be unchanged and the edit would be cancelled.
    EXPECT_EQ(second.calls, std::vector<std::string>{"commit:bc.txt"});

    // An edit that had ended stays ended in the new field.
    EditorWindow third("a.txt", Selection::beforeExtension);
    third.editor->resume(second.editor->snapshot());
    third.window.show();
    // Waits for the window alone and not for the field's focus; the key below is sent straight to
    // the field.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&third.window));
    QTest::keyClick(third.editor, Qt::Key_Return);
    EXPECT_TRUE(third.calls.empty());
}

} // namespace
} // namespace corvane
