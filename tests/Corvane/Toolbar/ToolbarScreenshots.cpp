// The main window's toolbar and the button bar's editor as people see them: the suggested bar, an update
// known with the button enabled and disabled, the right side focused, an empty bar, a narrow window, and the
// editor with its orange line.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/MainWindow/MainToolbar.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Menus/OutputPanels.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Toolbar/ToolbarModel.h"
#include "Corvane/Toolbar/ToolbarSettings.h"
#include "Corvane/Updates/UpdaterModel.h"
#include "Corvane/Widgets/IconTheme.h"
#include "Platform/UserDefaults.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Styling/StylingTestSupport.h"
#include "tests/Corvane/Updates/UpdateFeedFixture.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QThreadPool>
#include <QToolButton>

namespace corvane {
namespace {

// Takes pictures of the toolbar and of the bar's editor over a real application model in a home
// folder of its own. SetUp fills that folder, points the left pane at the documents and the right
// one at the projects, and focuses the left. Each test then brings a window into one state after
// another and calls shoot() for each. The toolbar's pictures need an updater that is able to
// check, so useCheckingUpdater() has to run before withCheckingUpdater() hands that updater to the
// window.
class ToolbarScreenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        IconTheme::install();
        for (const char *name : {"report.pdf", "notes.txt", "photo.png"})
            test::writeFile(home.home() / "Documents" / name, name);
        std::filesystem::create_directories(home.home() / "Projects" / "website");
        model = std::make_unique<AppModel>();
        // Both folders are awaited before an entry is focused, so that notes.txt is in the listing
        // by then.
        test::await(
            model->sides().left().currentTab().navigation().navigate((home.home() / "Documents").string()));
        test::await(
            model->sides().right().currentTab().navigation().navigate((home.home() / "Projects").string()));
        model->sides().setFocusedPaneIsLeft(true);
        model->sides().left().currentTab().selection().focusEntry("notes.txt");
    }

    // An updater over a signed feed, so that a check can start (the toolbar of withCheckingUpdater shows it).
    void useCheckingUpdater()
    {
        // The signer comes first because the feed is signed with it and the engine is set up with
        // its public key.
        signer.emplace(home.root());
        signer->publish(home.root() / "feed.json", "[]");
        // Automatic checks are switched off, so no check starts by itself between two pictures.
        model->settings().setBool("updates.checksAutomatically", false);
        model->settings().setText("updates.feedURL", test::fileURL(home.root() / "feed.json"));
        UpdateEngineSetup setup;
        setup.key = signer->publicKey();
        setup.downloadFolder = home.root() / "updates";
        setup.programFolder = home.root() / "program";
        std::filesystem::create_directories(setup.programFolder);
        checking.emplace(model->settings(), setup);
    }

    // The main window's models with the checking updater in the toolbar.
    MainWindowModels withCheckingUpdater()
    {
        // The members are passed on in the order they are declared, all as mainWindowModels() made
        // them except the toolbar's updater. The optional must be filled already, since it is
        // dereferenced here.
        const MainWindowModels app = mainWindowModels(*model);
        return {app.content,
                app.paneViews,
                app.menus,
                app.sheets,
                app.sidebar,
                app.commandLine,
                {app.toolbar.bar, app.toolbar.commands, app.toolbar.sides, *checking},
                app.sides,
                app.commands,
                app.requests,
                app.transferActivity,
                app.queue};
    }

    void shoot(QWidget &window, const char *name)
    {
        // Settling comes before the picture, so that it does not catch the window halfway through
        // a change. An empty result from saveScreenshot means no picture was written, which fails
        // the test but lets the later pictures go on.
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(window, QString::fromLatin1(name)).isEmpty());
    }

    // Members go in reverse order: the updater and the signer before the model whose settings the
    // updater was given, and the home folder last of all.
    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
    std::optional<test::FeedSigner> signer;
    std::optional<UpdaterModel> checking; // useCheckingUpdater's
};

TEST_F(ToolbarScreenshots, MainWindowToolbar)
{
    useCheckingUpdater();
    MainWindow window(withCheckingUpdater());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    shoot(window, "toolbar-suggested");

    UpdaterModel &updater = *checking;
    // The button is enabled only while a check can start, so this is asserted before an update is
    // announced.
    ASSERT_TRUE(updater.canCheck());
    // The update is announced directly and no check runs, which makes the version in the picture
    // certain.
    updater.updateFound(test::foundUpdate("1.4", 14));
    ASSERT_TRUE(window.toolbar()->updateButton()->isEnabled());
    shoot(window, "toolbar-update-enabled");

    model->settings().remove("updates.feedURL");
    updater.engine().checkForUpdates(); // refused without a feed: canCheck goes false
    // Moves the focus to the right pane and selects its parent row, so the picture shows the
    // toolbar for that side.
    model->sides().setFocusedPaneIsLeft(false);
    model->sides().right().currentTab().selection().selectParentRow();
    shoot(window, "toolbar-right-focused");

    model->toolbar().setItems({});
    shoot(window, "toolbar-empty-bar");

    // The buttons come back before the window shrinks, since an empty bar would show nothing of
    // how they fit at the smallest size.
    model->toolbar().setItems(ToolbarFile::suggested());
    model->sides().setFocusedPaneIsLeft(true);
    window.resize(MainWindow::minimumWindowSize);
    shoot(window, "toolbar-narrow");
}

TEST_F(ToolbarScreenshots, UpdateKnownButNoCheckCanStart)
{
    // This window has the application's own updater and not the checking one. An update is known
    // but no check can start, so the button is there and disabled.
    MainWindow window(mainWindowModels(*model));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    model->updater().updateFound(test::foundUpdate("1.4", 14));
    EXPECT_FALSE(window.toolbar()->updateButton()->isEnabled());
    shoot(window, "toolbar-update-disabled");
}

TEST_F(ToolbarScreenshots, Editor)
{
    ToolbarModel &bar = model->toolbar();
    std::vector<ToolbarItem> items = ToolbarFile::suggested();
    // A button with a long path is added at the end, so the editor's picture also has a row with
    // much text.
    items.push_back(ToolbarItem{Uuid::random(),
                                ToolbarItem::Jump{"/var/www/sites/example.org/public_html/assets"}, "folder",
                                "Web assets"});
    bar.setItems(items);
    ToolbarSettings editor(bar, model->panels());
    editor.resize(760, 480);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    shoot(editor, "toolbar-editor");

    // The orange line after a file that is not a bar.
    test::writeFile(home.root() / "notes.json", "{}");
    class Answering : public OutputPanels {
    public:
        QString file;
        void chooseFileToOpenOfType(const QString &, std::function<void(const QString &)> chosen) override
        {
            // Answers at once with the path set below, so no dialog opens.
            chosen(file);
        }
    } panels;
    // The file holds an empty object, which is valid JSON but not the array a bar has to be.
    panels.file = QString::fromStdString((home.root() / "notes.json").string());
    // A second editor is needed because the first was made with the application's own panels.
    ToolbarSettings refused(bar, panels);
    refused.resize(760, 480);
    refused.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&refused));
    refused.importBar();
    // The failure arrives some time after importBar() returns, so the picture waits until there is
    // one to show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused.importFailure().has_value(); }, 10000));
    shoot(refused, "toolbar-editor-import-failed");
}

} // namespace
} // namespace corvane
