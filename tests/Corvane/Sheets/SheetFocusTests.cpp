// Every sheet with a text field opens with the caret in its first field, so that typing goes there and
// Return does the sheet's default action: a table of the sheets, each opened as its opener opens it.

#include "Corvane/Profiles/ProfileEditor.h"
#include "Corvane/Sheets/MaskSheet.h"
#include "Corvane/Sheets/NameSheet.h"
#include "Corvane/Sheets/SheetFocus.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPromise>
#include <QTest>

#include <functional>
#include <memory>

namespace corvane {
namespace {

// What the sheet's default action was given, when it ran.
struct SheetOutcome {
    std::optional<QString> confirmed;
};

struct SheetCase {
    const char *name;
    // Makes the sheet; its default action records into the outcome.
    std::function<std::unique_ptr<QDialog>(std::shared_ptr<SheetOutcome>)> make;
    // The field that should hold the caret.
    std::function<QLineEdit *(QDialog &)> firstField;
    QString selectedAtOpening;        // what the field holds selected when the sheet opens
    QString typed;                    // typed, then Return
    std::optional<QString> confirmed; // what Return confirms, none where it confirms nothing here
};

class SheetFocusTest : public testing::TestWithParam<SheetCase> {
protected:
    test::TestApplication application;
};

TEST_P(SheetFocusTest, TheCaretIsInTheFirstFieldAndReturnConfirmsWhatWasTyped)
{
    const SheetCase &row = GetParam();
    auto outcome = std::make_shared<SheetOutcome>();
    std::unique_ptr<QDialog> sheet = row.make(outcome);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    QLineEdit *field = row.firstField(*sheet);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(SheetFocus::firstTextField(*sheet), field);
    EXPECT_EQ(sheet->focusWidget(), field) << "the caret is in the first field";
    EXPECT_EQ(field->selectedText(), row.selectedAtOpening);

    // The keys go where the focus is, as they would from the keyboard.
    QTest::keyClicks(sheet->focusWidget(), row.typed);
    QTest::keyClick(sheet->focusWidget(), Qt::Key_Return);
    if (row.confirmed) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->confirmed.has_value(); }, 5000));
        EXPECT_EQ(outcome->confirmed, row.confirmed);
    }
}

std::unique_ptr<QDialog> nameSheet(std::shared_ptr<SheetOutcome> outcome, const QString &name)
{
    return std::make_unique<NameSheet>(QStringLiteral("New folder"), QStringLiteral("Create"), name,
                                       NameSheet::AwaitedConfirm([outcome](const QString &typed) {
                                           outcome->confirmed = typed;
                                           QPromise<std::optional<QString>> promise;
                                           promise.start();
                                           promise.addResult(std::nullopt);
                                           promise.finish();
                                           return promise.future();
                                       }));
}

QLineEdit *nameField(QDialog &sheet)
{
    return static_cast<NameSheet &>(sheet).nameEdit();
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, SheetFocusTest,
    testing::Values(
        SheetCase{"newFolder",
                  [](auto outcome) { return nameSheet(outcome, {}); },
                  nameField,
                  {},
                  QStringLiteral("Reports"),
                  QStringLiteral("Reports")},
        SheetCase{"copyHereSelectsTheStem",
                  [](auto outcome) { return nameSheet(outcome, QStringLiteral("report copy.txt")); },
                  nameField, QStringLiteral("report copy"), QStringLiteral("draft"),
                  QStringLiteral("draft.txt")},
        SheetCase{"selectionMask",
                  [](std::shared_ptr<SheetOutcome> outcome) -> std::unique_ptr<QDialog> {
                      return std::make_unique<MaskSheet>(
                          MaskSheet::Purpose::select, [](const QString &) { return std::int64_t{1}; },
                          [outcome](const QString &mask) { outcome->confirmed = mask; });
                  },
                  [](QDialog &sheet) { return static_cast<MaskSheet &>(sheet).maskEdit(); },
                  QStringLiteral("*"), QStringLiteral("*.txt"), QStringLiteral("*.txt")},
        SheetCase{"addServer",
                  [](std::shared_ptr<SheetOutcome>) -> std::unique_ptr<QDialog> {
                      return std::make_unique<ProfileEditor>(
                          ProfileEditor::newProfile(), std::vector<ConnectionProfile>{},
                          [](const ConnectionProfile &, std::optional<std::string>) {
                              return QFuture<std::optional<QString>>();
                          },
                          [](const ConnectionProfile &, std::optional<std::string>) {
                              return QFuture<QString>();
                          });
                  },
                  [](QDialog &sheet) { return static_cast<ProfileEditor &>(sheet).controls().nameEdit; },
                  {},
                  QStringLiteral("Build host"),
                  std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
