/*
 * Renders the assistant's widgets to picture files, with a fake assistant whose answers are set
 * test by test. A test assigns a canned answer or a throw to the fake, shows the widget, starts
 * the request and saves pictures at chosen moments. Calling hold() before a request keeps it
 * unanswered, so the working state stands still long enough to be drawn; release() lets the answer
 * through, and the test then waits for the widget to stop working before the next picture. The
 * only checks are that windows appear, requests end and pictures are saved.
 */
#include "Corvane/Assistant/AssistantRequestField.h"
#include "Corvane/Assistant/FailureExplanationView.h"
#include "Corvane/Assistant/OptionalDateField.h"
#include "Corvane/Assistant/PasteSheets.h"
#include "Corvane/Widgets/IconTheme.h"

#include "tests/Corvane/Assistant/FakeAssistant.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace corvane {
namespace {

// The assistant's views with a fake assistant, each in the states a user meets: idle, working, answered,
// failed.
class AssistantScreenshot : public testing::Test {
protected:
    // The body runs after the members are built, so the application already exists when the icons
    // are installed.
    AssistantScreenshot() { IconTheme::install(); }

    // Lets the widget settle before drawing it, so call it only once the wanted state is reached
    // or held. A picture that cannot be saved fails the test under its name, but as an
    // expectation, so the remaining pictures are still tried.
    void save(QWidget &widget, const QString &name)
    {
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(widget, name).isEmpty()) << name.toStdString();
    }

    // Declared first, so it is built before the assistant and outlives it; widgets made in a test
    // body are gone before either.
    test::TestApplication application;
    std::shared_ptr<test::FakeAssistant> assistant = std::make_shared<test::FakeAssistant>();
};

TEST_F(AssistantScreenshot, RequestFieldInAForm)
{
    // Makes the fill end with nothing found, which is the state of the last picture.
    assistant->masks = [](std::string_view) -> MaskDraft { throw TextAssistantError::nothingFound(); };
    QWidget form;
    form.setWindowTitle("Select by Mask");
    auto *column = new QVBoxLayout(&form);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto *field = new AssistantRequestField(
        "Describe the files to select", "For example: photos but not screenshots.",
        [](const TextAssistant &assistant, const std::string &request, std::stop_token stop) {
            // With the answer set above, the throw comes from inside draftMasks, so neither the
            // empty check nor the return is reached.
            if (assistant.draftMasks(request, std::move(stop)).isEmpty())
                throw TextAssistantError::nothingFound();
            return AssistantRequestField::Apply();
        },
        lazyAssistantState(assistant));
    column->addWidget(field);
    column->addWidget(new QLabel("Mask:"));
    column->addWidget(new QLineEdit("*.jpg *.png"));
    // One date field starts switched on with its own day, the next switched off with only a
    // fallback day, so one picture shows both looks.
    column->addWidget(new OptionalDateField("Modified after", QDate(2026, 3, 1), QDate(2026, 3, 1)));
    column->addWidget(new OptionalDateField("Modified before", std::nullopt, QDate(2026, 3, 31)));
    form.resize(460, form.sizeHint().height());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    save(form, "assistant-field-idle");

    field->requestEdit()->setText("photos from the trip, no screenshots");
    // Must come before startFill(), otherwise the answer could arrive before the working picture
    // is taken.
    assistant->hold();
    field->startFill();
    save(form, "assistant-field-working");
    assistant->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !field->isWorking(); }));
    save(form, "assistant-field-nothing-found");
}

TEST_F(AssistantScreenshot, PasteSheets)
{
    // A draft with nothing but a name counts as nothing found, so the sheet stays open for its
    // last picture instead of closing as it does on success.
    assistant->connection = [](std::string_view) { return ConnectionDraft{.name = "Invented"}; };
    ConnectionPasteSheet connection(assistant, [](const ConnectionDraft &) {});
    connection.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&connection));
    connection.editor()->setPlainText("Welcome to Example Hosting!\n\nHost: files.example.com\nLogin: alice\n"
                                      "Password: (sent separately)\n");
    save(connection, "assistant-connection-sheet");
    assistant->hold();
    connection.start();
    save(connection, "assistant-connection-sheet-working");
    assistant->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !connection.isWorking(); }));
    save(connection, "assistant-connection-sheet-nothing-found");

    // Only the failed state is pictured for this sheet, so the request is not held and runs
    // straight to its error.
    assistant->servers = [](std::string_view) -> std::vector<ConnectionDraft> {
        throw TextAssistantError::failed("The text is longer than the model can read at once.");
    };
    ServersPasteSheet servers(assistant, [](const ProfileImportPreview &) {});
    servers.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&servers));
    servers.editor()->setPlainText(
        "| Server | User |\n| alpha.example.com | anna |\n| beta.example.com | piotr |\n");
    servers.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !servers.isWorking(); }));
    save(servers, "assistant-servers-sheet-failed");
}

TEST_F(AssistantScreenshot, FailureExplanation)
{
    const FailureReport report{"copy", "failed", "Login incorrect.", std::nullopt};
    assistant->explanation = [](const FailureReport &) {
        return std::string("The server refused the user name or password. Check the password saved for this "
                           "server in the profile, and that the account is still active with your provider.");
    };
    // Set before the view exists, because the view asks by itself without a start call from the
    // test.
    assistant->hold();
    FailureExplanationView waiting(assistant, report);
    waiting.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&waiting));
    save(waiting, "assistant-explanation-waiting");
    assistant->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !waiting.isWaiting(); }));
    save(waiting, "assistant-explanation-text");
    // Hidden rather than closed: closing a view deletes it, and this one lives on the stack.
    waiting.hide();

    // Replaced only after the first view has its answer, since both views share one fake.
    assistant->explanation = [](const FailureReport &) -> std::string {
        throw TextAssistantError::declined("The request was flagged by the safety rules.");
    };
    FailureExplanationView failed(assistant, report);
    failed.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isWaiting(); }));
    save(failed, "assistant-explanation-failed");
    failed.hide();
}

} // namespace
} // namespace corvane
