/*
 * Drives an InteractionPanel with synthetic mouse clicks and key presses and checks the
 * InteractionAnswer values it hands to its callback. The tests share one fixture: show() builds
 * and activates a panel for a request, click() and press() act on it, and its callback appends to
 * answers_, which the test then compares as a whole, so an extra or missing answer fails as surely
 * as a wrong one. show() has to run first, because the other helpers dereference the panel. An
 * answer does not close the panel, so a test can go on to a second input on the same view. Button,
 * key and conflict-comparison behaviour comes from parameter tables; the remaining tests each look
 * closely at one view.
 */
#include "Corvane/Interaction/InteractionSheet.h"
#include "Corvane/Interaction/TransferPrompts.h"

#include "tests/Corvane/Interaction/InteractionTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

namespace corvane {
namespace {

using test::buttonNamed;
using namespace std::chrono_literals;

// The last member is what tells the two keys apart for the view: false offers "Accept and
// remember", while true, as in changedKey, offers "Replace the saved identity" and the text about
// a changed identity.
const interaction::ConfirmHostKey newKey{"SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s", "ssh-ed25519",
                                         false};
const interaction::ConfirmHostKey changedKey{"SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s", "ssh-rsa",
                                             true};

// Builds a sign-in challenge with a fixed server, name and instruction, so that a case states just
// its prompts. An empty list is valid and gives a view with no fields to fill.
interaction::KeyboardInteractive challenge(std::vector<KeyboardInteractivePrompt> prompts)
{
    return {"server.test", {"Two-step sign-in", "Answer both questions.", std::move(prompts)}};
}

// The comparison cases depend on the gap between two such times: at(1'700'000'003) against
// at(1'700'000'000) is three seconds.
Date at(std::int64_t secondsSince1970)
{
    return dateFromWholeSecondsSince1970(secondsSince1970);
}

// One question panel, shown offscreen, with every answer it gives recorded.
class InteractionViewTest : public testing::Test {
protected:
    // Replaces an earlier panel, if there is one. A failed ASSERT leaves this helper, not the test
    // that called it.
    void show(const InteractionRequest &request, std::optional<QString> server = std::nullopt)
    {
        panel_ = std::make_unique<InteractionPanel>(
            request, server, [this](InteractionAnswer given) { answers_.push_back(std::move(given)); },
            nullptr);
        panel_->show();
        // Window activation is asynchronous, and QApplication::focusWidget() is null until a
        // window of the application is active. Without the wait below, the focus checks and the
        // first key press could run before the panel has the keyboard.
        panel_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel_.get()));
    }

    void click(const QString &text)
    {
        // The text must match exactly and hidden buttons are passed over, so "Replace" does not
        // pick up "Replace if newer".
        QAbstractButton *button = buttonNamed(*panel_, text);
        ASSERT_NE(button, nullptr) << "no button " << text.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void press(Qt::Key key)
    {
        // The focus widget is looked up at each press, as a real keyboard would have it, so a Tab
        // changes where the next key goes. The panel itself takes the key when nothing has the
        // focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : panel_.get(), key);
    }

    // Every text the panel shows or tells accessibility.
    QStringList visibleTexts() const
    {
        // The content of a line edit is left out on purpose of the search: a typed secret has to
        // be in its field, and the tests ask whether it also turns up anywhere else. Hidden
        // widgets are included, so a text reported absent is in none of the places gathered here.
        QStringList texts{panel_->windowTitle()};
        for (QWidget *widget : panel_->findChildren<QWidget *>()) {
            texts << widget->accessibleName() << widget->toolTip();
            if (auto *label = qobject_cast<QLabel *>(widget))
                texts << label->text();
            if (auto *button = qobject_cast<QAbstractButton *>(widget))
                texts << button->text();
        }
        return texts;
    }

    // On its box, where a user clicks: the widget itself is as wide as the view.
    static void clickToggle(QCheckBox &toggle)
    {
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(6, toggle.height() / 2));
    }

    // Compares whole texts, not parts of them. A test that looks for a fragment joins
    // visibleTexts() and searches the result instead.
    bool showsText(const QString &text) const { return visibleTexts().contains(text); }

    // Declared ahead of panel_, so it is constructed first and destroyed after the panel is gone;
    // Qt widgets need an application object for as long as they exist.
    test::TestApplication application_;
    std::unique_ptr<InteractionPanel> panel_;
    // In the order given. A test that checks two inputs separately clears it in between.
    std::vector<InteractionAnswer> answers_;
};

// Each button of each view, and the answer it gives.
struct ButtonCase {
    // Becomes the end of the test's name, so it must be unique in its table and made of letters,
    // digits or underscores, as GoogleTest requires.
    const char *name;
    InteractionRequest request;
    const char *button;
    InteractionAnswer expected;
};

class InteractionButtonTest : public InteractionViewTest, public testing::WithParamInterface<ButtonCase> {};

// The expected value is a vector of exactly one answer, so a button that answered twice for one
// click would fail too.
TEST_P(InteractionButtonTest, GivesThePartsAnswer)
{
    show(GetParam().request);
    click(QString::fromUtf8(GetParam().button));
    EXPECT_EQ(answers_, std::vector<InteractionAnswer>{GetParam().expected});
}

// With no comparison the view still offers "Replace if newer", so this one request can serve the
// rows for all four policy buttons. A comparison without a clearly newer side would take that
// button away.
const interaction::ResolveConflict conflictWithoutComparison{"/srv/site/index.html", ConflictPolicy::ask,
                                                             std::nullopt};

// Continue answers with one response per prompt, even when nothing was typed: two prompts give
// {"", ""} and no prompts give an empty list, which is still an answer and not a cancel. The
// conflict rows expect false as their second value because the rest-of-job toggle is left
// untouched.
INSTANTIATE_TEST_SUITE_P(
    Views, InteractionButtonTest,
    testing::Values(
        ButtonCase{"NewKeyOnce", newKey, "Accept for this session", answer::AcceptHostKeyOnce{}},
        ButtonCase{"NewKeyRemembered", newKey, "Accept and remember", answer::AcceptHostKeyPermanently{}},
        ButtonCase{"ChangedKeyOnce", changedKey, "Accept for this session", answer::AcceptHostKeyOnce{}},
        ButtonCase{"ChangedKeyReplaced", changedKey, "Replace the saved identity",
                   answer::AcceptHostKeyPermanently{}},
        ButtonCase{"HostKeyCancel", newKey, "Cancel", answer::Cancelled{}},
        ButtonCase{"CredentialsCancel", interaction::Credentials{"ada"}, "Cancel", answer::Cancelled{}},
        ButtonCase{"PassphraseCancel", interaction::Passphrase{"~/.ssh/id_work"}, "Cancel",
                   answer::Cancelled{}},
        ButtonCase{"NoPromptsContinue", challenge({}), "Continue", answer::KeyboardResponses{}},
        ButtonCase{"EmptyResponsesContinue", challenge({{"Code:", Echo::shown}, {"PIN:", Echo::hidden}}),
                   "Continue", answer::KeyboardResponses{{"", ""}}},
        ButtonCase{"KeyboardCancel", challenge({{"Code:", Echo::shown}}), "Cancel", answer::Cancelled{}},
        ButtonCase{"ConflictSkip", conflictWithoutComparison, "Skip",
                   answer::Conflict{ConflictPolicy::skip, false}},
        ButtonCase{"ConflictKeepBoth", conflictWithoutComparison, "Keep both",
                   answer::Conflict{ConflictPolicy::keepBoth, false}},
        ButtonCase{"ConflictReplaceIfNewer", conflictWithoutComparison, "Replace if newer",
                   answer::Conflict{ConflictPolicy::replaceIfNewer, false}},
        ButtonCase{"ConflictReplace", conflictWithoutComparison, "Replace",
                   answer::Conflict{ConflictPolicy::replace, false}},
        ButtonCase{"ConflictCancel", conflictWithoutComparison, "Cancel", answer::Cancelled{}},
        ButtonCase{"UnencryptedConnect", interaction::ConfirmUnencrypted{"ftp.test"},
                   "Connect without encryption", answer::AcceptUnencrypted{}},
        ButtonCase{"UnencryptedCancel", interaction::ConfirmUnencrypted{"ftp.test"}, "Cancel",
                   answer::Cancelled{}}),
    [](const testing::TestParamInfo<ButtonCase> &info) { return std::string(info.param.name); });

// Every question opens with the keyboard on its default, which Return takes: the way out where trust or a
// plain connection is asked for, Skip (nothing written) for a conflict; Escape always cancels. Tab then
// Return takes the button that Tab reached.
struct KeyCase {
    const char *name;
    InteractionRequest request;
    const char *defaultButton; // marked and with the keyboard as the view opens; none for the typed answers
    // Empty when Return must give no answer at all, as in a password view whose field is still
    // empty.
    std::optional<InteractionAnswer> returnAnswer;
};

class InteractionKeyTest : public InteractionViewTest, public testing::WithParamInterface<KeyCase> {};

// Return and Escape are sent to the same panel one after the other, which works because the first
// answer leaves it open.
TEST_P(InteractionKeyTest, OpensOnItsDefaultWhichReturnTakesAndEscapeCancels)
{
    show(GetParam().request);
    // A null title marks the views that open on a text field; for them there is no default button
    // to check, but both keys are still tried.
    if (const char *title = GetParam().defaultButton) {
        auto *button = qobject_cast<QPushButton *>(buttonNamed(*panel_, QString::fromUtf8(title)));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isDefault());
        EXPECT_EQ(QApplication::focusWidget(), button) << "the default has the keyboard";
    }
    press(Qt::Key_Return);
    // Without a returnAnswer the expected vector is empty, so Return must have done nothing.
    EXPECT_EQ(answers_, GetParam().returnAnswer ? std::vector<InteractionAnswer>{*GetParam().returnAnswer}
                                                : std::vector<InteractionAnswer>{});
    // Cleared so that the next comparison sees the answer to Escape alone.
    answers_.clear();
    press(Qt::Key_Escape);
    EXPECT_EQ(answers_, std::vector<InteractionAnswer>{answer::Cancelled{}});
    EXPECT_TRUE(panel_->isVisible()) << "the panel waits to be withdrawn";
}

// The typed views differ on Return with nothing entered: Credentials and Passphrase stay silent,
// while KeyboardInteractive answers with one empty response for its one prompt, since an empty
// reply is allowed there.
INSTANTIATE_TEST_SUITE_P(
    Views, InteractionKeyTest,
    testing::Values(
        KeyCase{"HostKey", newKey, "Cancel", answer::Cancelled{}},
        KeyCase{"ChangedHostKey", changedKey, "Cancel", answer::Cancelled{}},
        KeyCase{"Credentials", interaction::Credentials{"ada"}, nullptr, std::nullopt},
        KeyCase{"Passphrase", interaction::Passphrase{"~/.ssh/id_work"}, nullptr, std::nullopt},
        KeyCase{"KeyboardInteractive", challenge({{"Code:", Echo::shown}}), nullptr,
                answer::KeyboardResponses{{""}}},
        KeyCase{"Conflict", conflictWithoutComparison, "Skip", answer::Conflict{ConflictPolicy::skip, false}},
        KeyCase{"Unencrypted", interaction::ConfirmUnencrypted{"ftp.test"}, "Cancel", answer::Cancelled{}}),
    [](const testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

// The view opens with the keyboard on Cancel, so this fails if Return went on taking the opening
// default after the focus had moved.
TEST_F(InteractionViewTest, TabThenReturnTakesTheButtonTabReached)
{
    show(newKey);
    QAbstractButton *once = buttonNamed(*panel_, QStringLiteral("Accept for this session"));
    ASSERT_NE(once, nullptr);
    // Stops as soon as the button has the focus. The limit of eight presses keeps a tab order that
    // never reaches it from looping forever; the ASSERT below then reports it.
    for (int step = 0; step < 8 && QApplication::focusWidget() != once; ++step)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), once);
    press(Qt::Key_Return);
    EXPECT_EQ(answers_, std::vector<InteractionAnswer>{answer::AcceptHostKeyOnce{}});
}

TEST_F(InteractionViewTest, SignInFollowsItsFieldAndHandsThePasswordOverAsTyped)
{
    // A request without a user name must say so in place of the name.
    show(interaction::Credentials{std::nullopt});
    EXPECT_TRUE(showsText(QStringLiteral("not known")));
    QAbstractButton *signIn = buttonNamed(*panel_, QStringLiteral("Sign in"));
    ASSERT_NE(signIn, nullptr);
    auto *field = panel_->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(QApplication::focusWidget(), field);

    EXPECT_FALSE(signIn->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(answers_.empty()) << "Return does nothing while the field is empty";

    // The spaces at both ends matter: a view that trimmed its input would hand over a shorter
    // password and fail the comparison below.
    const QString typed = QStringLiteral(" s3cret pass ");
    QTest::keyClicks(field, typed);
    EXPECT_TRUE(signIn->isEnabled());
    EXPECT_FALSE(visibleTexts().join(QString()).contains(QStringLiteral("s3cret")))
        << "the password shows nowhere";
    // The save toggle starts on, so one click turns it off and the answer must carry false.
    clickToggle(*panel_->findChild<QCheckBox *>());
    QTest::keyClick(field, Qt::Key_Return);
    // The inner parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(answers_, std::vector<InteractionAnswer>{(answer::Credentials{typed.toStdString(), false})})
        << "not trimmed, and the toggle as it stands";
    EXPECT_TRUE(field->text().isEmpty()) << "the typed password is not kept in the field";
}

// Passphrase requests are answered with the same answer::Credentials type as passwords, so the
// wording is what tells the user which secret is wanted.
TEST_F(InteractionViewTest, APassphraseIsAskedForByTheKeyFileAndHandedOverAsTyped)
{
    show(interaction::Passphrase{"~/.ssh/id_work"});
    EXPECT_TRUE(showsText(QStringLiteral("Passphrase for ~/.ssh/id_work")));
    EXPECT_TRUE(showsText(QStringLiteral("Save it in the keyring")));
    EXPECT_FALSE(showsText(QStringLiteral("Password")));
    auto *field = panel_->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->accessibleName(), "Passphrase");
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(field, QStringLiteral("correct horse"));
    QTest::keyClick(field, Qt::Key_Return);
    // The toggle was not touched, so its starting state, true, is what arrives.
    EXPECT_EQ(answers_, std::vector<InteractionAnswer>{(answer::Credentials{"correct horse", true})});
    EXPECT_TRUE(field->text().isEmpty()) << "the typed passphrase is not kept in the field";
}

// Two spaces count as a password. If the view trimmed before testing for emptiness, the button
// would stay disabled, the click would do nothing and answers_ would be empty.
TEST_F(InteractionViewTest, SpacesAloneEnableSignInAndSaveStartsOn)
{
    show(interaction::Credentials{"ada"});
    EXPECT_TRUE(showsText(QStringLiteral("ada")));
    QTest::keyClicks(panel_->findChild<QLineEdit *>(), QStringLiteral("  "));
    click(QStringLiteral("Sign in"));
    EXPECT_EQ(answers_, std::vector<InteractionAnswer>{(answer::Credentials{"  ", true})});
}

TEST_F(InteractionViewTest, KeyboardPromptsAreMaskedOrPlainAndAnsweredInOrder)
{
    // White space around a prompt is dropped for display but a line break within it stays: "\tPIN
    // " shows as "PIN", and "Line one\nline two " keeps its two lines.
    show(challenge({{"Verification code: \t", Echo::shown},
                    {"\tPIN ", Echo::hidden},
                    {"Line one\nline two ", Echo::shown}}));
    // The checks below take field number i to belong to prompt number i.
    const auto fields = panel_->findChildren<QLineEdit *>();
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0]->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(fields[1]->echoMode(), QLineEdit::Password);
    EXPECT_EQ(fields[2]->echoMode(), QLineEdit::Normal);
    for (const char *shown : {"Verification code:", "PIN", "Line one\nline two", "Two-step sign-in",
                              "Answer both questions.", "Sign in to server.test"})
        EXPECT_TRUE(showsText(QString::fromUtf8(shown))) << shown;

    QTest::keyClicks(fields[0], QStringLiteral("123456"));
    QTest::keyClicks(fields[1], QStringLiteral("9876"));
    EXPECT_FALSE(visibleTexts().join(QString()).contains(QStringLiteral("9876")));
    // The third field is left empty on purpose. Return in it submits the whole form, and its
    // response arrives as "" in third place instead of being dropped.
    QTest::keyClick(fields[2], Qt::Key_Return);
    EXPECT_EQ(answers_, std::vector<InteractionAnswer>{(answer::KeyboardResponses{{"123456", "9876", ""}})});
    for (QLineEdit *field : fields)
        EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(InteractionViewTest, EmptyNameAndInstructionShowNeitherLine)
{
    show(interaction::KeyboardInteractive{"server.test", {"", "", {}}});
    // Gathers the non-empty label texts in child order. Comparing the complete list, not single
    // texts, is what proves that no additional line appears for the empty name or instruction.
    const QStringList labels = [&] {
        QStringList texts;
        for (QLabel *label : panel_->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                texts << label->text();
        return texts;
    }();
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("Sign in to server.test"),
                           QStringLiteral("These answers go to this server only. They are not saved.")}));
}

TEST_F(InteractionViewTest, HostKeyShowsTheFingerprintUnchangedAndSelectable)
{
    show(changedKey, QStringLiteral("Build box — build.test"));
    auto *fingerprint = panel_->findChild<QLabel *>(QStringLiteral("fingerprint"));
    ASSERT_NE(fingerprint, nullptr);
    // A fingerprint is compared by eye, character by character, and its Base64 part is
    // case-sensitive, so any shortening, spacing or change of case would make it useless.
    EXPECT_EQ(fingerprint->text().toStdString(), changedKey.fingerprint);
    EXPECT_EQ(fingerprint->textFormat(), Qt::PlainText);
    EXPECT_TRUE(fingerprint->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The font's own flag is what was asked for, QFontInfo is what the system found. Either will
    // do, so a machine without a monospaced font does not fail the test.
    EXPECT_TRUE(fingerprint->font().fixedPitch() || QFontInfo(fingerprint->font()).fixedPitch());
    EXPECT_TRUE(showsText(QStringLiteral("This server's identity has changed")));
    EXPECT_TRUE(showsText(QStringLiteral("Build box — build.test")));
    EXPECT_NE(panel_->findChild<QWidget *>(QStringLiteral("serverLine")), nullptr);
}

TEST_F(InteractionViewTest, ServerTextIsNeverReadAsMarkup)
{
    // Both the host and the server line carry tags. The warning must contain "<b>ftp</b>.test"
    // literally, and no label may be set to rich text, which would swallow the tags.
    show(interaction::ConfirmUnencrypted{"<b>ftp</b>.test"}, QStringLiteral("<i>name</i>"));
    for (QLabel *label : panel_->findChildren<QLabel *>())
        EXPECT_NE(label->textFormat(), Qt::RichText);
    EXPECT_TRUE(showsText(QStringLiteral("Plain FTP sends your password and your files in the clear. Anyone "
                                         "between this computer and <b>ftp</b>.test can read them.")));
}

TEST_F(InteractionViewTest, WithoutAServerLineTheViewComesFirst)
{
    show(newKey);
    EXPECT_EQ(panel_->findChild<QWidget *>(QStringLiteral("serverLine")), nullptr);
}

// The comparison box and the "Replace if newer" button, by the newer side.
struct ComparisonCase {
    const char *name;
    // Absent means no comparison box at all. That differs from a ConflictComparison with all its
    // members empty, which does show the box, with the note that neither is clearly newer.
    std::optional<ConflictComparison> comparison;
    // True when there is no comparison to judge by, or when one side is clearly newer, whichever
    // side that is.
    bool offersReplaceIfNewer;
    const char *newerRow; // "" when no row is tagged
    bool neitherNote;
};

class ConflictComparisonTest : public InteractionViewTest,
                               public testing::WithParamInterface<ComparisonCase> {};

TEST_P(ConflictComparisonTest, TagsTheNewerSideAndOffersReplaceIfNewerByIt)
{
    const ComparisonCase &row = GetParam();
    show(interaction::ResolveConflict{"/srv/a.txt", ConflictPolicy::ask, row.comparison});
    EXPECT_EQ(buttonNamed(*panel_, QStringLiteral("Replace if newer")) != nullptr, row.offersReplaceIfNewer);
    auto *box = panel_->findChild<QWidget *>(QStringLiteral("comparison"));
    EXPECT_EQ(box != nullptr, row.comparison.has_value());
    // The case without a comparison ends here; there are no rows or notes to look at.
    if (!box)
        return;
    // The newer row ends its accessible name with ", newer". Taking the part before the first
    // comma turns such a name into "Arriving" or "Already there"; with no tagged row the string
    // stays empty and matches "".
    QString tagged;
    for (QWidget *child : box->findChildren<QWidget *>())
        if (child->accessibleName().endsWith(QStringLiteral(", newer")))
            tagged = child->accessibleName().section(QStringLiteral(", "), 0, 0);
    EXPECT_EQ(tagged, QString::fromUtf8(row.newerRow));
    bool neither = false;
    for (QLabel *label : box->findChildren<QLabel *>())
        neither = neither || label->text().startsWith(QStringLiteral("Neither is clearly newer."));
    EXPECT_EQ(neither, row.neitherNote);
}

// Each comparison lists size and time of the arriving file, then of the one already there. A gap
// of two seconds is still undecided and three seconds decides, so the rows on either side pin the
// tolerance. Sizes do not count: 10 against 99 bytes at equal times stays undecided, as does a
// pair with one time missing.
INSTANTIATE_TEST_SUITE_P(
    Conflict, ConflictComparisonTest,
    testing::Values(
        ComparisonCase{"NoComparison", std::nullopt, true, "", false},
        ComparisonCase{"AllAbsent", ConflictComparison{}, false, "", true},
        ComparisonCase{"TwoSecondsApart", ConflictComparison{10, at(1'700'000'002), 10, at(1'700'000'000)},
                       false, "", true},
        ComparisonCase{"ThreeSecondsApart", ConflictComparison{10, at(1'700'000'003), 10, at(1'700'000'000)},
                       true, "Arriving", false},
        ComparisonCase{"TargetNewerByTen", ConflictComparison{10, at(1'700'000'000), 10, at(1'700'000'010)},
                       true, "Already there", false},
        ComparisonCase{"EqualTimesOtherSizes",
                       ConflictComparison{10, at(1'700'000'000), 99, at(1'700'000'000)}, false, "", true},
        ComparisonCase{"OneTimeMissing", ConflictComparison{10, at(1'700'000'000), 10, std::nullopt}, false,
                       "", true}),
    [](const testing::TestParamInfo<ComparisonCase> &info) { return std::string(info.param.name); });

TEST_F(InteractionViewTest, UnknownSizesAndDatesAreSaidSo)
{
    // Size 0 and a missing size sit side by side here because they must read differently: "Zero
    // bytes" for the first, "size unknown" for the second.
    show(interaction::ResolveConflict{"/srv/a.txt", ConflictPolicy::ask,
                                      ConflictComparison{0, std::nullopt, std::nullopt, at(1'700'000'000)}});
    auto *box = panel_->findChild<QWidget *>(QStringLiteral("comparison"));
    ASSERT_NE(box, nullptr);
    QStringList rows;
    // Both row names, "Arriving" and "Already there", begin with A, which picks the rows out from
    // the other children of the box.
    for (QWidget *child : box->findChildren<QWidget *>())
        if (child->accessibleName().startsWith(QStringLiteral("A")))
            rows << child->accessibleName();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], QStringLiteral("Arriving, Zero bytes, date unknown"));
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("Already there, size unknown, "))) << rows[1].toStdString();
    // Takes everything from the third part on, so a date that itself contains a comma stays whole.
    // The expected text comes from the view's own formatter, so the test does not fix a date
    // format.
    EXPECT_EQ(rows[1].section(QStringLiteral(", "), 2), ConflictView::dateText(at(1'700'000'000)));
}

// The toggle is switched on before either button is pressed. Cancel gives a plain Cancelled, which
// has no place for it, and Skip on the same panel then carries true.
TEST_F(InteractionViewTest, RestOfJobToggleIsReadAtThePressAndCancelIgnoresIt)
{
    show(conflictWithoutComparison);
    auto *toggle = panel_->findChild<QCheckBox *>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isChecked());
    clickToggle(*toggle);
    click(QStringLiteral("Cancel"));
    click(QStringLiteral("Skip"));
    EXPECT_EQ(answers_, (std::vector<InteractionAnswer>{answer::Cancelled{},
                                                        answer::Conflict{ConflictPolicy::skip, true}}));
}

TEST_F(InteractionViewTest, LongPathLosesItsBeginningNeverItsEnd)
{
    // 5 + 20 × 21 + 20 = 445 characters, chosen to be too long for two lines.
    const QString path = QStringLiteral("/srv/") +
                         QString(QStringLiteral("deeply/nested/folder/")).repeated(20) +
                         QStringLiteral("the-file-name.tar.gz");
    show(interaction::ResolveConflict{path.toStdString(), ConflictPolicy::ask, std::nullopt});
    auto *shown = panel_->findChild<HeadElidedText *>(QStringLiteral("path"));
    ASSERT_NE(shown, nullptr);
    const QString text = shown->toPlainText();
    // U+2026 is the ellipsis that stands for the removed beginning. The next check drops it with
    // mid(1) and requires the rest to be an unbroken tail of the path, so nothing may be cut from
    // the middle.
    EXPECT_TRUE(text.startsWith(QChar(0x2026))) << text.toStdString();
    EXPECT_TRUE(path.endsWith(text.mid(1)));
    EXPECT_TRUE(text.endsWith(QStringLiteral("the-file-name.tar.gz")));
    // Qt's plain-text document layout reports its height in lines, not pixels, hence the
    // comparison with 2.0.
    EXPECT_LE(shown->document()->documentLayout()->documentSize().height(), 2.0) << "two lines at most";

    const QFont font = shown->font();
    // Calls the eliding function directly with a width of 400 and two lines; ten characters fit,
    // so the path must come back without an ellipsis.
    EXPECT_EQ(elideHead(QStringLiteral("/srv/a.txt"), font, 400, 2), QStringLiteral("/srv/a.txt"))
        << "a path that fits is shown whole";
}

} // namespace
} // namespace corvane
