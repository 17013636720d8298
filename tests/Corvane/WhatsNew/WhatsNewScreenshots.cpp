// The What's New sheet on a main window: one release, three releases in English and in Polish, long notes
// that wrap and scroll, and the notes shipped with the program.

#include "Corvane/Updates/UpdaterModel.h"
#include "Corvane/WhatsNew/WhatsNewSheet.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/WhatsNew/WhatsNewTestSupport.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QTest>

namespace corvane {
namespace {

using test::NoteSpec;
using test::ReleaseSpec;

// Listed oldest first, so index 2 is release 1.4, which the one-release picture uses alone.
// Between them the notes cover the shapes a note can take: both languages in full, a title without
// a detail in either language, English only, and one whose fifth field sets the audience to
// "internal" where the others keep the default "users".
const std::vector<ReleaseSpec> threeReleases{
    ReleaseSpec{
        "1.2",
        {NoteSpec{"Faster folder listings", "Large remote folders list in about half the time.",
                  "Szybsze listowanie folderów", "Duże foldery zdalne wyświetlają się o połowę szybciej."}}},
    ReleaseSpec{
        "1.3",
        {NoteSpec{"Tabs remember their folders", "Each side's tabs come back as you left them.",
                  "Karty pamiętają swoje foldery", "Karty obu stron wracają takie, jakie je zostawiono."},
         NoteSpec{"Checksum files", std::nullopt, "Pliki sum kontrolnych", std::nullopt}}},
    ReleaseSpec{"1.4",
                {NoteSpec{"Two-way synchronisation",
                          "Bring two folders up to date with each other; conflicts are shown before anything "
                          "is changed.",
                          "Synchronizacja w obie strony",
                          "Zaktualizuj dwa foldery względem siebie; konflikty są pokazywane, zanim cokolwiek "
                          "zostanie zmienione."},
                 NoteSpec{"Jump hosts", "Reach a server through another one.", std::nullopt, std::nullopt},
                 NoteSpec{"Internal clean-up", std::nullopt, std::nullopt, std::nullopt, "internal"}}},
};

// Member order carries the lifetimes: argc and argv come before the QApplication, which keeps
// references to them, and the window comes last so that it is destroyed while the application
// still exists.
class WhatsNewScreenshot : public testing::Test {
protected:
    // The body runs after all members are built, so the QApplication already exists when the theme
    // is installed and the window shown. An ASSERT cannot be used in a constructor because it
    // returns a value-less result, hence the EXPECT.
    WhatsNewScreenshot()
    {
        IconTheme::install();
        window.resize(900, 600);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Shows the menu's releases of `releases` at version `version` and saves the sheet as `name`.
    void shoot(const QString &name, const std::vector<ReleaseSpec> &releases, const std::string &version,
               QStringList languages = {QStringLiteral("en-US")})
    {
        // The notes must be on disk before the model over them is made. A second call in the same
        // test overwrites notes.json but keeps the same folder, and so the same settings.json.
        test::writeNotes(folder / "notes.json", releases);
        const test::WhatsNewStart start = test::startWhatsNew(folder, version, std::move(languages));
        start.model->showRecentReleases();
        shootModel(name, *start.model);
    }

    // Takes a picture of whatever releases the model holds at the time, so the caller calls
    // showRecentReleases first. A failed ASSERT here leaves only this function; the calling test
    // goes on.
    void shootModel(const QString &name, WhatsNewModel &model)
    {
        WhatsNewSheet sheet(model, &window);
        sheet.setWindowModality(Qt::WindowModal);
        // open() returns at once, unlike exec(), so the lines below can wait for the sheet, save
        // it and close it.
        sheet.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        EXPECT_FALSE(test::saveScreenshot(sheet, name).isEmpty());
        sheet.reject();
    }

    int argc = 1;
    // The name's 19 characters and its terminating null fill the array exactly, so a longer name
    // needs a larger size. It is an array rather than a literal because argv needs writable
    // characters.
    char programName[20] = "WhatsNewScreenshots";
    char *argv[2] = {programName, nullptr};
    QApplication application{argc, argv};
    test::TempFolder folder;
    QMainWindow window;
};

TEST_F(WhatsNewScreenshot, OneRelease)
{
    shoot(QStringLiteral("whatsnew-one-release"), {threeReleases[2]}, "1.4");
}

TEST_F(WhatsNewScreenshot, ThreeReleasesInEnglishAndPolish)
{
    shoot(QStringLiteral("whatsnew-three-releases"), threeReleases, "1.4");
    // Notes without Polish text, such as "Jump hosts", stay in the list, so this picture also
    // shows how the two languages mix.
    shoot(QStringLiteral("whatsnew-three-releases-polish"), threeReleases, "1.4", {QStringLiteral("pl-PL")});
}

TEST_F(WhatsNewScreenshot, LongNotesWrapAndScroll)
{
    // The same six notes go into both releases, which makes twelve long notes in one sheet.
    std::vector<NoteSpec> notes;
    for (int index = 1; index <= 6; ++index)
        notes.push_back(NoteSpec{
            "A note whose title is long enough to need a second line in a sheet of this width, number " +
                std::to_string(index),
            "Its detail names a long path: /home/someone/Documents/Projects/corvane-release-candidates/"
            "build-output-with-a-very-long-folder-name/and-more/final.tar.gz, and goes on for a while after "
            "it."});
    shoot(QStringLiteral("whatsnew-long-notes"), {ReleaseSpec{"1.3", notes}, ReleaseSpec{"1.4", notes}},
          "1.4");
}

TEST_F(WhatsNewScreenshot, ShippedNotes)
{
    // One settings store serves both models and is declared outside the loop, so it outlives each
    // of them.
    UserDefaults settings(UserDefaults::Options{QString::fromStdString((folder / "settings.json").string())});
    for (const char *language : {"en-US", "pl-PL"}) {
        // Built directly rather than through startWhatsNew, because the notes come from the
        // program's own resource and the version from the running build. The pictures are named by
        // language, for example whatsnew-shipped-pl-PL.
        WhatsNewModel model(settings, WhatsNewModel::Setup{WhatsNewModel::resourcePath,
                                                           UpdaterModel::currentVersion(),
                                                           {QString::fromLatin1(language)}});
        model.showRecentReleases();
        shootModel(QStringLiteral("whatsnew-shipped-") + QString::fromLatin1(language), model);
    }
}

} // namespace
} // namespace corvane
