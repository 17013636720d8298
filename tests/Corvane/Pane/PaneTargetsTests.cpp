// What F5, F6 and F8 name and act on after a person clicked, typed and moved in the real pane view of the
// main window: only the rows marked on purpose, or else the row the cursor is on, never a row a plain click
// marked and the keyboard then left. The keys go in through the window, as a keyboard's would.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/PaneListingArea.h"
#include "Corvane/Panes/TabbedPaneView.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Sheets/TransferConfirmSheet.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <sstream>

namespace corvane {
namespace {

const std::vector<std::string> listed{"apple.txt", "apricot.txt", "banana.txt", "cherry.txt", "date.txt"};

struct TargetsCase {
    const char *name;
    // Steps separated by ";": "click N", "ctrl N", "shift N" (a mouse click on row N with those keys held),
    // "type T" (T typed letter by letter), or a key: down, up, home, end, insert, space, shift+down, escape.
    const char *steps;
    std::vector<std::string> named; // what every command then names, in the listing's order
};

class PaneTargetsTest : public testing::TestWithParam<TargetsCase> {
protected:
    void SetUp() override
    {
        for (const std::string &name : listed)
            test::writeFile(home.home() / "from" / name, name);
        std::filesystem::create_directories(home.home() / "to");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_TRUE(go(left(), home.home() / "from"));
        ASSERT_TRUE(go(model.sides().right().currentTab(), home.home() / "to"));
        model.sides().setFocusedPaneIsLeft(true);
        area = window.leftSide()->findChild<PaneListingArea *>();
        ASSERT_NE(area, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return area->listingModel().rowCount() == int(listed.size()); }));
        QCoreApplication::processEvents();
    }

    static bool go(PaneModel &pane, const std::filesystem::path &folder)
    {
        const QFuture<void> listed = pane.navigation().navigate(folder.string());
        return QTest::qWaitFor([&] { return listed.isFinished(); }, 10000);
    }

    PaneModel &left() { return model.sides().left().currentTab(); }

    void clickRow(const std::string &name, Qt::KeyboardModifiers modifiers)
    {
        QTableView *table = area->fullView();
        const int row = area->listingModel().rowOf(name) + 1; // below the ".." row
        const QPoint middle =
            table->visualRect(table->model()->index(row, PaneListingModel::nameColumn)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, middle);
    }

    // A key where the keyboard is: the main window, or the sheet or question open over it.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWindow *focused = QGuiApplication::focusWindow();
        QTest::keyClick(focused ? focused : window.windowHandle(), key, modifiers);
        QCoreApplication::processEvents();
    }

    void run(const std::string &steps)
    {
        static const std::map<std::string, std::pair<Qt::Key, Qt::KeyboardModifiers>> keys{
            {"down", {Qt::Key_Down, Qt::NoModifier}},          {"up", {Qt::Key_Up, Qt::NoModifier}},
            {"home", {Qt::Key_Home, Qt::NoModifier}},          {"end", {Qt::Key_End, Qt::NoModifier}},
            {"insert", {Qt::Key_Insert, Qt::NoModifier}},      {"space", {Qt::Key_Space, Qt::NoModifier}},
            {"shift+down", {Qt::Key_Down, Qt::ShiftModifier}}, {"escape", {Qt::Key_Escape, Qt::NoModifier}}};
        std::istringstream parts(steps);
        for (std::string step; std::getline(parts, step, ';');) {
            step.erase(0, step.find_first_not_of(' '));
            const std::string verb = step.substr(0, step.find(' '));
            const std::string rest = step.substr(std::min(step.size(), verb.size() + 1));
            if (verb == "click" || verb == "ctrl" || verb == "shift") {
                clickRow(rest, verb == "ctrl"    ? Qt::ControlModifier
                               : verb == "shift" ? Qt::ShiftModifier
                                                 : Qt::NoModifier);
            } else if (verb == "type") {
                for (const char letter : rest)
                    QTest::keyClick(window.windowHandle(), letter);
            } else {
                ASSERT_TRUE(keys.contains(step)) << step;
                key(keys.at(step).first, keys.at(step).second);
            }
        }
    }

    // The names the copy or move sheet that `command` opened lists; the sheet is cancelled again.
    std::vector<std::string> stagedBy(Qt::Key command)
    {
        key(command);
        if (!QTest::qWaitFor([&] { return model.transfers().pendingTransfer().has_value(); }))
            return {};
        std::vector<std::string> names = model.transfers().pendingTransfer()->names;
        auto *sheet = window.findChild<TransferConfirmSheet *>();
        EXPECT_TRUE(sheet && QTest::qWaitFor([&] { return sheet->isVisible(); }));
        if (sheet) {
            EXPECT_EQ(sheet->itemTexts().size(), qsizetype(names.size())) << "the sheet lists what is staged";
        }
        key(Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.transfers().pendingTransfer(); }));
        return names;
    }

    QMessageBox *deleteQuestion()
    {
        QMessageBox *found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (QMessageBox *box : window.findChildren<QMessageBox *>()) {
                if (box->isVisible())
                    found = box;
            }
            return found != nullptr;
        });
        return found;
    }

    test::AppHome home;
    test::TestApplication application;
    AppModel model;
    MainWindow window{mainWindowModels(model)};
    PaneListingArea *area = nullptr;
};

TEST_P(PaneTargetsTest, F5F6AndF8NameAndActOnWhatWasMarkedOrTheCursorsRow)
{
    const std::vector<std::string> &named = GetParam().named;
    run(GetParam().steps);
    key(Qt::Key_Escape); // ends a type-ahead, as a person would before a command
    EXPECT_EQ(stagedBy(Qt::Key_F5), named) << "F5";
    EXPECT_EQ(stagedBy(Qt::Key_F6), named) << "F6";

    key(Qt::Key_F8);
    QMessageBox *question = deleteQuestion();
    ASSERT_NE(question, nullptr);
    const QString asked = named.size() == 1
                              ? QStringLiteral("Delete %1?").arg(QString::fromStdString(named[0]))
                              : QStringLiteral("Delete %1 items?").arg(named.size());
    EXPECT_EQ(question->text(), asked);
    for (const std::string &name : named) {
        if (named.size() > 1) {
            EXPECT_TRUE(question->informativeText().contains(QString::fromStdString(name))) << name;
        }
    }
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Delete"));
    // The question shows before its window is made active and gives its default the keyboard.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == question->defaultButton(); }))
        << "the default answer has the keyboard";
    key(Qt::Key_Return);
    const auto gone = [&](const std::string &name) {
        return !std::filesystem::exists(home.home() / "from" / name);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::all_of(named.begin(), named.end(), gone); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return area->listingModel().rowCount() == int(listed.size() - named.size()); }, 10000));
    for (const std::string &name : listed) {
        if (std::find(named.begin(), named.end(), name) == named.end()) {
            EXPECT_FALSE(gone(name)) << name << " was not named, so it stays";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, PaneTargetsTest,
    testing::Values(
        TargetsCase{"ClickThenDown", "click apple.txt; down", {"apricot.txt"}},
        TargetsCase{"ClickThenTypeAheadElsewhere", "click apple.txt; type ch", {"cherry.txt"}},
        // The first letter still matches the clicked row, so the cursor stays there before it moves on.
        TargetsCase{"ClickThenTypeAheadThatFirstStaysOnIt", "click apple.txt; type apr", {"apricot.txt"}},
        TargetsCase{"ClickTheLastRowThenDownThenUp", "click date.txt; down; up", {"cherry.txt"}},
        TargetsCase{"ClickTheFirstRowThenHomeThenDown", "click apple.txt; home; down", {"apricot.txt"}},
        TargetsCase{"ClickThenClickAnother", "click apple.txt; click banana.txt", {"banana.txt"}},
        TargetsCase{"ClickAlone", "click banana.txt", {"banana.txt"}},
        TargetsCase{"CtrlClicksStayThroughArrows",
                    "ctrl apple.txt; ctrl cherry.txt; down; down",
                    {"apple.txt", "cherry.txt"}},
        TargetsCase{"ClickThenCtrlClickKeepsBoth",
                    "click apple.txt; ctrl cherry.txt; end",
                    {"apple.txt", "cherry.txt"}},
        TargetsCase{"ShiftClickRangeStaysThroughArrows",
                    "click apricot.txt; shift cherry.txt; up; up",
                    {"apricot.txt", "banana.txt", "cherry.txt"}},
        TargetsCase{"ShiftArrowsFromAClick",
                    "click apple.txt; shift+down; shift+down; down",
                    {"apple.txt", "apricot.txt", "banana.txt"}},
        TargetsCase{
            "InsertMarksOnPurpose", "type b; escape; insert; insert; up; up", {"banana.txt", "cherry.txt"}},
        TargetsCase{
            "SpaceMarksOnPurposeAfterAClick", "click banana.txt; down; space; type d", {"cherry.txt"}},
        TargetsCase{"TypeAheadAlone", "type da", {"date.txt"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
