// The keyboard reference sheet: how it closes, what its text area does with the reference, and that each
// sheet made shows the bindings in force then.

#include "Corvane/Keyboard/KeyReferenceSheet.h"
#include "tests/Corvane/Keyboard/ShortcutsTestSupport.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>
#include <memory>

namespace corvane {
namespace {

// Shows key reference sheets over a visible parent window and works them through their text area
// and Done button. open() makes a sheet from the shortcuts as they stand at that moment and shows
// it window-modal, so the order of changing a binding and opening a sheet matters. The close test
// runs once for each way of closing, another test changes bindings between two sheets, and the
// last builds a sheet from its own text to control the line lengths.
class KeyReferenceSheetTest : public test::ShortcutsTest {
protected:
    void SetUp() override
    {
        window.resize(900, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A sheet as the main window opens it.
    std::unique_ptr<KeyReferenceSheet> open()
    {
        std::unique_ptr<KeyReferenceSheet> sheet(makeKeyReferenceSheet(shortcuts, &window));
        sheet->setWindowModality(Qt::WindowModal);
        // QDialog::open returns at once; exec would run its own event loop until the sheet closed,
        // and the test could not go on to press a key.
        sheet->open();
        return sheet;
    }

    QWidget window;
};

struct CloseCase {
    const char *name;
    std::function<void(KeyReferenceSheet &)> close;
};

class KeyReferenceSheetCloseTest : public KeyReferenceSheetTest,
                                   public testing::WithParamInterface<CloseCase> {};

TEST_P(KeyReferenceSheetCloseTest, ClosesLikeDone)
{
    const auto sheet = open();
    EXPECT_TRUE(sheet->doneButton()->isDefault());
    // The spy has to exist before the sheet closes. Its count must be exactly one, so a key that
    // finished the dialog twice would fail too.
    QSignalSpy finished(sheet.get(), &QDialog::finished);
    // The text area has the focus, as after a click into it to select some text.
    sheet->textArea()->setFocus();
    GetParam().close(*sheet);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(sheet->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, KeyReferenceSheetCloseTest,
    testing::Values(
        CloseCase{"done", [](KeyReferenceSheet &sheet) { sheet.doneButton()->click(); }},
        CloseCase{"returnKey",
                  [](KeyReferenceSheet &sheet) { QTest::keyClick(sheet.textArea(), Qt::Key_Return); }},
        CloseCase{"escapeKey",
                  [](KeyReferenceSheet &sheet) { QTest::keyClick(sheet.textArea(), Qt::Key_Escape); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(KeyReferenceSheetTest, EachSheetShowsTheBindingsInForceWhenMade)
{
    const auto first = open();
    EXPECT_EQ(first->textArea()->toPlainText().toStdString(), shortcuts.bindings().referenceText());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Keyboard reference"));
    first->doneButton()->click();

    shortcuts.setBinding(KeyBinding{"s", {KeyModifier::command, KeyModifier::option}}, AppCommand::sendTo);
    // An empty binding takes the key away from Copy, so the second sheet has to reflect a removal
    // as well as a new key.
    shortcuts.setBinding(std::nullopt, AppCommand::copy);
    const auto second = open();
    const QString text = second->textArea()->toPlainText();
    EXPECT_EQ(text.toStdString(), shortcuts.bindings().referenceText());
    // The key starts at column 42, counted from 0: 2 spaces of indent, 7 characters of "Send to"
    // and 33 of padding.
    EXPECT_TRUE(text.contains(QStringLiteral("  Send to") + QString(33, QLatin1Char(' ')) +
                              QStringLiteral("Ctrl+Alt+S\n")));
}

TEST_F(KeyReferenceSheetTest, TheTextIsReadOnlyAndWrapsAtItsWidthWithoutScrollingSideways)
{
    // The run of 200 letters has no space to break at, so it fits only if the area also wraps
    // inside a word.
    const QString text = QStringLiteral("Files\n  Lines longer than the area ") +
                         QString(200, QLatin1Char('x')) + QStringLiteral("\n");
    KeyReferenceSheet sheet(text, &window);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QPlainTextEdit *area = sheet.textArea();
    EXPECT_TRUE(area->isReadOnly());
    EXPECT_TRUE(area->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(area->font().fixedPitch());
    // A short text leaves the area at its least size, and the long line takes several lines of it.
    EXPECT_EQ(area->size(), KeyReferenceSheet::minimumTextSize);
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
    // Blocks count from 0 and end at line feeds, so block 1 is the long second line.
    const QTextBlock block = area->document()->findBlockByNumber(1);
    ASSERT_TRUE(block.isValid());
    EXPECT_GT(block.layout()->lineCount(), 1);
    QTest::keyClicks(area, QStringLiteral("abc"));
    EXPECT_EQ(area->toPlainText(), text);
}

} // namespace
} // namespace corvane
