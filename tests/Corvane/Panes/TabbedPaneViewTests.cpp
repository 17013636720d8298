// The tab strip without a screen: the close buttons, the menu's enabling, drops of foreign text and of a
// tab of the other side's strip, and the rename alert.

#include "Corvane/Pane/PaneTabState.h"
#include "Corvane/Panes/TabbedPaneView.h"

#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

#include <filesystem>

namespace corvane {
namespace {

class TabbedPaneViewTest : public test::PaneTest {
protected:
    // Creates the folders, stores their paths under `key` and only then builds the model on that
    // key. Folders that exist already are accepted, so two models may use the same names. Data
    // derived from the tabs goes under the same prefix, as "pane.left.tabs.titles" does.
    std::unique_ptr<PaneTabsModel> makeTabs(const std::string &key, std::vector<const char *> names)
    {
        UserDefaults::Value locations = UserDefaults::Value::array();
        for (const char *name : names) {
            std::filesystem::create_directories(folders / name);
            locations.push_back((folders / name).string());
        }
        defaults->set(key, locations);
        return std::make_unique<PaneTabsModel>("Local", std::make_shared<LocalFileService>(),
                                               folders.path().string(), key, *defaults);
    }

    // The view works on `tabs` by reference, so the model has to outlive it; the tests declare the
    // model first for that reason.
    static std::unique_ptr<TabbedPaneView> viewOf(PaneTabsModel &tabs)
    {
        return std::make_unique<TabbedPaneView>(
            tabs, [](PaneModel &pane, bool) { return new QLabel(QString::fromStdString(pane.location())); });
    }

    // Looks for the button by its accessible name, so renaming it for screen readers would make
    // this report no close button.
    static bool hasCloseButton(QWidget *cell)
    {
        for (auto *button : cell->findChildren<QToolButton *>()) {
            if (button->accessibleName() == "Close tab")
                return true;
        }
        return false;
    }

    // Keyed by the item's text, without separators. The tests read it with at(), which throws for
    // an absent item, so a missing entry fails rather than counting as disabled.
    static std::map<QString, bool> menuEnabling(QMenu *menu)
    {
        std::map<QString, bool> enabled;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                enabled[action->text()] = action->isEnabled();
        }
        return enabled;
    }

    // Drops `text` on the cell at `index` as a drag from anywhere would: it enters the cell (which makes the
    // cell the drop target Qt delivers the drop to), then drops.
    static bool drop(TabbedPaneView &view, std::int64_t index, const QString &text)
    {
        // sendEvent delivers at once, so the data may live on the stack for both events. The
        // result is whether the cell left the drop accepted.
        QMimeData mime;
        mime.setText(text);
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.cell(index), &enter);
        QDropEvent event(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.cell(index), &event);
        return event.isAccepted();
    }

    test::TempFolder folders;
};

TEST_F(TabbedPaneViewTest, OneTabHasNoCloseButtonAndNothingToMoveOrClose)
{
    // With a single tab the items that need a neighbour or a second tab are off, while renaming
    // and locking still make sense and stay on.
    auto tabs = makeTabs("pane.left.tabs", {"only"});
    auto view = viewOf(*tabs);
    EXPECT_FALSE(hasCloseButton(view->cell(0)));
    const auto enabled = menuEnabling(view->tabMenu(0));
    EXPECT_TRUE(enabled.at("Rename Tab…"));
    EXPECT_FALSE(enabled.at("Move Left"));
    EXPECT_FALSE(enabled.at("Move Right"));
    EXPECT_FALSE(enabled.at("Close Other Tabs"));
    EXPECT_FALSE(enabled.at("Close Duplicate Tabs"));
    EXPECT_TRUE(enabled.at("Locked, but may wander"));
}

TEST_F(TabbedPaneViewTest, OnlyATabOfThisStripIsMovedByADrop)
{
    auto left = makeTabs("pane.left.tabs", {"a", "b", "c"});
    auto right = makeTabs("pane.right.tabs", {"x", "y"});
    auto view = viewOf(*left);
    // The middle tab, "b", is made current so that the move below changes its index without
    // changing which tab it is.
    left->setCurrentIndex(1);
    EXPECT_TRUE(hasCloseButton(view->cell(0)));
    const auto order = [&] {
        std::vector<std::string> names;
        for (std::size_t index = 0; index < left->count(); ++index)
            names.push_back(left->tab(index).tabState().displayTitle());
        return names;
    };

    EXPECT_FALSE(drop(*view, 0, "/home/me/notes.txt"));
    // A well-formed identifier of a real tab, but of the other strip: the form of the text is not
    // enough, it has to be one of this strip's tabs.
    EXPECT_FALSE(drop(*view, 0, QString::fromStdString(right->tab(0).id().toString())));
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "b", "c"}));

    // "a" goes from index 0 to index 2, the cell it was dropped on, and "b" and "c" move up by
    // one. The current index thus has to go from 1 to 0 to stay on "b".
    EXPECT_TRUE(drop(*view, 2, QString::fromStdString(left->tab(0).id().toString())));
    EXPECT_EQ(order(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(left->currentTab().tabState().displayTitle(), "b") << "the current tab stays current";
    // A finished drop leaves neither a target nor a dragged tab behind, otherwise the marker would
    // stay on show.
    EXPECT_FALSE(left->dropTargetIndex().has_value());
    EXPECT_FALSE(left->draggedTab().has_value());

    // The cell names its lock for accessibility; "Move Left" swaps with the neighbour.
    left->tab(0).tabState().setLock(TabLock::locked);
    EXPECT_EQ(view->cell(0)->accessibleName(), "b, Locked to this folder");
    // After the drop index 1 is "c", so moving it left gives c, b, a.
    QMenu *menu = view->tabMenu(1);
    for (QAction *action : menu->actions()) {
        if (action->text() == "Move Left")
            action->trigger();
    }
    EXPECT_EQ(order(), (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(TabbedPaneViewTest, RenamingTrimsAndAnEmptyNameBringsBackTheFolderName)
{
    auto tabs = makeTabs("pane.left.tabs", {"photos", "docs"});
    auto view = viewOf(*tabs);
    // Opens a fresh dialog each time and goes through its field and button as a user would. The
    // lambda returns nothing because ASSERT_NE needs a void function to return from.
    const auto renameTo = [&](const QString &text) {
        QDialog *dialog = view->rename(0);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Rename tab");
        dialog->findChild<QLineEdit *>("name")->setText(text);
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == "Rename")
                button->click();
        }
    };
    renameTo("  Holiday 2026 \n");
    EXPECT_EQ(tabs->tab(0).tabState().customTitle(), "Holiday 2026");
    // Titles are stored by position, one for each tab, with "" for a tab that has none, here
    // "docs".
    EXPECT_EQ(defaults->array("pane.left.tabs.titles"), (UserDefaults::Value::array({"Holiday 2026", ""})));
    // Three spaces trim to nothing, which removes the custom title, so the folder's own name shows
    // again.
    renameTo("   ");
    EXPECT_FALSE(tabs->tab(0).tabState().customTitle().has_value());
    EXPECT_EQ(tabs->tab(0).tabState().displayTitle(), "photos");
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

// A lone tab has no close button, which could make its strip lower and shift the pane when a
// second tab opens or closes.
TEST_F(TabbedPaneViewTest, OneTabAndSeveralTabsPutThePaneAtTheSameHeight)
{
    auto one = makeTabs("pane.one", {"a"});
    auto several = makeTabs("pane.several", {"a", "b", "c"});
    auto oneView = viewOf(*one);
    auto severalView = viewOf(*several);
    for (TabbedPaneView *view : {oneView.get(), severalView.get()}) {
        // Both views get the same size and are really shown, so that their layouts are settled
        // before positions are compared.
        view->resize(500, 300);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    }
    // Makes sure that the two strips do differ; without a close button in one of them, equal
    // heights would prove nothing.
    ASSERT_TRUE(hasCloseButton(severalView->cell(0)));
    // Each pane's top is measured within its own view, so where the windows lie on the screen has
    // no influence.
    EXPECT_EQ(oneView->paneView()->mapTo(oneView.get(), QPoint(0, 0)).y(),
              severalView->paneView()->mapTo(severalView.get(), QPoint(0, 0)).y());
}

} // namespace
} // namespace corvane
