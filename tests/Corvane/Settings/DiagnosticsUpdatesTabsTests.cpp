// The Diagnostics and Updates tabs offscreen: the log as text, "Clear", "Save…" through a chooser the test
// answers (the saved file compared with the report by cmp, a failed write explained, a cancel leaving no
// trace), and "Check Now", the version and the waiting line following a real updater over a signed feed.

#include "Corvane/Settings/DiagnosticsTab.h"
#include "Corvane/Settings/UpdatesTab.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Settings/SettingsTestSupport.h"
#include "tests/Corvane/Updates/UpdateFeedFixture.h"
#include "tests/support/CommandOutput.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <fstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;

class DiagnosticsTabTest : public test::SettingsTest {
protected:
    // The tab belongs to the settings view, so it is fetched from there on each call instead of
    // being built by the test.
    DiagnosticsTab &tab() { return *view().diagnosticsTab(); }
    QString pathIn(const char *name) { return QString::fromStdString((store.folder / name).string()); }
};

TEST_F(DiagnosticsTabTest, AnEmptyLogSaysSoAndCannotBeSaved)
{
    EXPECT_TRUE(tab().report()->toPlainText().isEmpty());
    EXPECT_EQ(tab().report()->placeholderText(), "Nothing logged yet");
    EXPECT_TRUE(tab().report()->isReadOnly());
    EXPECT_TRUE(tab().report()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(tab().saveButton()->isEnabled());
    // Clear stays available on an empty log, so pressing it there must change nothing and must not
    // enable Save.
    EXPECT_TRUE(tab().clearButton()->isEnabled());
    tab().clearButton()->click();
    // Nothing visible marks the end of clearing an empty log, so the test lets background work
    // finish before it checks that nothing changed.
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_TRUE(diagnostics.entries().empty());
    EXPECT_FALSE(tab().saveButton()->isEnabled());
}

TEST_F(DiagnosticsTabTest, TheSavedFileIsTheReportByteForByte)
{
    diagnostics.record("network", "lost the route to ‹path›.txt");
    // A text view gives a no-break space back as an ordinary space, so a file written from the
    // view's text would differ from the report here. The angle quotes above test characters
    // outside ASCII in the same way.
    diagnostics.record("network", "back\u00a0again, after 3 s");
    ASSERT_TRUE(tab().saveButton()->isEnabled());
    // Two entries with a single line break between them: the text has no break after the last
    // line.
    EXPECT_EQ(tab().report()->toPlainText().count('\n'), 1);

    tab().saveButton()->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].suggestedName, "Corvane diagnostics.txt");
    EXPECT_EQ(asked[0].defaultSuffix, "txt");
    // The export counts as running from the click until the chooser is answered, whether with a
    // path or with a cancel.
    EXPECT_TRUE(tab().isExporting());
    answer(pathIn("saved.txt"));
    EXPECT_FALSE(tab().isExporting());

    const fs::path expected = store.folder / "expected.txt";
    // Binary mode keeps line ends as they are. The unnamed stream is closed at the end of this
    // statement, so the file is complete before cmp reads it.
    std::ofstream(expected, std::ios::binary) << diagnostics.reportText();
    // The chooser's answer ends the export state at once, but the file may be written later, so
    // the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(store.folder / "saved.txt"); }));
    EXPECT_EQ(test::runCommand({"cmp", expected.string(), (store.folder / "saved.txt").string()}).exitCode,
              0);
    EXPECT_EQ(tab().failureBox(), nullptr);
}

TEST_F(DiagnosticsTabTest, ClearEmptiesTheViewAndDisablesSave)
{
    diagnostics.record("session", "connected");
    ASSERT_FALSE(tab().report()->toPlainText().isEmpty());
    tab().clearButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab().report()->toPlainText().isEmpty(); }));
    EXPECT_FALSE(tab().saveButton()->isEnabled());
    diagnostics.record("power", "wake");
    // Only the end of the line is compared, because other text may stand before the category.
    EXPECT_TRUE(tab().report()->toPlainText().endsWith("[power] wake"));
    EXPECT_TRUE(tab().saveButton()->isEnabled());
}

TEST_F(DiagnosticsTabTest, AFailedSaveSaysWhyAndACancelLeavesNoTrace)
{
    diagnostics.record("queue", "queued 2 items");
    tab().saveButton()->click();
    // An empty answer stands for a cancelled chooser. It must end the export without a failure
    // box.
    answer(std::nullopt);
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_FALSE(tab().isExporting());
    EXPECT_EQ(tab().failureBox(), nullptr);

    // A folder stands where the file should go: the file cannot replace it.
    fs::create_directory(store.folder / "taken.txt");
    tab().saveButton()->click();
    answer(pathIn("taken.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab().failureBox() != nullptr; }));
    EXPECT_EQ(tab().failureBox()->text(), "The diagnostics could not be saved");
    EXPECT_FALSE(tab().failureBox()->informativeText().isEmpty());
    // The failed save must leave the folder that was in its way untouched.
    EXPECT_TRUE(fs::is_directory(store.folder / "taken.txt"));
}

TEST(UpdatesTabHelpTest, TheHelpTextNamesTheFeedsServer)
{
    // The text depends on the address alone, so no updater is needed: a web address is named by
    // its host, an empty one says no server is set, and a file address is called a file on this
    // computer.
    EXPECT_TRUE(UpdatesTab::serverHelp("https://updates.corvane.example/feed.json")
                    .startsWith("Corvane asks updates.corvane.example for the newest version."));
    EXPECT_TRUE(UpdatesTab::serverHelp("https://updates.corvane.example/feed.json").contains("signed"));
    EXPECT_TRUE(UpdatesTab::serverHelp("").startsWith("No update server is set"));
    EXPECT_TRUE(UpdatesTab::serverHelp("file:///srv/feed.json").contains("a file on this computer"));
}

class UpdatesTabNoServerTest : public test::SettingsTest {};

TEST_F(UpdatesTabNoServerTest, WithoutAServerBothSwitchesAreDisabledAndSayWhy)
{
    // The stored choice is on, so the unchecked switch below shows that the tab displays "off" for
    // want of a server and does not write that back to the updater.
    ASSERT_TRUE(updater.checksAutomatically());
    const UpdatesTab tab(updater);
    EXPECT_FALSE(tab.automaticSwitch()->isChecked());
    EXPECT_TRUE(updater.checksAutomatically()) << "the stored choice waits for a server";
    for (const QCheckBox *needsServer : {tab.automaticSwitch(), tab.betaSwitch()}) {
        EXPECT_FALSE(needsServer->isEnabled()) << needsServer->text().toStdString();
        EXPECT_EQ(needsServer->toolTip(),
                  "No update server is set, so Corvane never asks for a newer version.")
            << needsServer->text().toStdString();
    }
}

// A tab over a real updater whose feed is signed with a key made for the test.
class UpdatesTabTest : public test::SettingsTest {
protected:
    UpdatesTabTest()
    {
        // With automatic checks off, no check is already running when a test looks at "Check Now".
        // The settings and the feed have to be in place before the updater is built from them.
        store.defaults.setBool("updates.checksAutomatically", false);
        // The feed is signed but lists no versions, so a successful check can only find that
        // Corvane is up to date.
        signer.publish(store.folder / "feed.json", "[]");
        store.defaults.setText("updates.feedURL", test::fileURL(store.folder / "feed.json"));
        UpdateEngineSetup setup;
        // The updater gets the public half of the key that signed the feed, so the signature
        // matches.
        setup.key = signer.publicKey();
        setup.programFolder = store.folder.path();
        setup.downloadFolder = store.folder / "downloads";
        signedUpdater = std::make_unique<UpdaterModel>(store.defaults, setup);
        tab = std::make_unique<UpdatesTab>(*signedUpdater);
    }

    test::FeedSigner signer{store.folder.path()};
    std::unique_ptr<UpdaterModel> signedUpdater;
    // Declared after the updater it refers to, so it is destroyed first.
    std::unique_ptr<UpdatesTab> tab;
};

TEST_F(UpdatesTabTest, CheckNowFollowsWhetherTheUpdaterCanCheck)
{
    EXPECT_EQ(tab->versionLabel()->text(),
              "Version " + QString::fromStdString(UpdaterModel::currentVersion()));
    EXPECT_FALSE(tab->automaticSwitch()->isChecked());
    EXPECT_TRUE(tab->automaticSwitch()->isEnabled());
    EXPECT_TRUE(tab->betaSwitch()->isEnabled()) << "a server is set";
    EXPECT_TRUE(tab->serverText()->text().contains("a file on this computer"));
    ASSERT_TRUE(tab->checkButton()->isEnabled());

    tab->checkButton()->click();
    // Checked without a wait: the button must be disabled by the time click() returns, so that a
    // second click cannot start another check.
    EXPECT_FALSE(tab->checkButton()->isEnabled()) << "a check is under way";
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->checkButton()->isEnabled(); }, 10000));
    // The button coming back shows only that the check has ended; the dialog's kind shows that it
    // succeeded.
    EXPECT_EQ(signedUpdater->engine().dialog().kind, UpdateDialogState::Kind::upToDate);

    // An updater without a key can never check.
    EXPECT_FALSE(view().updatesTab()->checkButton()->isEnabled());
}

TEST_F(UpdatesTabTest, TheWaitingLineShowsWhileTheUpdateWaitsForTransfers)
{
    int active = 1;
    // The function reads `active` by reference, so the later change to 0 is seen the next time the
    // updater asks.
    signedUpdater->setActiveTransfers([&] { return active; });
    EXPECT_TRUE(tab->waitingLine()->isHidden());
    bool resumed = false;
    // True means the relaunch is held back, here because one transfer is running. The callback
    // given here is what carries on with it later.
    ASSERT_TRUE(signedUpdater->holdRelaunch([&] { resumed = true; }));
    signedUpdater->answerRelaunchQuestion(RelaunchAnswer::installWhenTransfersFinish);
    EXPECT_FALSE(tab->waitingLine()->isHidden());
    EXPECT_EQ(tab->waitingLine()->text(),
              "An update is ready and installs when the running transfers finish.");

    // Nothing tells the updater about the change. It has to notice by itself that no transfers are
    // left, hence the wait of up to 10 seconds.
    active = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->waitingLine()->isHidden(); }, 10000));
    EXPECT_TRUE(resumed);
}

} // namespace
} // namespace corvane
