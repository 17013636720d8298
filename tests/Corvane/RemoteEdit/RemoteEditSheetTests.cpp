// The remote-edit sheet over a real remote-edit model whose server is a folder of this computer: every
// status is reached the way the model reaches it (a save, a change on the server, a server that cannot be
// reached, an upload held back), and every button is judged by what the model then did to the files.

#include "Corvane/RemoteEdit/RemoteEditSheet.h"
#include "Corvane/Widgets/ElidedLabel.h"
#include "Corvane/Widgets/PromptParts.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/RemoteEdit/RemoteEditLocalServer.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Kind = RemoteEditStatus::Kind;
using Choice = RemoteEditRow::Choice;

// An upper limit rather than a delay: qWaitFor returns as soon as its condition holds, so only a
// failing test waits the full 20 seconds.
constexpr int patienceMs = 20'000;

// Matches the whole title exactly. The result is null when no button has that title or when the
// match is not a QPushButton, so the discard test checks both buttons before an answer clicks one.
QPushButton *buttonTitled(QMessageBox &box, const QString &title)
{
    for (QAbstractButton *button : box.buttons())
        if (button->text() == title)
            return qobject_cast<QPushButton *>(button);
    return nullptr;
}

// The parameter tables below hold lambdas that take this fixture by reference from outside the
// class, so whatever they use, inherited or not, has to be public.
class RemoteEditSheetTest : public test::RemoteEditLocalServer {
public:
    RemoteEditSheet &sheet()
    {
        // Built on first use, so a test can prepare its items before the sheet exists or, as the
        // empty-sheet test does, add them while it is already showing.
        if (!sheet_) {
            sheet_ = std::make_unique<RemoteEditSheet>(model());
            sheet_->show();
        }
        return *sheet_;
    }

    RemoteEditRow &rowOf(const RemoteEditItem &item)
    {
        RemoteEditRow *row = sheet().row(item);
        EXPECT_NE(row, nullptr);
        return *row;
    }

    void press(const RemoteEditItem &item, Choice choice)
    {
        QPushButton *button = rowOf(item).button(choice);
        // A failed ASSERT leaves only this helper. The calling test runs on, and its own later
        // checks then fail as well.
        ASSERT_NE(button, nullptr) << RemoteEditRow::choiceTitle(choice).toStdString();
        button->click();
    }

    // Keeps the order of row.buttons(), so a comparison with an expected list checks the order of
    // the buttons as well as their titles.
    static QStringList titles(const RemoteEditRow &row)
    {
        QStringList shown;
        for (const QPushButton *button : row.buttons())
            shown.append(button->text());
        return shown;
    }

    // The discard question once it is up.
    QMessageBox *question()
    {
        // EXPECT lets the function reach its return, so the result is null when the wait runs out.
        // Callers have to check it before they touch the box.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet().discardQuestion() != nullptr; }, patienceMs))
            << "no question was asked";
        return sheet().discardQuestion();
    }

    // Destroyed before the base fixture, and so before the model its rows refer to.
    std::unique_ptr<RemoteEditSheet> sheet_;
};

// -- What each status shows --

struct Shown {
    const char *name;
    // The table is built before any fixture exists, so a case cannot hold an item. It carries the
    // steps instead, and the test runs them on its own fixture.
    std::function<RemoteEditItem &(RemoteEditSheetTest &)> prepare;
    const char *symbol;
    QString statusText;
    QStringList buttons;
    // Only the uploading case sets this; the other cases leave it out and so expect no busy
    // indicator.
    bool busy = false;
};

class RemoteEditSheetStatusTest : public RemoteEditSheetTest, public testing::WithParamInterface<Shown> {};

TEST_P(RemoteEditSheetStatusTest, TheRowShowsTheSymbolTextsAndWaysOut)
{
    RemoteEditItem &item = GetParam().prepare(*this);
    const RemoteEditRow &row = rowOf(item);
    EXPECT_EQ(row.shownSymbol(), GetParam().symbol);
    EXPECT_EQ(row.statusLabel()->text(), GetParam().statusText);
    EXPECT_EQ(titles(row), GetParam().buttons);
    EXPECT_EQ(row.showsBusyIndicator(), GetParam().busy);
    EXPECT_EQ(row.nameLabel()->fullText(), "notes.txt");
    // The name and server lines are compared through fullText(), so the expectation holds even
    // where a long temporary path is cut short on screen.
    const QString serverLine = "Test server — " + QString::fromStdString(item.session().remotePath);
    EXPECT_EQ(row.serverLabel()->fullText(), serverLine);
    // The accessible name joins the three texts with commas, so an edit in progress reads
    // "notes.txt, Test server — <path>, open in your editor".
    EXPECT_EQ(row.accessibleName(), "notes.txt, " + serverLine + ", " + GetParam().statusText);
    QPushButton *discard = row.button(Choice::discard);
    // Editing, uploading and synced rows offer no discard, so the colour is checked only where the
    // button exists. Whether it should exist is already settled by the comparison of titles above.
    if (discard) {
        EXPECT_EQ(discard->palette().color(QPalette::Active, QPalette::ButtonText),
                  PromptParts::destructiveColor);
    }
    for (const QPushButton *button : row.buttons()) {
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
        // In a QDialog, Return can press a default or autoDefault button. With both flags off, no
        // row button, least of all a discard, can be set off that way.
        EXPECT_FALSE(button->autoDefault() || button->isDefault()) << button->text().toStdString();
    }
    // Needed by the uploading case, whose upload is still held back at this point.
    releaseUpload();
}

// The name of each case becomes part of the test's name, so it must be unique and made of letters
// and digits. In the failed case the status text is the failure message itself instead of a fixed
// phrase.
INSTANTIATE_TEST_SUITE_P(
    Statuses, RemoteEditSheetStatusTest,
    testing::Values(
        Shown{"Editing",
              [](RemoteEditSheetTest &test) -> RemoteEditItem & { return test.inStatus(Kind::editing); },
              "pencil.circle",
              "open in your editor",
              {"Open again", "Done"}},
        Shown{"Uploading",
              [](RemoteEditSheetTest &test) -> RemoteEditItem & { return test.inStatus(Kind::uploading); },
              "arrow.up.circle",
              "sending",
              {"Open again"},
              true},
        Shown{"Synced",
              [](RemoteEditSheetTest &test) -> RemoteEditItem & { return test.inStatus(Kind::synced); },
              "checkmark.circle",
              "saved on the server",
              {"Open again", "Done"}},
        Shown{"Conflict",
              [](RemoteEditSheetTest &test) -> RemoteEditItem & { return test.inStatus(Kind::conflict); },
              "exclamationmark.triangle",
              "changed on the server since you opened it",
              {"Open again", "Replace theirs with mine", "Keep both", "Discard my changes"}},
        Shown{"RemoteGone",
              [](RemoteEditSheetTest &test) -> RemoteEditItem & { return test.inStatus(Kind::remoteGone); },
              "exclamationmark.triangle",
              "no longer on the server",
              {"Open again", "Put my file back", "Discard my changes"}},
        Shown{"Unsent",
              [](RemoteEditSheetTest &test) -> RemoteEditItem & { return test.inStatus(Kind::unsent); },
              "exclamationmark.circle",
              "changes not sent",
              {"Open again", "Send now", "Discard my changes"}},
        Shown{"FailedShowsTheFailureItself",
              [](RemoteEditSheetTest &test) -> RemoteEditItem & { return test.inStatus(Kind::failed); },
              "exclamationmark.circle",
              "Could not reach the server to check it.",
              {"Open again", "Send now", "Discard my changes"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RemoteEditSheetTest, ARowFollowsItsItemThroughASendAndGoesWithIt)
{
    RemoteEditItem &item = inStatus(Kind::editing);
    const RemoteEditRow &row = rowOf(item);
    // Has to come before the send starts. Without the hold the upload could finish between two
    // looks at the row, and "sending" would never be seen.
    holdUploads();
    // Makes the copy differ from what the server has, so that checkAndSend has something to send.
    append(item.session().workingPath, "mine\n");
    const QFuture<void> check = model().checkAndSend(item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.showsBusyIndicator(); }, patienceMs));
    EXPECT_EQ(row.statusLabel()->text(), "sending");
    releaseUpload();
    // Once the future is done, the row is checked without a further wait: it must already have
    // followed its item to the new status.
    test::await(check);
    EXPECT_EQ(row.statusLabel()->text(), "saved on the server");
    EXPECT_EQ(titles(row), (QStringList{"Open again", "Done"}));
    EXPECT_FALSE(row.showsBusyIndicator());

    // The sheet drops the row as the edit ends, so neither `item` nor `row` is used after this
    // call.
    model().stopEditing(item);
    EXPECT_TRUE(sheet().rows().isEmpty());
    EXPECT_TRUE(sheet().emptyLabel()->isVisible());
}

TEST_F(RemoteEditSheetTest, RowsKeepTheModelsOrderAndAPathWithoutSlashIsItsOwnName)
{
    RemoteEditItem &first = inStatus(Kind::editing);
    RemoteEditItem &second = started(serverFile("other.txt", "other"));
    ASSERT_EQ(sheet().rows().size(), 2);
    // Addresses are compared, so each row must refer to the model's own item and not to an equal
    // one.
    EXPECT_EQ(&sheet().rows()[0]->item(), &first);
    EXPECT_EQ(&sheet().rows()[1]->item(), &second);

    // Works on a copy of the session, leaving the item as it was. With no slash in "README" there
    // is no folder to cut off, and the whole path is the name.
    RemoteEditSession bare = first.session();
    bare.remotePath = "README";
    EXPECT_EQ(RemoteEditRow::fileName(bare), "README");
}

// -- What each button does --

struct Pressed {
    const char *name;
    Kind status;
    Choice choice;
    // Checks what the model did; `item` is null once it has gone, `remote` is the server file.
    std::function<void(RemoteEditSheetTest &, RemoteEditItem *item, const std::string &remote)> check;
};

class RemoteEditSheetButtonTest : public RemoteEditSheetTest, public testing::WithParamInterface<Pressed> {};

TEST_P(RemoteEditSheetButtonTest, StartsTheModelsOperation)
{
    RemoteEditItem &item = inStatus(GetParam().status);
    // Copied before the press, because the item that holds the path may be gone afterwards.
    const std::string remote = item.session().remotePath;
    // A QPointer turns null when its object is destroyed, so a press that ends the edit at once
    // gives the check a null item instead of a dangling one. The checks that wait for the edit to
    // end do not use the item at all.
    QPointer<RemoteEditItem> pressed = &item;
    press(item, GetParam().choice);
    GetParam().check(*this, pressed.data(), remote);
}

std::vector<std::string> serverNames(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted to let the checks go by
    // index.
    std::ranges::sort(names);
    return names;
}

// The copy went to the server file and the item is in step with it.
void sentMine(RemoteEditSheetTest &, RemoteEditItem *item, const std::string &remote)
{
    // Serves three starting points: changes not sent, a conflict, and a file gone from the server.
    // In each the server must end up with the copy's text, "ours" as first opened plus the added
    // "mine".
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->status().kind == Kind::synced; }, patienceMs));
    EXPECT_EQ(test::readFile(remote), "ours\nmine\n");
}

INSTANTIATE_TEST_SUITE_P(
    Choices, RemoteEditSheetButtonTest,
    testing::Values(
        Pressed{"OpenAgainOpensTheCopy", Kind::synced, Choice::openAgain,
                [](RemoteEditSheetTest &test, RemoteEditItem *item, const std::string &) {
                    // The copy was opened once when the edit started, so the second entry is the
                    // one the button caused.
                    ASSERT_TRUE(QTest::qWaitFor([&] { return test.opened.size() == 2; }, patienceMs));
                    EXPECT_EQ(test.opened.back(), item->session().workingPath);
                }},
        Pressed{"DoneEndsAnEditWithNothingUnsent", Kind::synced, Choice::done,
                [](RemoteEditSheetTest &test, RemoteEditItem *, const std::string &) {
                    ASSERT_TRUE(QTest::qWaitFor([&] { return test.model().items().empty(); }, patienceMs));
                }},
        Pressed{"SendNowSendsTheCopy", Kind::unsent, Choice::sendNow, sentMine},
        Pressed{"ReplaceTheirsWithMine", Kind::conflict, Choice::replaceTheirs, sentMine},
        Pressed{"PutMyFileBack", Kind::remoteGone, Choice::putBack, sentMine},
        Pressed{"KeepBothLeavesTheirsAndPutsMineBeside", Kind::conflict, Choice::keepBoth,
                [](RemoteEditSheetTest &test, RemoteEditItem *, const std::string &remote) {
                    ASSERT_TRUE(QTest::qWaitFor([&] { return test.model().items().empty(); }, patienceMs));
                    // A space sorts before a full stop, so "notes (mine ….txt" comes first and
                    // "notes.txt" second.
                    const std::vector<std::string> names = serverNames(test.serverFolder);
                    ASSERT_EQ(names.size(), 2u);
                    // "notes (mine " is 12 characters long, so substr(12, 15) takes the 15
                    // characters that follow it. Building the name again around them checks the
                    // beginning, the ending ").txt" and the total length of 32, but leaves the 15
                    // characters themselves open.
                    EXPECT_EQ(names[0], "notes (mine " + names[0].substr(12, 15) + ").txt");
                    EXPECT_EQ(test::readFile(test.serverFolder / names[0]), "ours\nmine\n");
                    EXPECT_EQ(test::readFile(remote), "theirs, longer\n");
                }}),
    [](const auto &info) { return std::string(info.param.name); });

// -- Discarding --

TEST_F(RemoteEditSheetTest, DiscardingACopyWithoutUnsentChangesEndsTheEditWithoutAsking)
{
    RemoteEditItem &item = inStatus(Kind::unsent);
    test::writeFile(item.session().workingPath, "ours\n"); // back to what the server was sent
    // Read before the press, since the item cannot be asked for its path once the edit has ended.
    const fs::path workingFolder = fs::path(item.session().workingPath).parent_path();
    press(item, Choice::discard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().items().empty(); }, patienceMs));
    // The row still stood at "changes not sent" when it was pressed, so what decides about asking
    // is the copy's content and not the status.
    EXPECT_EQ(sheet().discardQuestion(), nullptr);
    // The folder may outlast the item for a moment, so its removal gets a wait of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists(workingFolder); }, patienceMs));
}

struct Answer {
    const char *name;
    // Closes the question as the user would.
    std::function<void(QMessageBox &)> answer;
    // Tells the test which outcome to expect: the edit and its copy gone, or both exactly as
    // before the question.
    bool discards;
};

class RemoteEditSheetDiscardTest : public RemoteEditSheetTest, public testing::WithParamInterface<Answer> {};

TEST_P(RemoteEditSheetDiscardTest, UnsentChangesAreAskedAboutFirst)
{
    RemoteEditItem &item = inStatus(Kind::conflict);
    // Kept apart from the item, because the file is looked for even after a discard has destroyed
    // the item.
    const std::string copy = item.session().workingPath;
    press(item, Choice::discard);
    QMessageBox *box = question();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Discard your changes to notes.txt?");
    EXPECT_EQ(box->informativeText(), "The copy on this computer holds edits that were never sent to the "
                                      "server. They cannot be recovered.");
    EXPECT_EQ(sheet().discarding(), &item);
    EXPECT_EQ(model().items().size(), 1u) << "nothing goes before the answer";
    QPushButton *discard = buttonTitled(*box, "Discard my changes");
    QPushButton *cancel = buttonTitled(*box, "Cancel");
    ASSERT_NE(discard, nullptr);
    ASSERT_NE(cancel, nullptr);
    // Return presses the default button, so it must be Cancel. The discard button must not be
    // autoDefault either, or Return could press it while it has the focus.
    EXPECT_EQ(box->defaultButton(), cancel);
    EXPECT_FALSE(discard->isDefault() || discard->autoDefault());
    EXPECT_EQ(box->buttonRole(discard), QMessageBox::DestructiveRole);

    GetParam().answer(*box);
    // The sheet must have let go of the question and the item by the time the answer returns, so
    // nothing is waited for here.
    EXPECT_EQ(sheet().discardQuestion(), nullptr);
    EXPECT_EQ(sheet().discarding(), nullptr);
    if (GetParam().discards) {
        EXPECT_TRUE(model().items().empty());
        // The item goes at once, but the file may be deleted a little later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists(copy); }, patienceMs));
    } else {
        ASSERT_EQ(model().items().size(), 1u);
        // The item may be touched only in this branch, where the answer kept it.
        EXPECT_EQ(item.status().kind, Kind::conflict);
        EXPECT_EQ(test::readFile(copy), "ours\nmine\n");
    }
}

// Only the discard button itself discards. Escape and Return are sent as keys to check that both
// end in Cancel, the first as the way out of the box and the second through the default button.
INSTANTIATE_TEST_SUITE_P(
    Answers, RemoteEditSheetDiscardTest,
    testing::Values(Answer{"Discard",
                           [](QMessageBox &box) { buttonTitled(box, "Discard my changes")->click(); }, true},
                    Answer{"Cancel", [](QMessageBox &box) { buttonTitled(box, "Cancel")->click(); }, false},
                    Answer{"Escape", [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
                    Answer{"Return", [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Return); }, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RemoteEditSheetTest, ACopyThatCannotBeReadIsAskedAboutAsWell)
{
    RemoteEditItem &item = inStatus(Kind::unsent);
    // Without the file there is nothing to compare with what was sent, so the sheet cannot tell
    // that no edits would be lost and has to ask.
    fs::remove(item.session().workingPath);
    press(item, Choice::discard);
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(model().items().size(), 1u);
}

// -- The sheet around the rows --

TEST_F(RemoteEditSheetTest, AnEmptySheetExplainsAndShowsTheModelsMessage)
{
    EXPECT_TRUE(sheet().rows().isEmpty());
    ASSERT_TRUE(sheet().emptyLabel()->isVisible());
    EXPECT_EQ(
        sheet().emptyLabel()->text(),
        "Nothing is being edited. Press the edit key on a file in a server's pane to open it in your own "
        "editor; Corvane sends it back when you save.");
    EXPECT_FALSE(sheet().messageLabel()->isVisible());
    EXPECT_EQ(sheet().size(), QSize(600, 380));

    // A name that would be run still becomes an item, which is why the empty text goes away, but
    // it is not opened and the model's notice says so.
    started(serverFile("deploy.sh", "echo"));
    EXPECT_FALSE(sheet().emptyLabel()->isVisible());
    ASSERT_TRUE(sheet().messageLabel()->isVisible());
    EXPECT_EQ(sheet().messageLabel()->text(),
              "That file would be run rather than opened, so Corvane will not open it.");
    model().stopEditing(*model().items().front());
    EXPECT_TRUE(sheet().emptyLabel()->isVisible());
    EXPECT_TRUE(sheet().messageLabel()->isVisible()) << "the notice stays until the model replaces it";
}

TEST_F(RemoteEditSheetTest, EscapeClosesTheSheetAndReturnPressesNothing)
{
    RemoteEditItem &item = inStatus(Kind::conflict);
    QPushButton *discard = rowOf(item).button(Choice::discard);
    // The focus is put on the most harmful button, so a Return that pressed whatever has the focus
    // would show up as a question.
    discard->setFocus();
    QTest::keyClick(&sheet(), Qt::Key_Return);
    ASSERT_TRUE(test::postedWorkDelivered()); // a discard request would have asked by now
    EXPECT_EQ(sheet().discardQuestion(), nullptr);
    EXPECT_TRUE(sheet().isVisible());

    // QDialog answers Escape with reject(), which hides the window and sets the result. Closing
    // the sheet must not end the edit, so the item is still counted afterwards.
    QTest::keyClick(&sheet(), Qt::Key_Escape);
    EXPECT_FALSE(sheet().isVisible());
    EXPECT_EQ(sheet().result(), QDialog::Rejected);
    EXPECT_EQ(model().items().size(), 1u);
}

} // namespace
} // namespace corvane
