// The import preview headless: what it says for each shape of preview, when "Import" is enabled and what it
// hands over with the toggle off and on, its keys, and a long skipped list scrolling in its own area.

#include "Corvane/Profiles/ImportPreviewView.h"

#include "Corvane/Threads/FutureSteps.h"
#include "tests/Corvane/QtTestApplication.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The identifier is drawn anew on each call, so two profiles made with the same name are still
// different servers. The host follows from the name: "a" gives a.example on port 22.
ConnectionProfile profile(const std::string &name)
{
    return ConnectionProfile({.id = Uuid::random(),
                              .name = name,
                              .endpoint = Endpoint{name + ".example", 22, TransferProtocol::sftp},
                              .username = "deploy",
                              .remotePath = "/"});
}

// The order of the names is kept, and the choice tests depend on that when they compare what
// "Import" hands over.
std::vector<ConnectionProfile> profiles(std::initializer_list<const char *> names)
{
    std::vector<ConnectionProfile> made;
    for (const char *name : names)
        made.push_back(profile(name));
    return made;
}

// Tests compare names because the random identifiers make whole profiles impossible to write down
// as expected values.
std::vector<std::string> namesOf(const std::vector<ConnectionProfile> &list)
{
    std::vector<std::string> names;
    for (const ConnectionProfile &each : list)
        names.push_back(each.name);
    return names;
}

// The sheet top to bottom: labels as their text, the toggle as "[ ] title", a list as "{line / line}",
// buttons as "<title>" (with " (off)" while disabled), items of one row joined by spaces.
std::string outline(const QLayout &layout, const std::string &separator = " | ")
{
    std::string text;
    for (int at = 0; at < layout.count(); ++at) {
        // An item is a nested layout, a widget or a spacer. A spacer, like a widget of a kind not
        // handled below, leaves the part empty. Visibility is not looked at, so a hidden label
        // would still show up in the outline.
        QLayoutItem *item = layout.itemAt(at);
        std::string part;
        // The button row is a layout of its own, so it goes through this same function with a
        // space as separator and comes back as one part, such as "<Cancel> <Import>".
        if (const QLayout *row = item->layout()) {
            part = outline(*row, " ");
        } else if (QWidget *widget = item->widget()) {
            if (auto *box = qobject_cast<QCheckBox *>(widget)) {
                part = (box->isChecked() ? "[x] " : "[ ] ") + box->text().toStdString();
            } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
                part = "<" + button->text().toStdString() + (button->isEnabled() ? ">" : " (off)>");
            } else if (auto *label = qobject_cast<QLabel *>(widget)) {
                part = label->text().toStdString();
            } else if (auto *area = qobject_cast<QScrollArea *>(widget)) {
                std::string lines;
                for (const QLabel *line : area->widget()->findChildren<QLabel *>())
                    lines += (lines.empty() ? "" : " / ") + line->text().toStdString();
                part = "{" + lines + "}";
            }
        }
        // Skipping empty parts keeps spacers from producing doubled separators, and the check on
        // the text so far keeps one from leading the line.
        if (!part.empty())
            text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

// Expected in each shape that has new or conflicting servers. The two shapes that say the file
// contains no servers expect no such note.
const std::string credentialsNote =
    "No passwords or keys are in a profile file. Each imported server will ask for "
    "its credentials the first time it is used.";

struct ShapeCase {
    const char *name;
    // The rows fill its four lists by position: new servers, conflicting ones, entries left out,
    // and remarks on servers that are taken all the same.
    ProfileImportPreview preview;
    // The whole sheet in the notation of outline(), so a change in wording, order or a button's
    // state fails the row.
    std::string expected;
};

class ImportPreviewShapeTest : public testing::TestWithParam<ShapeCase> {
protected:
    // Qt widgets need a living application object. As a fixture member it is built before the test
    // body and outlasts the view made there.
    test::TestApplication application;
};

TEST_P(ImportPreviewShapeTest, SaysWhatThePreviewHolds)
{
    // The view is never shown here: the outline is read from the layout as the constructor left
    // it, and neither callback has a part in it.
    ImportPreviewView view(
        GetParam().preview,
        [](const std::vector<ConnectionProfile> &) { return QtFuture::makeReadyFuture(); }, [] {});
    EXPECT_EQ(view.width(), 420);
    EXPECT_EQ(outline(*view.layout()), GetParam().expected);
}

// A conflict alone does not enable "Import": with the toggle off, the ConflictingOnly row has
// nothing to hand over. The last row differs from NothingTakenButSomeLeftOut in that its remark
// has no "Left out" heading, since both servers are still counted as new.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ImportPreviewShapeTest,
    testing::Values(
        ShapeCase{
            "NoServers", {}, "Import servers | That file contains no servers. | <Cancel> <Import (off)>"},
        ShapeCase{"NewOnly",
                  {profiles({"a", "b"}), {}, {}, {}},
                  "Import servers | 2 new servers. | " + credentialsNote + " | <Cancel> <Import>"},
        ShapeCase{"ConflictingOnly",
                  {{}, profiles({"a"}), {}, {}},
                  "Import servers | 0 new servers. | 1 already exists here with the same identifier. | "
                  "[ ] Replace the existing ones too | " +
                      credentialsNote + " | <Cancel> <Import (off)>"},
        ShapeCase{
            "NothingTakenButSomeLeftOut",
            {{}, {}, {"old: no host name", "ftp: no user"}, {}},
            "Import servers | That file contains no servers. | Left out (2): | {old: no host name / ftp: "
            "no user} | <Cancel> <Import (off)>"},
        ShapeCase{"ARepeatedIdentifierIsSaid",
                  {profiles({"a", "b"}),
                   {},
                   {},
                   {"b: the file gives it the same identifier as a server before it, so it gets a new one"}},
                  "Import servers | 2 new servers. | {b: the file gives it the same identifier as a server "
                  "before it, so it gets a new one} | " +
                      credentialsNote + " | <Cancel> <Import>"}),
    [](const auto &info) { return std::string(info.param.name); });

struct ChoiceCase {
    const char *name;
    // This count and the next are at most 2, because the test takes that many from the front of
    // lists of two; a larger number would run past their end.
    std::size_t newCount;
    std::size_t conflictCount;
    // Set it only in a row with a conflict. The shapes without one have no toggle in their
    // outline, and the test asserts that there is one before it clicks.
    bool toggle;
    bool enabled;
    // The names in the order they are handed over; not looked at when the row is not enabled.
    std::vector<std::string> handed;
};

class ImportPreviewChoiceTest : public testing::TestWithParam<ChoiceCase> {
protected:
    test::TestApplication application;
};

TEST_P(ImportPreviewChoiceTest, ImportsTheNewThenTheExistingOnesWhenAsked)
{
    const ChoiceCase &row = GetParam();
    ProfileImportPreview preview;
    const std::vector<ConnectionProfile> fresh = profiles({"new1", "new2"});
    const std::vector<ConnectionProfile> existing = profiles({"old1", "old2"});
    // Takes a prefix of each list. BothToggleOn has the counts 1 and 2, so the preview holds new1
    // as new and old1 and old2 as conflicting.
    preview.newProfiles.assign(fresh.begin(), fresh.begin() + static_cast<long>(row.newCount));
    preview.conflicting.assign(existing.begin(), existing.begin() + static_cast<long>(row.conflictCount));
    // One entry for each call, so an import that ran twice would show as two lists and not as one
    // longer list.
    std::vector<std::vector<std::string>> accepted;
    ImportPreviewView view(
        preview,
        [&](std::vector<ConnectionProfile> chosen) {
            accepted.push_back(namesOf(chosen));
            return QtFuture::makeReadyFuture();
        },
        [] {});
    view.show();
    if (row.toggle) {
        ASSERT_NE(view.replaceToggle(), nullptr);
        view.replaceToggle()->click();
    }
    EXPECT_EQ(view.importButton()->isEnabled(), row.enabled);
    // Return presses "Import" only while it is enabled.
    QTest::keyClick(&view, Qt::Key_Return);
    // The expected value has exactly one inner list. For BothToggleOn that is new1, old1, old2:
    // the new servers come first, then the replaced ones.
    if (row.enabled)
        EXPECT_EQ(accepted, std::vector<std::vector<std::string>>{row.handed});
    else
        EXPECT_TRUE(accepted.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ImportPreviewChoiceTest,
    testing::Values(ChoiceCase{"NewWithoutConflicts", 2, 0, false, true, {"new1", "new2"}},
                    ChoiceCase{"ConflictsLeftAsTheyAre", 0, 2, false, false, {}},
                    ChoiceCase{"ConflictsReplaced", 0, 2, true, true, {"old1", "old2"}},
                    ChoiceCase{"BothToggleOff", 2, 1, false, true, {"new1", "new2"}},
                    ChoiceCase{"BothToggleOn", 1, 2, true, true, {"new1", "old1", "old2"}}),
    [](const auto &info) { return std::string(info.param.name); });

class ImportPreviewViewTest : public testing::Test {
protected:
    test::TestApplication application;
};

TEST_F(ImportPreviewViewTest, AnImportRunsOnceUntilItsWorkIsDoneAndTheSheetStaysOpen)
{
    // The import counts as running until this promise finishes, which lets the test press the
    // button in between. It and the counters are declared before the view, so what the callbacks
    // refer to outlives the view.
    auto promise = startedPromise();
    int accepts = 0;
    int cancels = 0;
    ImportPreviewView view(
        {profiles({"a"}), {}, {}, {}},
        [&](const std::vector<ConnectionProfile> &) {
            ++accepts;
            return promise->future();
        },
        [&] { ++cancels; });
    view.show();
    view.importButton()->click();
    view.importButton()->click();
    EXPECT_EQ(accepts, 1) << "a second press while the first import runs";
    EXPECT_TRUE(view.isImporting());
    EXPECT_TRUE(view.isVisible()) << "the opener closes it";
    // Finishing may reach the view only through the event loop, so the next line waits for the
    // state to change instead of reading it at once.
    promise->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isImporting(); }));
    // Once the work is done the sheet takes a press again. The future is already finished this
    // time, and the second call is counted all the same.
    view.importButton()->click();
    EXPECT_EQ(accepts, 2);
    // Neither a finished import nor the ignored press may be reported as a cancel.
    EXPECT_EQ(cancels, 0);
}

TEST_F(ImportPreviewViewTest, EscapeCancelAndClosingTheWindowEachCancel)
{
    int cancels = 0;
    const ProfileImportPreview preview{profiles({"a"}), {}, {}, {}};
    // Fails the test if any way of closing the sheet starts an import.
    const auto noImport = [](const std::vector<ConnectionProfile> &) {
        ADD_FAILURE() << "nothing is imported";
        return QtFuture::makeReadyFuture();
    };
    for (const auto &close : std::vector<std::function<void(ImportPreviewView &)>>{
             [](ImportPreviewView &view) { QTest::keyClick(&view, Qt::Key_Escape); },
             [](ImportPreviewView &view) { view.cancelButton()->click(); },
             [](ImportPreviewView &view) { view.close(); }}) {
        // Each way gets its own view, since the one before it is already closed.
        ImportPreviewView view(preview, noImport, [&] { ++cancels; });
        view.show();
        close(view);
        EXPECT_FALSE(view.isVisible());
    }
    // One call for each of the three ways. If the button reported a cancel and the closing it
    // causes reported another, the sum would be 4.
    EXPECT_EQ(cancels, 3);
}

TEST_F(ImportPreviewViewTest, ManySkippedEntriesScrollWhileTheButtonsStay)
{
    ProfileImportPreview preview{profiles({"a"}), {}, {}, {}};
    // Forty lines in an area 90 pixels high would leave little more than 2 pixels for each, so the
    // content has to be taller than the area.
    for (int index = 1; index <= 40; ++index)
        preview.skipped.push_back("site " + std::to_string(index) + ": SFTP needs a host name");
    ImportPreviewView view(
        preview, [](const std::vector<ConnectionProfile> &) { return QtFuture::makeReadyFuture(); }, [] {});
    view.show();
    ASSERT_NE(view.skippedArea(), nullptr);
    EXPECT_EQ(view.skippedArea()->height(), 90);
    EXPECT_GT(view.skippedArea()->widget()->height(), 90) << "the rest is reached by scrolling";
    EXPECT_LT(view.height(), 400);
    // The geometry is relative to the button's parent widget, so it can be compared with the
    // view's own rectangle only while the button is a direct child of the view.
    const QRect import = view.importButton()->geometry();
    EXPECT_TRUE(view.rect().contains(import)) << "the buttons stay inside the sheet";
}

} // namespace
} // namespace corvane
