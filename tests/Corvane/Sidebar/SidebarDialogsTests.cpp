// The sidebar's removal, import and export flows over a whole application model, headless: the removal
// dialog and what each way of closing it leaves in the database; imports of the fixture files of every kind
// through the preview, conflicts replaced only when asked, and files refused before they are read; servers
// found in pasted text; and the export file against the encoder and jq.

#include "Corvane/Assistant/PasteSheets.h"
#include "Corvane/Profiles/ImportPreviewView.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "TransferCore/Profiles/ProfileExport.h"
#include "tests/Corvane/Assistant/FakeAssistant.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Sidebar/SidebarTestSupport.h"
#include "tests/support/Fixtures.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;

using test::buttonTitled;
using test::menuAction;
using test::sidebarProfile;

// What the panel's own "Open" or "Save" does (QFileDialog::accept is not public).
void accept(QFileDialog *panel)
{
    // Goes through Qt's meta-object, which finds the slot by name whatever its C++ access. Panel
    // and caller share a thread, so the slot has run by the time this returns, and tests can check
    // isImporting() or isExporting() on the next line.
    QMetaObject::invokeMethod(panel, "accept");
}

// Every test gets an object of its own, and with it its own sidebar fixture, scratch folder and
// alpha. Tests act through the view and then look from two sides: at the model, which follows
// after a while, and at the database itself through cli().
class SidebarDialogsTest : public test::SidebarFixture, public testing::Test {
protected:
    // alpha with two favourites, and beta.
    void saveTwoServers()
    {
        // The rows are written straight to the store, behind the model, so the reload at the end
        // is what makes them known to it. Both favourites carry alpha's id and beta has none, so
        // removing alpha should leave no favourites at all.
        store.saveProfile(alpha);
        store.saveProfile(sidebarProfile("beta", "b.example"));
        store.saveFavorite({Uuid::random(), alpha.id(), "logs", "/var/log", std::nullopt});
        store.saveFavorite({Uuid::random(), alpha.id(), "www", "/srv/www", std::nullopt});
        reload();
    }

    // Empty while the model has nothing to say, which several tests use as the sign that nothing
    // went wrong.
    std::optional<QString> message() const { return model->profiles().message(); }

    // Imports `path` and waits for its preview sheet, or else the message.
    ImportPreviewView *importAndWait(const fs::path &path)
    {
        // A message left by an earlier import, such as "2 servers imported.", would satisfy the
        // wait below at once, before the new file had been looked at.
        model->profiles().setMessage(std::nullopt);
        shownView().imports().importFile(QString::fromStdString(path.string()));
        // A refused file never gets a sheet, so waiting for the sheet alone would run until the
        // time limit. With either outcome ending the wait, a null result means that a message came
        // instead.
        EXPECT_TRUE(eventually([&] { return view->imports().importPreviewSheet() || message(); })) << path;
        return view->imports().importPreviewSheet();
    }

    // A member, so that tests can compare against the same profile, id included, that
    // saveTwoServers() stored.
    ConnectionProfile alpha = sidebarProfile("alpha", "a.example");
    test::TempFolder scratch;
};

// The last two fields are what cli() should print afterwards: one value to a line in order of name
// or label, and an empty string when no rows are left.
struct RemovalCase {
    const char *name;
    // How the dialog is closed.
    std::function<void(QMessageBox &)> close;
    const char *remaining;
    const char *favourites;
};

class SidebarRemovalTest : public SidebarDialogsTest, public testing::WithParamInterface<RemovalCase> {};

TEST_P(SidebarRemovalTest, OnlyARemovalButtonRemovesAndTheSlotClearsAtOnce)
{
    saveTwoServers();
    SidebarView &shown = shownView();
    // The caller owns the menu that makeServerMenu returns. The dialog has to outlive the trigger,
    // as the action only opens it and the test closes it later.
    std::unique_ptr<QMenu> menu(shown.makeServerMenu(alpha, false, nullptr));
    menuAction(*menu, {"Remove…"})->trigger();
    ASSERT_EQ(shown.deleting(), alpha);
    QMessageBox *box = shown.removalDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Remove alpha?");
    EXPECT_EQ(box->informativeText(),
              "Nothing on the server is changed. Only this computer's saved settings are removed.");
    QPushButton *destructive = buttonTitled(*box, "Remove server and its saved password");
    ASSERT_NE(destructive, nullptr);
    EXPECT_EQ(box->buttonRole(destructive), QMessageBox::DestructiveRole);
    // The default button is the one Return presses, and the "Return" case below depends on it
    // being Cancel.
    EXPECT_EQ(box->defaultButton(), buttonTitled(*box, "Cancel")) << "Return removes nothing";

    GetParam().close(*box);
    // Checked with no wait, since the slot has to be empty as soon as the close returns. The
    // removal itself runs on in the background, so the checks after this one wait.
    EXPECT_EQ(shown.deleting(), std::nullopt) << "cleared as the dialog closes, before any removal ends";
    // Kept as a std::string so that the comparison with "beta" further down compares text and not
    // pointers.
    const std::string expected = GetParam().remaining;
    // Where a closing removes nothing, both names are there from the start and this holds at the
    // first look.
    ASSERT_TRUE(eventually([&] { return cli("SELECT name FROM profiles ORDER BY name") == expected; }))
        << cli("SELECT name FROM profiles ORDER BY name");
    // Read once, without waiting, so the favourites must be gone no later than the row of the
    // server they belong to.
    EXPECT_EQ(cli("SELECT label FROM favorites ORDER BY label"), GetParam().favourites);
    // Only alpha is ever removed: "beta" alone means one server is left, and "alpha\nbeta" means
    // two. The model is given time because it may learn of the removal after the database has
    // changed.
    const std::size_t left = expected == "beta" ? 1 : 2;
    EXPECT_TRUE(eventually([&] { return model->profiles().profiles().size() == left; }));
}

// The first two closings remove alpha and the other four must leave everything. Both removals
// expect the same rows, as the saved password is not looked at here. Each case's name becomes part
// of the test's name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Closings, SidebarRemovalTest,
    testing::Values(
        RemovalCase{
            "RemovingThePassword",
            [](QMessageBox &box) { buttonTitled(box, "Remove server and its saved password")->click(); },
            "beta", ""},
        RemovalCase{"KeepingThePassword",
                    [](QMessageBox &box) { buttonTitled(box, "Remove server, keep the password")->click(); },
                    "beta", ""},
        RemovalCase{"Cancel", [](QMessageBox &box) { buttonTitled(box, "Cancel")->click(); }, "alpha\nbeta",
                    "logs\nwww"},
        RemovalCase{"Escape", [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Escape); }, "alpha\nbeta",
                    "logs\nwww"},
        RemovalCase{"Return", [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Return); }, "alpha\nbeta",
                    "logs\nwww"},
        RemovalCase{"ClosingTheWindow", [](QMessageBox &box) { box.close(); }, "alpha\nbeta", "logs\nwww"}),
    [](const auto &info) { return std::string(info.param.name); });

// Every kind of file the importer reads goes through the preview, and what is accepted is what is saved.
class SidebarFixtureImportTest : public SidebarDialogsTest,
                                 public testing::WithParamInterface<const char *> {};

// The database starts empty, so nothing in a file can conflict and every server in it is offered
// as new. What the preview offered is then the yardstick for what was saved.
TEST_P(SidebarFixtureImportTest, AFileOfEveryKindIsPreviewedThenSaved)
{
    ImportPreviewView *sheet = importAndWait(test::fixturePath(GetParam()));
    ASSERT_NE(sheet, nullptr) << message()->toStdString();
    ASSERT_TRUE(view->imports().importPreview());
    // A copy, because the preview is cleared once the servers are saved and the checks at the end
    // still need the list.
    const std::vector<ConnectionProfile> offered = view->imports().importPreview()->newProfiles;
    ASSERT_FALSE(offered.empty());
    EXPECT_TRUE(view->imports().importPreview()->conflicting.empty());
    sheet->importButton()->click();
    // Saving goes on after the click returns, and the sheet must still be the same one at this
    // point.
    EXPECT_EQ(view->imports().importPreviewSheet(), sheet) << "open until the servers are saved";
    ASSERT_TRUE(eventually([&] { return !view->imports().importPreviewSheet(); }));
    EXPECT_EQ(view->imports().importPreview(), std::nullopt);
    // Gives "1 server imported." for one server and "2 servers imported." for two. Only the start
    // of the message is compared, so a file may have more said about it after that.
    const QString imported =
        QString("%1 server%2 imported.").arg(offered.size()).arg(offered.size() == 1 ? "" : "s");
    EXPECT_TRUE(message().value_or("").startsWith(imported)) << message().value_or("").toStdString();
    EXPECT_EQ(cli("SELECT count(*) FROM profiles"), std::to_string(offered.size()));
    // Each row is looked up by the id the preview offered, so this also shows that saving kept the
    // ids.
    for (const ConnectionProfile &profile : offered)
        EXPECT_EQ(cli("SELECT host FROM profiles WHERE id = '" + profile.id().toString() + "'"),
                  profile.endpoint.host);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SidebarFixtureImportTest,
                         testing::Values("profiles/export/two-servers.json", "profiles/filezilla/sites.xml",
                                         "profiles/cyberduck/bookmark.duck",
                                         "profiles/cyberduck/bookmarks-array.plist",
                                         "profiles/cyberduck/bookmarks-binary.plist",
                                         "profiles/sshconfig/simple.config"),
                         [](const auto &info) {
                             // The folder and the file's stem together name the case:
                             // profiles/cyberduck/bookmarks-array.plist becomes
                             // cyberduck_bookmarks_array.
                             std::string name = fs::path(info.param).parent_path().filename().string() + "_" +
                                                fs::path(info.param).stem().string();
                             // GoogleTest does not accept a hyphen in a test name.
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

// The same file is imported three times: once into an empty database, once with its servers
// replaced and once cancelled. Between imports the saved names are changed, so that the name in
// the database tells whether a row was written again.
TEST_F(SidebarDialogsTest, ServersSavedAlreadyAreReplacedOnlyWithTheToggleOn)
{
    const fs::path file = test::fixturePath("profiles/export/two-servers.json");
    ImportPreviewView *first = importAndWait(file);
    ASSERT_NE(first, nullptr);
    first->importButton()->click();
    ASSERT_TRUE(eventually([&] { return !view->imports().importPreviewSheet(); }));
    // Only the name changes and the ids stay. Both servers are still found to conflict afterwards,
    // so a server is not recognised by its name. The reload is needed because cli() writes behind
    // the model.
    cli("UPDATE profiles SET name = 'renamed here'");
    reload();

    ImportPreviewView *again = importAndWait(file);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(view->imports().importPreview()->newProfiles.empty());
    EXPECT_EQ(view->imports().importPreview()->conflicting.size(), 2U);
    // With no new servers and the toggle off there is nothing to import. The toggle has to be
    // clicked first, since clicking a disabled button does nothing.
    EXPECT_FALSE(again->importButton()->isEnabled());
    again->replaceToggle()->click();
    again->importButton()->click();
    ASSERT_TRUE(eventually([&] { return !view->imports().importPreviewSheet(); }));
    // The names from the file are back in place of "renamed here", so both rows were overwritten.
    EXPECT_EQ(cli("SELECT name FROM profiles ORDER BY name"), "Bastion tab\nCafé \"main\" / files");

    // Cancelled, the same preview saves nothing.
    cli("UPDATE profiles SET name = 'renamed here'");
    reload();
    ImportPreviewView *cancelled = importAndWait(file);
    ASSERT_NE(cancelled, nullptr);
    // Turned on before cancelling, so that the import would replace both servers if Escape let it
    // through.
    cancelled->replaceToggle()->click();
    QTest::keyClick(cancelled, Qt::Key_Escape);
    EXPECT_EQ(view->imports().importPreview(), std::nullopt);
    EXPECT_EQ(view->imports().importPreviewSheet(), nullptr);
    // DISTINCT folds the two rows into one line. If either had been replaced, a second name would
    // be printed.
    EXPECT_EQ(cli("SELECT DISTINCT name FROM profiles"), "renamed here");
}

// make puts the file into the folder it is given and returns its path. It is a function because
// the cases are built before any test, and its scratch folder, exists.
struct RefusalCase {
    const char *name;
    std::function<fs::path(const fs::path &folder)> make;
    const char *message;
};

class SidebarImportRefusalTest : public SidebarDialogsTest,
                                 public testing::WithParamInterface<RefusalCase> {};

// Unlike the other imports this one does not go through importAndWait, because the FIFO case needs
// a step between the end of the wait and the first assertion.
TEST_P(SidebarImportRefusalTest, SaysWhyAndOpensNoPreview)
{
    const fs::path path = GetParam().make(scratch.path());
    shownView().imports().importFile(QString::fromStdString(path.string()));
    const bool said = eventually([&] { return message().has_value(); });
    // Opening a FIFO for reading blocks until something opens it for writing. Opening it for both
    // at once supplies that writer without blocking, and the close then gives a waiting reader its
    // end of file.
    if (fs::is_fifo(path)) // a reader stuck on the FIFO would be let go, so the test ends either way
        ::close(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    // Comes after the FIFO is let go, because a failed ASSERT leaves the test at once and would
    // skip that step.
    ASSERT_TRUE(said);
    EXPECT_EQ(message(), QString::fromUtf8(GetParam().message));
    EXPECT_EQ(view->imports().importPreviewSheet(), nullptr);
    EXPECT_EQ(view->imports().importPreview(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SidebarImportRefusalTest,
    testing::Values(
        RefusalCase{"Fifo",
                    [](const fs::path &folder) {
                        // The name is an ordinary one for an export, so it is being a FIFO that
                        // must get the file refused.
                        EXPECT_EQ(::mkfifo((folder / "servers.json").c_str(), 0600), 0);
                        return folder / "servers.json";
                    },
                    "That file could not be read."},
        RefusalCase{"TwoMegabytes",
                    [](const fs::path &folder) {
                        // The file holds nothing but spaces, so if it were read it would be
                        // refused for having no servers. The message about its size shows that the
                        // size was what decided. The temporary stream is closed at the end of the
                        // statement, before the path is returned.
                        std::ofstream(folder / "big.json") << std::string(2'000'000, ' ');
                        return folder / "big.json";
                    },
                    "That file is 2000000 bytes, which is larger than a profile list should ever be."},
        RefusalCase{"Folder",
                    [](const fs::path &folder) {
                        // A folder under a bookmark's extension, so the name alone gives no ground
                        // for the refusal.
                        fs::create_directory(folder / "servers.duck");
                        return folder / "servers.duck";
                    },
                    "That file could not be read."},
        RefusalCase{"Gone", [](const fs::path &folder) { return folder / "gone.json"; },
                    "That file could not be read."},
        RefusalCase{"NewerFormat",
                    [](const fs::path &folder) {
                        // Well-formed JSON with an empty server list, so the version is the only
                        // thing to object to. The message names the file's version first and then
                        // the one understood.
                        std::ofstream(folder / "v2.json") << R"({"schemaVersion": 2, "profiles": []})";
                        return folder / "v2.json";
                    },
                    "That file uses format version 2; this build understands 1."},
        RefusalCase{
            "NoServerList",
            [](const fs::path &folder) {
                std::ofstream(folder / "notes.txt") << "shopping: eggs, milk\n";
                return folder / "notes.txt";
            },
            "Corvane cannot import that file. It reads its own profile export, FileZilla's Site Manager "
            "file, Cyberduck bookmarks and ssh client configurations."}),
    [](const auto &info) { return std::string(info.param.name); });

// Follows the panel from the menu to the preview, then opens it a second time and dismisses it.
TEST_F(SidebarDialogsTest, TheImportPanelTakesAnyFileAndHandsTheChosenOneOn)
{
    SidebarView &shown = shownView();
    // Filled once and used for both openings, so the action must still work after the first import
    // is over.
    QMenu more;
    shown.fillMoreMenu(more);
    menuAction(more, {"Import…"})->trigger();
    QFileDialog *panel = shown.imports().importPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(shown.imports().isImporting());
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(
        panel->nameFilters().join(" ; "),
        "JSON (*.json) ; XML (*.xml) ; Property lists (*.plist) ; Plain text (*.txt *.conf *.config config) "
        "; Cyberduck bookmarks (*.duck) ; All files (*)");
    // Chosen from the start, so the panel does not hide files whose extension is in none of the
    // other filters.
    EXPECT_EQ(panel->selectedNameFilter(), "All files (*)");

    panel->selectFile(QString::fromStdString(test::fixturePath("profiles/cyberduck/bookmark.duck").string()));
    accept(panel);
    // True only while the panel is open: it falls as the panel is accepted, while the preview
    // needs a wait because the file is still to be read.
    EXPECT_FALSE(shown.imports().isImporting());
    ASSERT_TRUE(eventually([&] { return shown.imports().importPreviewSheet() != nullptr; }));
    EXPECT_EQ(shown.imports().importPreview()->newProfiles.size(), 1U);
    // Closing the sheet by its window must drop the preview as well, without a wait.
    shown.imports().importPreviewSheet()->close();
    EXPECT_EQ(shown.imports().importPreview(), std::nullopt);

    // A panel closed without a file changes nothing.
    menuAction(more, {"Import…"})->trigger();
    shown.imports().importPanel()->reject();
    // That nothing happens cannot be waited for. Letting the background work finish first makes
    // sure that a preview or message on its way would have arrived before the checks.
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_FALSE(shown.imports().isImporting());
    EXPECT_EQ(shown.imports().importPreviewSheet(), nullptr);
    EXPECT_EQ(message(), std::nullopt);
}

TEST_F(SidebarDialogsTest, ServersFoundInPastedTextOpenTheirPreviewOnceTheSheetHasGone)
{
    SidebarView &shown = shownView();
    // Each call of the maker builds a new fake, whose answer depends on the text alone: "nothing
    // to see here" gives an empty list, and text holding files.example.com gives one draft with
    // that host and the user anna.
    shown.imports().setAssistantMaker([] {
        auto assistant = std::make_unique<test::FakeAssistant>();
        assistant->servers = [](std::string_view text) {
            std::vector<ConnectionDraft> found;
            if (text.find("files.example.com") != std::string_view::npos)
                found.push_back({.host = "files.example.com", .username = "anna"});
            return found;
        };
        return assistant;
    });
    QMenu more;
    shown.fillMoreMenu(more);
    ASSERT_NE(menuAction(more, {"Import from Text…"}), nullptr);

    // Nothing found: the sheet stays, and closing it opens no preview.
    menuAction(more, {"Import from Text…"})->trigger();
    auto *sheet = qobject_cast<ServersPasteSheet *>(shown.imports().textImportSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(shown.imports().isImportingText());
    sheet->editor()->setPlainText("nothing to see here");
    sheet->start();
    // Waits for the search to end before the sheet is closed, so that what is tested is an empty
    // result and not a search broken off.
    ASSERT_TRUE(eventually([&] { return !sheet->isWorking(); }));
    sheet->reject();
    EXPECT_FALSE(shown.imports().isImportingText());
    EXPECT_EQ(shown.imports().importPreviewSheet(), nullptr);

    menuAction(more, {"Import from Text…"})->trigger();
    // Asked for again, as the pointer from the first opening belongs to a sheet that was rejected.
    sheet = qobject_cast<ServersPasteSheet *>(shown.imports().textImportSheet());
    ASSERT_NE(sheet, nullptr);
    sheet->editor()->setPlainText("anna@files.example.com");
    sheet->start();
    // The test does not close the sheet this time: it goes by itself when servers are found, so it
    // is not touched after this point.
    ASSERT_TRUE(eventually([&] { return shown.imports().importPreviewSheet() != nullptr; }));
    EXPECT_FALSE(shown.imports().isImportingText());
    ASSERT_EQ(shown.imports().importPreview()->newProfiles.size(), 1U);
    EXPECT_EQ(shown.imports().importPreview()->newProfiles[0].endpoint.host, "files.example.com");
    shown.imports().importPreviewSheet()->importButton()->click();
    ASSERT_TRUE(eventually([&] { return shown.imports().importPreviewSheet() == nullptr; }));
    // sqlite3 puts a bar between columns, hence "files.example.com|anna" for the single row.
    EXPECT_EQ(cli("SELECT host, username FROM profiles"), "files.example.com|anna");
}

// The filter is set before the export, so the filtered list holds one server while the full list
// holds two. The file has to match the full one.
TEST_F(SidebarDialogsTest, TheExportHoldsEveryServerWhateverTheFilterShows)
{
    saveTwoServers();
    SidebarView &shown = shownView();
    model->profiles().setFilter("alpha");
    ASSERT_EQ(model->profiles().filteredProfiles().size(), 1U);
    // Worked out from the model's unfiltered list with the same encoder the application has, which
    // makes an exact comparison possible.
    const std::string expected =
        ProfileExport::encoded(ProfileExport::makeEntries(model->profiles().profiles()));

    const fs::path file = scratch / "servers.json";
    QMenu more;
    shown.fillMoreMenu(more);
    menuAction(more, {"Export…"})->trigger();
    ASSERT_NE(shown.imports().exportPanel(), nullptr);
    EXPECT_TRUE(shown.imports().isExporting());
    shown.imports().exportPanel()->selectFile(QString::fromStdString(file.string()));
    accept(shown.imports().exportPanel());
    EXPECT_FALSE(shown.imports().isExporting());
    // The content is read as soon as the file exists, so the test counts on the file appearing
    // under its name already complete.
    ASSERT_TRUE(eventually([&] { return fs::exists(file); }));
    EXPECT_EQ(test::readFile(file), expected) << "byte for byte what the encoder gives";
    // jq reads the file without any of the application's code, so an error shared by the encoder
    // and the expected text would still show.
    EXPECT_EQ(test::runCommand({"jq", "-r", ".profiles[].name", file.string()}).standardOutput,
              "alpha\nbeta\n");
    EXPECT_EQ(message(), std::nullopt);
}

// No servers is not an error: the file is written all the same, as a valid export.
TEST_F(SidebarDialogsTest, AnExportOfNoServersHasAnEmptyListAndAFailedOneIsSaid)
{
    SidebarView &shown = shownView();
    const fs::path file = scratch / "none.json";
    shown.imports().exportAll();
    shown.imports().exportPanel()->selectFile(QString::fromStdString(file.string()));
    accept(shown.imports().exportPanel());
    ASSERT_TRUE(eventually([&] { return fs::exists(file); }));
    // jq -c prints the document on one line and keeps the order of the keys, so this checks their
    // order too.
    EXPECT_EQ(test::runCommand({"jq", "-c", ".", file.string()}).standardOutput,
              "{\"profiles\":[],\"schemaVersion\":1}\n");

    // A file in a folder that is not there cannot be written.
    shown.imports().exportAll();
    // The folder "gone" is never created, so opening a file in it has to fail.
    shown.imports().exportPanel()->selectFile(
        QString::fromStdString((scratch / "gone" / "servers.json").string()));
    accept(shown.imports().exportPanel());
    ASSERT_TRUE(eventually([&] { return message().has_value(); }));
    // Only the start is compared, so the wording of the reason after it is left open.
    EXPECT_TRUE(message()->startsWith("The servers could not be exported: ")) << message()->toStdString();
}

} // namespace
} // namespace corvane
