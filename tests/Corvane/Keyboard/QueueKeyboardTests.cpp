// The transfer queue from the keyboard, in the real main window over a real application model: the queue's
// key (Ctrl+J in both presets) takes the keyboard into the queue panel and back to the pane that had it; the
// rows are moved through with the arrow keys and read by their accessible text; Tab goes round the panel's
// buttons. And where the keyboard is after a queue button, a banner's "Dismiss" or the servers' command:
// with the pane that had it, unless it was in the queue. The queue holds the paused copies a run left behind,
// restored at the start; keys go in through the window, as a keyboard's would.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/MainWindow/Banner.h"
#include "Corvane/MainWindow/BannerColumn.h"
#include "Corvane/MainWindow/ContentView.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/QueueSections.h"
#include "Corvane/Queue/QueueView.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Sidebar/SidebarView.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Keyboard/MainWindowKeys.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"
#include "tests/Corvane/Sidebar/SidebarTestSupport.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <functional>
#include <memory>

namespace corvane {
namespace {

class QueueKeyboardTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"alpha", "bravo", "charlie"})
            test::writeFile(home.home() / "files" / name, "x");
        std::filesystem::create_directories(home.home() / "copies");
        // Two paused copies, and one of a file that has gone since: it fails once resumed.
        for (const char *name : {"alpha", "bravo", "gone"})
            test::savedCopy(home.database(), std::nullopt, (home.home() / "files" / name).string(),
                            (home.home() / "copies" / name).string());
        model = std::make_unique<AppModel>();
        window = std::make_unique<MainWindow>(mainWindowModels(*model));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        test::await(model->start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->queue().rowCount() == 3; }));
        for (PaneModel *pane : {&model->sides().left().currentTab(), &model->sides().right().currentTab()}) {
            test::await(pane->navigation().navigate((home.home() / "files").string()));
            pane->selection().focusEntry("alpha");
        }
        // The right pane has the keyboard: the left pane's widgets are where a lost keyboard lands.
        model->sides().setFocusedPaneIsLeft(false);
        window->giveKeyboardToPane();
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue().isVisible(); }));
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        test::pressKey(*window, key, modifiers);
    }
    QueueView &queue() { return *window->queueView(); }
    QListView &list() { return *queue().list(); }
    ::testing::AssertionResult keyboardInFocusedPane()
    {
        return test::keyboardInFocusedPane(*window, *model);
    }

    // What a screen reader reads for the list's current row.
    QString currentRowRead()
    {
        QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(&list());
        if (!shown || !shown->tableInterface())
            return QStringLiteral("(no accessible list)");
        QAccessibleInterface *cell = shown->tableInterface()->cellAt(list().currentIndex().row(), 0);
        return cell ? cell->text(QAccessible::Name) : QStringLiteral("(no cell)");
    }
    // The button or list that has the keyboard, by its text.
    static QString keyboardOn()
    {
        QWidget *focused = QApplication::focusWidget();
        if (auto *button = qobject_cast<QToolButton *>(focused))
            return button->text();
        if (qobject_cast<QListView *>(focused))
            return QStringLiteral("list");
        return focused ? QString::fromLatin1(focused->metaObject()->className()) : QStringLiteral("nothing");
    }

    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainWindow> window;
};

// -- The queue's key, in both presets --

struct PresetCase {
    const char *name;
    BindingSet::Preset preset;
};

class QueueKeyTest : public QueueKeyboardTest, public testing::WithParamInterface<PresetCase> {};

TEST_P(QueueKeyTest, CtrlJTakesTheKeyboardToTheQueueRowsAndBackToThePaneThatHadIt)
{
    model->shortcuts().setBindings(BindingSet(GetParam().preset));
    window->content()->setShowsQueue(false);
    key(Qt::Key_J, Qt::ControlModifier);
    ASSERT_TRUE(window->content()->showsQueue()) << "the key opens the panel";
    ASSERT_TRUE(list().hasFocus()) << keyboardOn().toStdString();
    EXPECT_EQ(list().currentIndex().row(), 1) << "on the first row, past the section's header";
    EXPECT_TRUE(currentRowRead().startsWith(QStringLiteral("alpha, paused")))
        << currentRowRead().toStdString();

    key(Qt::Key_Down);
    EXPECT_TRUE(currentRowRead().startsWith(QStringLiteral("bravo, paused")))
        << currentRowRead().toStdString();
    key(Qt::Key_End);
    EXPECT_TRUE(currentRowRead().startsWith(QStringLiteral("gone, paused")))
        << currentRowRead().toStdString();
    key(Qt::Key_Home);
    EXPECT_EQ(list().currentIndex().row(), 1) << "Home passes the header over";
    key(Qt::Key_Up);
    EXPECT_EQ(list().currentIndex().row(), 1) << "nothing above the first row but its header";

    key(Qt::Key_J, Qt::ControlModifier);
    EXPECT_TRUE(keyboardInFocusedPane());
    EXPECT_FALSE(model->sides().focusedPaneIsLeft());

    key(Qt::Key_J, Qt::ControlModifier);
    EXPECT_TRUE(list().hasFocus());
    EXPECT_EQ(list().currentIndex().row(), 1) << "the row it was on";
    key(Qt::Key_Escape);
    EXPECT_TRUE(keyboardInFocusedPane()) << "Escape is the other way back";
}

INSTANTIATE_TEST_SUITE_P(Presets, QueueKeyTest,
                         testing::Values(PresetCase{"Standard", BindingSet::Preset::macOS},
                                         PresetCase{"TotalCommander", BindingSet::Preset::totalCommander}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(QueueKeyboardTest, TabGoesRoundThePanelsButtonsThatApplyAndHideGivesTheKeyboardBack)
{
    key(Qt::Key_J, Qt::ControlModifier);
    ASSERT_TRUE(list().hasFocus());
    QStringList order;
    for (int stop = 0; stop < 5; ++stop) {
        key(Qt::Key_Tab);
        order << keyboardOn();
    }
    // Pause and Retry failed do not apply to paused rows.
    EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("Hide Resume Cancel list Hide"));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(keyboardOn(), QStringLiteral("list"));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(keyboardOn(), QStringLiteral("Cancel"));

    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_EQ(keyboardOn(), QStringLiteral("Hide"));
    key(Qt::Key_Space);
    EXPECT_FALSE(window->content()->showsQueue());
    EXPECT_TRUE(keyboardInFocusedPane());
}

// Resume from the keyboard runs the copies; the one whose file is gone fails. Retry failed from the keyboard
// stops applying while its row runs again: the keyboard goes on round the panel, never out of it.
TEST_F(QueueKeyboardTest, AButtonPressedFromTheKeyboardKeepsTheKeyboardInThePanelWhenItStopsApplying)
{
    key(Qt::Key_J, Qt::ControlModifier);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_EQ(keyboardOn(), QStringLiteral("Resume"));
    QStringList outside;
    QObject watching; // the watches end with the test's own values
    QObject::connect(qApp, &QApplication::focusChanged, &watching, [&](QWidget *, QWidget *now) {
        if (!now || !queue().isAncestorOf(now))
            outside << (now ? QString::fromLatin1(now->metaObject()->className())
                            : QStringLiteral("nothing"));
    });
    bool retryStoppedApplying = false;
    QObject::connect(&model->queue(), &QueueModel::countsChanged, &watching, [&] {
        retryStoppedApplying = retryStoppedApplying || !queue().retryButton()->isEnabled();
    });
    key(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->queue().attentionCount() == 1; }, 30'000));
    ASSERT_TRUE(test::queueSettled(model->queue()));

    queue().retryButton()->setFocus(Qt::TabFocusReason);
    retryStoppedApplying = false;
    key(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return retryStoppedApplying; }, 30'000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->queue().attentionCount() == 1; }, 30'000));
    ASSERT_TRUE(test::queueSettled(model->queue()));
    EXPECT_EQ(outside.join(QLatin1Char(' ')), QString()) << "the keyboard went out of the panel";
    EXPECT_TRUE(queue().hasKeyboard()) << keyboardOn().toStdString();
    key(Qt::Key_Escape);
    EXPECT_TRUE(keyboardInFocusedPane());
}

// -- Clicks: the pane keeps the keyboard --

class QueueClickTest;

struct ClickCase {
    const char *name;
    std::function<QWidget *(QueueClickTest &)> button;
};

class QueueClickTest : public QueueKeyboardTest, public testing::WithParamInterface<ClickCase> {
public:
    using QueueKeyboardTest::queue;
    using QueueKeyboardTest::window;
};

TEST_P(QueueClickTest, AClickOnAQueueOrBannerButtonLeavesTheKeyboardWithThePaneThatHadIt)
{
    ASSERT_TRUE(keyboardInFocusedPane());
    QWidget *button = GetParam().button(*this);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_TRUE(keyboardInFocusedPane());
    EXPECT_FALSE(model->sides().focusedPaneIsLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, QueueClickTest,
    testing::Values(ClickCase{"Resume", [](auto &t) { return t.queue().resumeButton(); }},
                    ClickCase{"Cancel", [](auto &t) { return t.queue().cancelButton(); }},
                    ClickCase{"Hide", [](auto &t) { return t.queue().hideButton(); }},
                    ClickCase{"QueueNoticeDismiss",
                              [](auto &t) -> QWidget * {
                                  Banner *notice = t.window->content()->banners()->banner(
                                      BannerColumn::Place::queueNotice);
                                  return notice->isVisible() ? notice->dismissButton() : nullptr;
                              }}),
    [](const auto &info) { return std::string(info.param.name); });

// -- Banners and the sidebar --

TEST_F(QueueKeyboardTest, ABannerDismissedFromTheKeyboardGivesTheKeyboardToThePaneThatHadIt)
{
    Banner *notice = window->content()->banners()->banner(BannerColumn::Place::queueNotice);
    ASSERT_TRUE(notice->isVisible()) << "the restore's notice";
    notice->dismissButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(notice->dismissButton()->hasFocus());
    key(Qt::Key_Space);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(keyboardInFocusedPane());
    EXPECT_FALSE(model->sides().focusedPaneIsLeft());
}

// The servers' key in each preset: shown, the sidebar has the keyboard on its first server (never on a
// heading); hidden, the pane has it, so that the next keys go where the person looks.
struct ServersKeyCase {
    const char *name;
    BindingSet::Preset preset;
    Qt::KeyboardModifiers modifiers;
};

class ServersKeyTest : public QueueKeyboardTest, public testing::WithParamInterface<ServersKeyCase> {
protected:
    void serversKey() { key(Qt::Key_F, GetParam().modifiers); }
    // The server the sidebar's list is on, or what else it is on.
    std::string listOn(const SidebarView &sidebar) const
    {
        const QModelIndex current = sidebar.list()->currentIndex();
        if (const ConnectionProfile *profile = sidebar.items().profile(current))
            return profile->name;
        return "(not a server: " + current.data().toString().toStdString() + ")";
    }
};

TEST_P(ServersKeyTest, ShownTheSidebarHasTheKeyboardOnItsFirstServerHiddenThePaneHasIt)
{
    model->shortcuts().setBindings(BindingSet(GetParam().preset));
    SQLiteProfileStore store(home.database());
    const BookmarkGroup work{Uuid::random(), "Work", 0};
    store.saveGroup(work);
    for (const ConnectionProfile &profile :
         {test::sidebarProfile("alpha", "a.example", TransferProtocol::sftp, work.id),
          test::sidebarProfile("bravo", "b.example", TransferProtocol::sftp, work.id)})
        store.saveProfile(profile);
    test::awaitFuture(model->profiles().reload());
    auto *sidebar = window->findChild<SidebarView *>();
    ASSERT_TRUE(sidebar->isVisible());

    serversKey();
    EXPECT_FALSE(sidebar->isVisible());
    EXPECT_TRUE(keyboardInFocusedPane());

    serversKey();
    ASSERT_TRUE(sidebar->isVisible());
    EXPECT_TRUE(sidebar->list()->hasFocus()) << keyboardOn().toStdString();
    EXPECT_EQ(listOn(*sidebar), "alpha");
    key(Qt::Key_Down);
    EXPECT_EQ(listOn(*sidebar), "bravo") << "the next key moves in the list";
    key(Qt::Key_Escape);
    EXPECT_TRUE(keyboardInFocusedPane());

    serversKey();
    serversKey();
    ASSERT_TRUE(sidebar->list()->hasFocus()) << keyboardOn().toStdString();
    EXPECT_EQ(listOn(*sidebar), "bravo") << "back on the server it was on";
    serversKey();
    EXPECT_FALSE(sidebar->isVisible());
    EXPECT_TRUE(keyboardInFocusedPane()) << "hidden while it had the keyboard";
}

INSTANTIATE_TEST_SUITE_P(Presets, ServersKeyTest,
                         testing::Values(ServersKeyCase{"TotalCommander", BindingSet::Preset::totalCommander,
                                                        Qt::ControlModifier},
                                         ServersKeyCase{"Standard", BindingSet::Preset::macOS,
                                                        Qt::ControlModifier | Qt::AltModifier}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
