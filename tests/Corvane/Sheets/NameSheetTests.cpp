/*
 * Checks how NameSheet judges a typed name and what it does with the outcome of its confirm
 * action. A table of names covers the rules, which set the message and the confirm button at each
 * change of the text. The other tests follow a confirmation: the action runs away from the GUI
 * thread, and its result comes back through the event loop, where no value closes the sheet and a
 * text is shown as the failure. They therefore wait with an event loop running, and keep the state
 * the action captures alive until it has ended.
 */
#include "Corvane/Sheets/NameSheet.h"

#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

namespace corvane {
namespace {

// One row of the rule table. The label becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct NameRule {
    const char *label;
    QString name;
    QString message; // empty: acceptable
};

class NameRulesTest : public testing::TestWithParam<NameRule> {
protected:
    test::TestApplication application;
};

TEST_P(NameRulesTest, TypingShowsTheRuleAndSwitchesTheConfirmButton)
{
    // The sheet starts from a valid name, so that setting the row's name, even the empty one, is a
    // change of the text. The action is needed only to build the sheet, as nothing is confirmed
    // here.
    NameSheet sheet("Rename", "Rename", "start", [](const QString &) { return std::optional<QString>(); });
    sheet.nameEdit()->setText(GetParam().name);
    EXPECT_EQ(sheet.shownValidationMessage(), GetParam().message);
    EXPECT_EQ(sheet.confirmButton()->isEnabled(), GetParam().message.isEmpty());
}

// Each of these messages is expected by more than one row below, and the comparison is on the
// exact text.
const QString outside = "That name would point outside this folder.";
const QString slash = "A name cannot contain a slash.";
const QString notAllowed = "That name contains a character that is not allowed.";

// Only "." and ".." are refused as pointing outside; "..." and ".profile" pass. A name of spaces
// also passes, as does one with spaces around it. In the joiner row the escape takes exactly four
// hex digits, so the "b" after it is an ordinary letter.
INSTANTIATE_TEST_SUITE_P(
    NameSheet, NameRulesTest,
    testing::Values(NameRule{"empty", "", "Enter a name."}, NameRule{"dot", ".", outside},
                    NameRule{"dotDot", "..", outside}, NameRule{"threeDots", "...", ""},
                    NameRule{"leadingDot", ".profile", ""}, NameRule{"slash", "a/b", slash},
                    NameRule{"backslash", "a\\b", slash}, NameRule{"tab", "a\tb", notAllowed},
                    NameRule{"lineFeed", "a\nb", notAllowed},
                    NameRule{"zeroWidthJoiner", QString::fromUtf8("a\u200Db"), notAllowed},
                    NameRule{"singleSpace", " ", ""}, NameRule{"outerSpaces", "  a b  ", ""}),
    [](const testing::TestParamInfo<NameRule> &info) { return std::string(info.param.label); });

class NameSheetTest : public testing::Test {
protected:
    test::TestApplication application;
};

TEST_F(NameSheetTest, ANewNameOpensRefusedUntilSomethingIsTyped)
{
    NameSheet sheet("New Folder", "Create", "", [](const QString &) { return std::optional<QString>(); });
    EXPECT_EQ(sheet.shownValidationMessage(), "Enter a name.");
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    QTest::keyClicks(sheet.nameEdit(), "x");
    EXPECT_TRUE(sheet.shownValidationMessage().isEmpty());
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
}

TEST_F(NameSheetTest, AFailureStaysShownUntilAConfirmationSucceeds)
{
    // The action runs on another thread and captures these by reference. They are declared before
    // the sheet, so they outlive it, and the list is touched only under the lock.
    std::mutex lock;
    std::vector<QString> received;
    std::atomic<bool> ranOnGuiThread = false;
    QThread *const gui = QThread::currentThread();
    // A single space is a valid name, so the sheet opens ready to confirm. The action refuses
    // exactly that name and accepts any other, which gives one failure and then one success.
    NameSheet sheet("Rename", "Rename", " ", [&](const QString &name) -> std::optional<QString> {
        if (QThread::currentThread() == gui)
            ranOnGuiThread = true;
        std::lock_guard guard(lock);
        received.push_back(name);
        if (name == " ")
            return QString("A file of that name already exists.");
        return std::nullopt;
    });
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));

    QTest::keyClick(sheet.nameEdit(), Qt::Key_Return);
    // The outcome needs a running event loop to reach the sheet, which qWaitFor provides; checking
    // right after the key press would be too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.failure().isEmpty(); }));
    EXPECT_EQ(sheet.failure(), "A file of that name already exists.");
    EXPECT_TRUE(sheet.failureLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.nameEdit()->text(), " ");

    // Editing leaves the failure where it is; only the next confirmation's outcome replaces it.
    sheet.nameEdit()->setText("b");
    EXPECT_EQ(sheet.failure(), "A file of that name already exists.");
    sheet.confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isVisible(); }));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_TRUE(sheet.failure().isEmpty());
    EXPECT_FALSE(ranOnGuiThread);
    std::lock_guard guard(lock);
    EXPECT_EQ(received, (std::vector<QString>{" ", "b"})); // as typed, never trimmed
}

TEST_F(NameSheetTest, AFailureLongerThanALineShowsWhole)
{
    const QString failure = "create folder failed for /a folder with a long name: the server refused the "
                            "request, and said why in a sentence that takes several lines to show whole";
    NameSheet sheet("New folder", "Create", "a", [&](const QString &) { return std::optional(failure); });
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    sheet.confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.failure().isEmpty(); }));
    // Lets pending layout work run after the failure text has changed the label, before its size
    // is measured.
    QCoreApplication::processEvents();

    const QLabel *label = sheet.failureLabel();
    // heightForWidth gives the height the wrapped text needs at the label's present width; the
    // label must be at least that tall and still end above the button.
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "no line of the failure is cut off";
    EXPECT_LE(label->geometry().bottom(), sheet.confirmButton()->geometry().top());
}

TEST_F(NameSheetTest, EscapeClosesWithoutCallingTheAction)
{
    std::atomic<int> calls = 0;
    NameSheet sheet("Rename", "Rename", "a", [&](const QString &) {
        ++calls;
        return std::optional<QString>();
    });
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::keyClick(sheet.nameEdit(), Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    // Had Escape started the action on the global pool, it would have finished after this wait, so
    // the zero below is not merely an early reading.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

TEST_F(NameSheetTest, AnOutcomeArrivingAfterTheSheetClosedIsDropped)
{
    std::atomic<bool> release = false;
    // Blocks the worker until the test sets the flag, so the sheet can be closed while the action
    // is still running. On the GUI thread this wait would never end, because the same thread has
    // to release it.
    NameSheet sheet("Rename", "Rename", "a", [&](const QString &) -> std::optional<QString> {
        release.wait(false);
        return QString("late");
    });
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    sheet.confirmButton()->click();
    sheet.reject();
    // The flag is set before the notification, as the waiter looks at the value again when it
    // wakes. Waiting for the pool and then processing events gives the late result every chance to
    // arrive before the check; it also keeps the flag alive until the worker is done with it.
    release = true;
    release.notify_all();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet.failure().isEmpty());
}

} // namespace
} // namespace corvane
