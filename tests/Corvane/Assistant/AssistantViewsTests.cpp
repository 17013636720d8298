/*
 * Drives the request field, the optional date field, the two paste sheets and the failure
 * explanation through their public widgets, with a fake assistant in place of a model. A test sets
 * the fake's answer, starts a request by key, click, call or by showing the view, and waits for
 * the working flag to drop before checking text, results and call counts. hold() and release()
 * frame the time a request is under way, so that states and cancellations in the middle can be
 * checked. Tests of cancelled requests also use settle(), because proving that nothing happened
 * needs all background work to be over.
 */
#include "Corvane/Assistant/AssistantRequestField.h"
#include "Corvane/Assistant/FailureExplanationView.h"
#include "Corvane/Assistant/OptionalDateField.h"
#include "Corvane/Assistant/PasteSheets.h"

#include "tests/Corvane/Assistant/FakeAssistant.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

namespace corvane {
namespace {

// Lets every background task finish and delivers what they posted: what a late answer would do has then
// happened.
void settle()
{
    // The order matters: tasks post their results as they finish, so handling events first would
    // miss the late ones. The wait has no time limit, so a held request must have been stopped or
    // released before this is called.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

class AssistantViewsTest : public testing::Test {
protected:
    // Declared before the assistant, so the application exists first and goes last; widgets need
    // it for their whole life.
    test::TestApplication application;
    std::shared_ptr<test::FakeAssistant> assistant = std::make_shared<test::FakeAssistant>();
};

// The field is built without an assistant state. It must then have no child widgets and take no
// room, so a form looks as if the field had never been added.
TEST_F(AssistantViewsTest, WithoutAnAssistantTheFieldIsAbsentFromTheForm)
{
    QWidget form;
    auto *column = new QVBoxLayout(&form);
    auto *own = new QLineEdit(&form);
    column->addWidget(own);
    auto *field = new AssistantRequestField("Describe the names", "help",
                                            [](const TextAssistant &, const std::string &, std::stop_token) {
                                                return AssistantRequestField::Apply();
                                            });
    column->addWidget(field);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    EXPECT_FALSE(field->hasAssistant());
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(field->findChildren<QWidget *>().isEmpty());
    // Walks all descendants, so a stray visible label or button anywhere in the form is caught,
    // not just one inside the field.
    for (const QWidget *child : form.findChildren<QWidget *>())
        EXPECT_TRUE(!child->isVisible() || child == own) << child->metaObject()->className();
    // Only the line edit and the margins may add to the height. A field that still took part in
    // the layout would add at least the spacing between two items.
    EXPECT_EQ(form.sizeHint().height(), own->sizeHint().height() + column->contentsMargins().top() +
                                            column->contentsMargins().bottom());
}

// One way a fill can end. The answer is what the fake does when asked for masks, applies tells
// whether the form's value may change, and message is the exact text expected under the field. The
// name becomes the test's suffix, so it must be unique and made of letters, digits or underscores.
struct FillCase {
    std::string name;
    std::function<MaskDraft(std::string_view)> answer;
    bool applies;
    QString message;
};

// Adds the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in a second copy of that base.
class RequestFieldFillTest : public AssistantViewsTest, public testing::WithParamInterface<FillCase> {};

// Takes one field through its whole cycle: blank request, running fill, outcome, and a second fill
// that clears the outcome. The steps are the same for all cases; only the answer, the message and
// the applied value differ.
TEST_P(RequestFieldFillTest, ReportsTheOutcomeUnderTheField)
{
    assistant->masks = GetParam().answer;
    QString include;
    AssistantRequestField field(
        "Describe the files", "Say which files to pick.",
        [&include](const TextAssistant &assistant, const std::string &request, std::stop_token stop) {
            const MaskDraft draft = assistant.draftMasks(request, std::move(stop));
            // Blank counts as empty: the findsNothing case answers with three spaces, ends up here
            // and yields the "Nothing in that" message.
            if (draft.isEmpty())
                throw TextAssistantError::nothingFound();
            // The text is captured by value because draft is gone once this function returns,
            // while include belongs to the test and is captured by reference.
            return AssistantRequestField::Apply(
                [&include, text = QString::fromStdString(draft.cleanedInclude())] { include = text; });
        },
        lazyAssistantState(assistant));
    field.show();
    ASSERT_TRUE(field.hasAssistant());
    EXPECT_FALSE(field.fillButton()->isEnabled());
    EXPECT_EQ(field.messageLabel()->text(), "Say which files to pick.");

    // Only white space is no request: the button stays disabled, and Return must not get round
    // that.
    field.requestEdit()->setText("  \n ");
    EXPECT_FALSE(field.fillButton()->isEnabled());
    QTest::keyClick(field.requestEdit(), Qt::Key_Return);
    EXPECT_FALSE(field.isWorking());

    // Keeps the first fill running, so that the working state and the ignored second start can be
    // checked without a race.
    assistant->hold();
    field.requestEdit()->setText("  photos  ");
    QTest::keyClick(field.requestEdit(), Qt::Key_Return);
    EXPECT_TRUE(field.isWorking());
    EXPECT_FALSE(field.fillButton()->isEnabled());
    field.startFill(); // a second start while one runs does nothing
    assistant->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !field.isWorking(); }));

    // One call in spite of startFill() during the run shows that the second start was neither run
    // nor queued.
    EXPECT_EQ(assistant->calls(), 1);
    EXPECT_EQ(field.message(), GetParam().message);
    EXPECT_EQ(field.messageLabel()->text(), GetParam().message);
    EXPECT_EQ(field.messageLabel()->accessibleName(), GetParam().message); // announced
    // When nothing was applied, include is still a null QString, which compares equal to an empty
    // one.
    EXPECT_EQ(include, GetParam().applies ? "*.jpg" : "");
    // The request stays as typed, with its outer spaces, so the user can change it and try again.
    EXPECT_EQ(field.requestEdit()->text(), "  photos  ");

    // The next fill clears the message while it runs, and the help returns meanwhile.
    assistant->hold();
    // The last outcome must not stay on show beside a running request. Holding the answer makes
    // the moment in between visible.
    field.fillButton()->click();
    EXPECT_EQ(field.messageLabel()->text(), "Say which files to pick.");
    assistant->release();
    // Waits for the second fill to end before the locals its functions refer to go out of scope.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !field.isWorking(); }));
}

// Covers a success, an empty result, the three kinds of assistant error and an unrelated one. For
// a refusal or a failure, the expected message is a fixed opening followed by the reason given in
// the throw.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, RequestFieldFillTest,
    testing::Values(FillCase{"succeeds",
                             [](std::string_view) {
                                 return MaskDraft{"*.jpg", std::nullopt};
                             },
                             true, "Filled in. Check the fields before you go on."},
                    FillCase{"findsNothing",
                             [](std::string_view) {
                                 return MaskDraft{"   ", std::nullopt};
                             },
                             false, "Nothing in that could be used. Fill in the fields yourself."},
                    FillCase{"isRefused",
                             [](std::string_view) -> MaskDraft {
                                 throw TextAssistantError::declined("Not something I do.");
                             },
                             false, "The on-device model would not answer: Not something I do."},
                    FillCase{"fails",
                             [](std::string_view) -> MaskDraft {
                                 throw TextAssistantError::failed("Context too long.");
                             },
                             false, "The on-device model failed: Context too long."},
                    FillCase{"becomesUnavailable",
                             [](std::string_view) -> MaskDraft { throw TextAssistantError::unavailable(); },
                             false, "The on-device model is not available on this computer right now."},
                    FillCase{"otherError",
                             [](std::string_view) -> MaskDraft {
                                 // Not an assistant error, so its own text appears alone, without
                                 // the words about the on-device model.
                                 throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt,
                                                     "disk full");
                             },
                             false, "disk full"}),
    [](const auto &info) { return info.param.name; });

// Switches the field on, changes the day, then switches it off and on again, recording the signals
// to show that an earlier day is not remembered.
TEST_F(AssistantViewsTest, DateFieldTurnsOnWithTheFallbackEveryTime)
{
    const QDate fallback(2026, 3, 1);
    OptionalDateField field("Modified after", std::nullopt, fallback);
    std::vector<std::optional<QDate>> changes;
    // Connected before the first click, so the list holds the full sequence of changes.
    QObject::connect(&field, &OptionalDateField::dateChanged,
                     [&](std::optional<QDate> date) { changes.push_back(date); });
    field.show();
    EXPECT_FALSE(field.dateEdit()->isVisible());

    field.checkBox()->click();
    EXPECT_EQ(field.date(), fallback);
    EXPECT_TRUE(field.dateEdit()->isVisible());
    // The editor must show a day only; masking with the hour and minute sections leaves nothing
    // when neither is displayed.
    EXPECT_EQ(field.dateEdit()->displayedSections() &
                  (QDateTimeEdit::HourSection | QDateTimeEdit::MinuteSection),
              QDateTimeEdit::NoSection);

    field.dateEdit()->setDate(QDate(2026, 2, 14));
    EXPECT_EQ(field.date(), QDate(2026, 2, 14));
    field.checkBox()->click();
    EXPECT_FALSE(field.date());
    field.checkBox()->click();
    EXPECT_EQ(field.date(), fallback); // not the earlier day
    // Four actions give four signals: on gives 1 March, the edit 14 February, off no date, and on
    // again 1 March. The exact list also rules out doubled signals when the checkbox and the
    // editor change together.
    EXPECT_EQ(changes,
              (std::vector<std::optional<QDate>>{fallback, QDate(2026, 2, 14), std::nullopt, fallback}));

    // A given date wins over the fallback and starts the field switched on.
    OptionalDateField held("Modified before", QDate(2025, 12, 24), fallback);
    EXPECT_TRUE(held.checkBox()->isChecked());
    EXPECT_EQ(held.dateEdit()->date(), QDate(2025, 12, 24));
}

// The sheets check a draft against the pasted text, so what this mail contains decides which parts
// of an answer survive. It names a host, a login and a password, but no protocol and no port.
const QString mail = "Your account\nHost: files.example.com\nLogin: alice\nPassword: s3cret!\n";

TEST_F(AssistantViewsTest, ConnectionSheetHandsOverTheCheckedDraftWithItsPassword)
{
    // Mixes details found in the mail with two that are not, to show that the invented ones are
    // dropped while the rest of the draft is kept.
    assistant->connection = [](std::string_view) {
        return ConnectionDraft{.transferProtocol = TransferProtocol::ftp, // the mail never says so
                               .host = "files.example.com",
                               .port = 2222, // nor this
                               .username = "alice",
                               .password = "s3cret!",
                               .name = "Example"};
    };
    // Stays empty unless the sheet hands something over, so a missing call cannot pass for an
    // empty draft.
    std::optional<ConnectionDraft> applied;
    ConnectionPasteSheet sheet(assistant, [&](const ConnectionDraft &draft) { applied = draft; });
    sheet.show();
    EXPECT_EQ(sheet.width(), 460);
    EXPECT_FALSE(sheet.startButton()->isEnabled());
    sheet.editor()->setPlainText(mail);
    ASSERT_TRUE(sheet.startButton()->isEnabled());
    sheet.startButton()->click();
    // On success the sheet closes by itself, so the wait is for it to disappear rather than for
    // the work to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isVisible(); }));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    // The protocol and port are left out here, so they must be back at the draft's defaults
    // instead of ftp and 2222.
    EXPECT_EQ(
        applied,
        (ConnectionDraft{
            .host = "files.example.com", .username = "alice", .password = "s3cret!", .name = "Example"}));
}

TEST_F(AssistantViewsTest, ConnectionSheetCountsANameAloneAsNothingFound)
{
    // The host does not occur in the mail and is dropped. That leaves the name, which alone is not
    // enough to connect to anything.
    assistant->connection = [](std::string_view) {
        return ConnectionDraft{.host = "other.example.net", .name = "Invented"};
    };
    bool applied = false;
    ConnectionPasteSheet sheet(assistant, [&](const ConnectionDraft &) { applied = true; });
    sheet.show();
    sheet.editor()->setPlainText(mail);
    sheet.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isWorking(); }));
    // Unlike a success, this leaves the sheet open with the pasted text intact, ready for another
    // try.
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(applied);
    EXPECT_EQ(sheet.message(), "Nothing in that could be used. Fill in the fields yourself.");
    EXPECT_EQ(sheet.messageLabel()->accessibleName(), sheet.message());
    EXPECT_EQ(sheet.editor()->toPlainText(), mail);
}

TEST_F(AssistantViewsTest, ClosingAPasteSheetStopsItsReadingAndALateAnswerChangesNothing)
{
    // This host is in the mail, so the draft would be applied if it got through. That makes the
    // unchanged flags below a result of the stop and not of the checks on the draft.
    assistant->connection = [](std::string_view) { return ConnectionDraft{.host = "files.example.com"}; };
    bool applied = false;
    ConnectionPasteSheet sheet(assistant, [&](const ConnectionDraft &) { applied = true; });
    sheet.show();
    sheet.editor()->setPlainText(mail);
    assistant->hold();
    sheet.start();
    ASSERT_TRUE(sheet.isWorking());
    // Waits until the request has reached the assistant; closing earlier might cancel a task that
    // had not begun, and the stop would not be seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return assistant->calls() == 1; }));
    sheet.reject();
    // The hold is still on here, so it is the stop that has to end the call; otherwise the wait
    // for background work would not return.
    settle();
    EXPECT_TRUE(assistant->sawStop());
    EXPECT_FALSE(applied);

    // An answer that comes although the stop was asked for is dropped too.
    bool lateApplied = false;
    // Kept on the heap so that the test can destroy the sheet while its request is still running.
    auto late = std::make_unique<ConnectionPasteSheet>(assistant,
                                                       [&](const ConnectionDraft &) { lateApplied = true; });
    late->show();
    late->editor()->setPlainText(mail);
    assistant->hold();
    late->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return assistant->calls() == 2; }));
    late.reset(); // the sheet is gone before the answer
    // Lets the answer go only after the sheet is gone, then settle() delivers whatever was posted,
    // so a callback into the dead sheet would have had its chance.
    assistant->release();
    settle();
    EXPECT_FALSE(lateApplied);
}

// Four drafts come back and two profiles remain: the repeated anna entry is merged and gamma is
// dropped because the list does not name it. The same host with another user, piotr, counts as a
// server of its own.
TEST_F(AssistantViewsTest, ServersSheetOffersEachCheckedServerOnceWithoutPasswords)
{
    // The list has a password and a third host, beta, which the fake leaves out of its answer; the
    // preview is built from the answer and not from the list itself.
    const QString list = "alpha.example.com user anna\nalpha.example.com user piotr password hunter2\n"
                         "beta.example.com\n";
    assistant->servers = [](std::string_view) {
        return std::vector<ConnectionDraft>{
            {.host = "alpha.example.com", .username = "anna"},
            {.host = "alpha.example.com", .username = "anna"}, // the same server again
            {.host = "alpha.example.com", .username = "piotr", .password = "hunter2"},
            {.host = "gamma.example.com"}, // not in the list
        };
    };
    std::optional<ProfileImportPreview> preview;
    ServersPasteSheet sheet(assistant, [&](const ProfileImportPreview &found) { preview = found; });
    sheet.show();
    EXPECT_EQ(sheet.width(), 480);
    sheet.editor()->setPlainText(list);
    QTest::keyClick(sheet.editor(), Qt::Key_Return, Qt::ControlModifier); // typing stays in the editor
    sheet.startButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isVisible(); }));
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->newProfiles.size(), 2u);
    EXPECT_EQ(preview->newProfiles[0].username, "anna");
    EXPECT_EQ(preview->newProfiles[1].username, "piotr");
    for (const ConnectionProfile &profile : preview->newProfiles) {
        EXPECT_EQ(profile.endpoint.host, "alpha.example.com");
        EXPECT_FALSE(profile.credentialRef);
        // Searching the whole profile as JSON finds the password in whichever serialised field it
        // might have ended up, such as a name or a note.
        EXPECT_EQ(nlohmann::json(profile).dump().find("hunter2"), std::string::npos);
    }
    // Neither the repeated nor the invented server is reported here; both vanish before the
    // preview is made.
    EXPECT_TRUE(preview->conflicting.empty() && preview->skipped.empty());
    // The count is taken after the checks, so it says 2 and not 4. The label can still be read
    // because the closed sheet lives until the end of the test.
    EXPECT_EQ(sheet.messageLabel()->accessibleName(), "2 servers found. Choose which to import.");
}

TEST_F(AssistantViewsTest, ServersSheetShowsTheAssistantsFailure)
{
    assistant->servers = [](std::string_view) -> std::vector<ConnectionDraft> {
        throw TextAssistantError::declined("Unsafe content.");
    };
    ServersPasteSheet sheet(assistant, [](const ProfileImportPreview &) {});
    sheet.show();
    sheet.editor()->setPlainText("servers");
    sheet.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isWorking(); }));
    EXPECT_EQ(sheet.message(), "The on-device model would not answer: Unsafe content.");
    // The text is still there after the failure, so the user must be able to start again at once.
    EXPECT_TRUE(sheet.startButton()->isEnabled());
}

const FailureReport report{"copy", "failed", "Login incorrect.", std::nullopt};

// The fake's standard answer is used, since the test sets none. The hold keeps the waiting state
// in place until it has been checked.
TEST_F(AssistantViewsTest, ExplanationShowsASpinnerThenTheText)
{
    assistant->hold();
    // Made with new because closing makes the view delete itself; a view on the stack would then
    // be destroyed twice.
    auto *view = new FailureExplanationView(assistant, report);
    view->show();
    EXPECT_EQ(view->width(), 340);
    EXPECT_TRUE(view->isWaiting());
    assistant->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isWaiting(); }));
    EXPECT_EQ(view->explanation(), "An explanation.");
    EXPECT_EQ(view->textLabel()->accessibleName(), "An explanation.");
    EXPECT_TRUE(view->failure().isEmpty());
    EXPECT_EQ(assistant->calls(), 1);
    // Closing deletes the view once the event loop turns again.
    const QPointer<FailureExplanationView> closed(view);
    view->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }));
}

// A failure goes to its own label and leaves the explanation empty, so callers can tell the two
// apart. The accessible name, which a successful text does set, stays empty.
TEST_F(AssistantViewsTest, ExplanationShowsAFailureInOrangeWithoutAnnouncingIt)
{
    assistant->explanation = [](const FailureReport &) -> std::string {
        throw TextAssistantError::declined("I cannot help with that.");
    };
    FailureExplanationView view(assistant, report);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isWaiting(); }));
    EXPECT_EQ(view.failure(), "The on-device model would not answer: I cannot help with that.");
    EXPECT_TRUE(view.explanation().isEmpty());
    EXPECT_TRUE(view.failureLabel()->accessibleName().isEmpty());
    // Compares rough bounds instead of one exact colour: much red and hardly any blue tell orange
    // from the usual black, white or grey text.
    const QColor orange = view.failureLabel()->palette().color(QPalette::WindowText);
    EXPECT_GT(orange.red(), 200);
    EXPECT_LT(orange.blue(), 50);
}

TEST_F(AssistantViewsTest, ClosingTheExplanationStopsItsRequestAndReopeningAsksAgain)
{
    // This view is hidden and never closed, because it lives on the stack and is shown a second
    // time.
    FailureExplanationView view(assistant, report);
    assistant->hold();
    view.show();
    // The request must have arrived before the view is hidden, or there would be no running call
    // to stop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return assistant->calls() == 1; }));
    view.hide();
    settle();
    EXPECT_TRUE(assistant->sawStop());
    EXPECT_TRUE(view.explanation().isEmpty());

    // Lifts the hold before the view is shown again, so the second request can be answered
    // straight away.
    assistant->release();
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isWaiting(); }));
    // A second call proves that showing the view asks afresh instead of waiting for the request
    // that was stopped.
    EXPECT_EQ(assistant->calls(), 2);
    EXPECT_EQ(view.explanation(), "An explanation.");
}

} // namespace
} // namespace corvane
