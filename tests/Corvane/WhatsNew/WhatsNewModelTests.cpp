// What's New at start and on request, over a notes file and a settings file in the test's own folder, each
// start with a settings store of its own as a new process would have.

#include "Corvane/Updates/UpdaterModel.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/WhatsNew/WhatsNewTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace corvane {
namespace {

using test::ReleaseSpec;

// Keeps the model's order, so comparing the result also checks that the newest comes first.
std::vector<std::string> versions(const WhatsNewModel &model)
{
    std::vector<std::string> result;
    for (const ReleaseNotes::Release &release : model.releases())
        result.push_back(release.version);
    return result;
}

class WhatsNewModelTest : public testing::Test {
protected:
    // The list is out of order on purpose: 1.6 stands before 1.2, so a result sorted newest first
    // cannot come from the order in the file. 1.4 mixes a public note with an internal one, and
    // 2.0 has internal notes only.
    WhatsNewModelTest()
    {
        test::writeNotes(folder / "notes.json",
                         {ReleaseSpec{"1.0", {{"zero"}}}, ReleaseSpec{"1.1", {{"one"}}},
                          ReleaseSpec{"1.6", {{"six, not yet out"}}}, ReleaseSpec{"1.2", {{"two"}}},
                          ReleaseSpec{"1.3", {{"three"}}},
                          ReleaseSpec{"1.4", {{"four"}, {.title = "four inside", .audience = "internal"}}},
                          ReleaseSpec{"1.5", {{"five"}}},
                          ReleaseSpec{"2.0", {{.title = "only inside", .audience = "internal"}}}});
    }

    // A settings file as an earlier start left it: "whatsNew.lastSeenVersion" holding `lastSeen`, or only
    // some other setting.
    void ranBefore(std::optional<std::string> lastSeen)
    {
        UserDefaults settings(
            UserDefaults::Options{QString::fromStdString((folder / "settings.json").string())});
        // Some other setting is always written, so the file differs from that of a first run even
        // when no last version is stored.
        settings.setBool("browser.hidden", true);
        if (lastSeen)
            settings.setText(WhatsNewModel::lastSeenVersionKey, *lastSeen);
    }

    test::TestApplication application;
    test::TempFolder folder;
};

TEST_F(WhatsNewModelTest, FirstRunShowsNothingButRemembersTheVersionAtOnce)
{
    const test::WhatsNewStart start = test::startWhatsNew(folder, "1.4");
    EXPECT_TRUE(start.model->releases().empty());
    // All eight are loaded, including those too new or internal, so the empty list above is a
    // decision and not a failed read.
    EXPECT_EQ(start.model->notes().releases.size(), 8u);
    EXPECT_EQ(start.settings->text(WhatsNewModel::lastSeenVersionKey), "1.4");
}

TEST_F(WhatsNewModelTest, UpdateShowsTheReleasesSinceTheLastStartNewestFirstAndOnlyOnce)
{
    // With 1.2 seen and 1.4 running, the stored version itself is left out and the running one
    // included, which gives 1.4 and 1.3.
    ranBefore("1.2");
    {
        const test::WhatsNewStart start = test::startWhatsNew(folder, "1.4");
        EXPECT_EQ(versions(*start.model), (std::vector<std::string>{"1.4", "1.3"}));
        ASSERT_EQ(start.model->releases()[0].items.size(), 1u) << "the internal note stays out";
        EXPECT_EQ(start.model->releases()[0].items[0].title.en, "four");
        // The program quits with the sheet still open.
    }
    // The first start is gone by now and nobody closed its sheet. That nothing shows here proves
    // the version was stored at the start, not when the sheet was closed.
    const test::WhatsNewStart next = test::startWhatsNew(folder, "1.4");
    EXPECT_TRUE(next.model->releases().empty());
}

struct StartRow {
    const char *name;
    std::optional<std::string> lastSeen; // none: the settings file holds other settings only
    const char *version;
    std::vector<std::string> shown;
};

class WhatsNewStartTest : public WhatsNewModelTest, public testing::WithParamInterface<StartRow> {};

TEST_P(WhatsNewStartTest, ShowsWhatTheLastStartCallsForAndStoresTheRunningVersion)
{
    const StartRow &row = GetParam();
    ranBefore(row.lastSeen);
    const test::WhatsNewStart start = test::startWhatsNew(folder, row.version);
    EXPECT_EQ(versions(*start.model), row.shown);
    // Holds for every row, even when the running version is older than the stored one: 1.5 is then
    // replaced by 1.4.
    EXPECT_EQ(start.settings->text(WhatsNewModel::lastSeenVersionKey), row.version);
}

// From 1.4 to 2.0 the range holds 1.5, 1.6 and 2.0, but 2.0 has no public note and drops out,
// leaving 1.6 and 1.5. From 1.6 to 2.0 nothing is left. With settings but no stored version there
// is no lower end to count from, so only the running version is shown.
INSTANTIATE_TEST_SUITE_P(
    Starts, WhatsNewStartTest,
    testing::Values(StartRow{"sameVersionAgain", "1.4", "1.4", {}},
                    StartRow{"olderThanTheStoredVersion", "1.5", "1.4", {}},
                    StartRow{
                        "ranBeforeWithoutTheKeyShowsTheRunningVersionAlone", std::nullopt, "1.4", {"1.4"}},
                    StartRow{"updateToAVersionWithInternalNotesOnly", "1.6", "2.0", {}},
                    StartRow{"updateAcrossAnInternalOnlyVersion", "1.4", "2.0", {"1.6", "1.5"}}),
    [](const testing::TestParamInfo<StartRow> &info) { return std::string(info.param.name); });

TEST_F(WhatsNewModelTest, MenuRequestShowsTheThreeNewestUpToTheRunningVersion)
{
    // There is no settings file yet, so this counts as a first run and the list starts empty. The
    // first request is therefore a real change.
    const test::WhatsNewStart start = test::startWhatsNew(folder, "1.5");
    QSignalSpy changes(start.model.get(), &WhatsNewModel::releasesChanged);
    start.model->showRecentReleases();
    // 2.0 and 1.6 are newer than the running 1.5 and are skipped before the three are counted.
    EXPECT_EQ(versions(*start.model), (std::vector<std::string>{"1.5", "1.4", "1.3"}));
    EXPECT_EQ(changes.count(), 1);
    start.model->showRecentReleases();
    EXPECT_EQ(changes.count(), 1) << "the same list again tells nobody";
    // Emptying the list is a change and is told once; emptying it again is not.
    start.model->setReleases({});
    EXPECT_EQ(changes.count(), 2);
    start.model->setReleases({});
    EXPECT_EQ(changes.count(), 2);
}

struct BrokenNotesRow {
    const char *name;
    const char *content; // none: no file
};

class WhatsNewBrokenNotesTest : public WhatsNewModelTest,
                                public testing::WithParamInterface<BrokenNotesRow> {};

TEST_P(WhatsNewBrokenNotesTest, ShowNothingEverButTheVersionIsStillStored)
{
    const std::filesystem::path notes = folder / "broken.json";
    // A null pointer leaves the file uncreated. Otherwise the temporary stream closes at the end
    // of the statement, so the text is on disk before the start reads it.
    if (GetParam().content)
        std::ofstream(notes) << GetParam().content;
    // With good notes this would show 1.4 and 1.3, so an empty list can only be due to the broken
    // file.
    ranBefore("1.2");
    const test::WhatsNewStart start = test::startWhatsNew(folder, "1.4", {QStringLiteral("en")}, notes);
    EXPECT_TRUE(start.model->notes().releases.empty());
    EXPECT_TRUE(start.model->releases().empty());
    start.model->showRecentReleases();
    EXPECT_TRUE(start.model->releases().empty());
    EXPECT_EQ(start.settings->text(WhatsNewModel::lastSeenVersionKey), "1.4");
}

// The last row is well-formed JSON, yet its audience "beta" is enough to leave the notes without a
// release.
INSTANTIATE_TEST_SUITE_P(
    Notes, WhatsNewBrokenNotesTest,
    testing::Values(BrokenNotesRow{"missing", nullptr}, BrokenNotesRow{"notJson", "{\"releases\": ["},
                    BrokenNotesRow{"betaAudience", R"({"releases": [{"version": "1.4", "date": "", "items": [
                        {"audience": "beta", "title": {"en": "t"}}]}]})"}),
    [](const testing::TestParamInfo<BrokenNotesRow> &info) { return std::string(info.param.name); });

struct LanguageRow {
    const char *name;
    QStringList preferred;
    const char *language;
};

class WhatsNewLanguageTest : public testing::TestWithParam<LanguageRow> {};

TEST_P(WhatsNewLanguageTest, PolishOnlyWhenItComesFirst)
{
    EXPECT_EQ(WhatsNewModel::languageFor(GetParam().preferred), GetParam().language);
}

// Only the first preference counts, so Polish in second place gives English. A region after the
// code is accepted, as in "pl-PL", but "pli" is a different code that merely begins with the same
// letters. An empty list falls back to English.
INSTANTIATE_TEST_SUITE_P(Languages, WhatsNewLanguageTest,
                         testing::Values(LanguageRow{"polish", {"pl"}, "pl"},
                                         LanguageRow{"polishOfPoland", {"pl-PL", "en-US"}, "pl"},
                                         LanguageRow{"polishSecond", {"en-US", "pl"}, "en"},
                                         LanguageRow{"none", {}, "en"},
                                         LanguageRow{"anotherLanguageStartingWithPl", {"pli"}, "en"},
                                         LanguageRow{"english", {"en-GB"}, "en"}),
                         [](const testing::TestParamInfo<LanguageRow> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(WhatsNewModelTest, PolishLocaleShowsPolishWhereWrittenAndEnglishElsewhere)
{
    // Replaces the fixture's notes. The three items have full Polish text, none, and a Polish
    // title without a Polish detail.
    test::writeNotes(folder / "notes.json",
                     {ReleaseSpec{"1.4",
                                  {{"Tabs", "Open many.", "Karty", "Otwórz wiele."},
                                   {"Queue", "Resumes.", std::nullopt, std::nullopt},
                                   {"Sync", "Both ways.", "Synchronizacja", std::nullopt}}}});
    // No last version is stored, so the running 1.4 is shown alone and is found at index 0.
    ranBefore(std::nullopt);
    const test::WhatsNewStart start = test::startWhatsNew(folder, "1.4", {"pl-PL", "en-US"});
    ASSERT_EQ(start.model->language(), "pl");
    std::vector<std::string> shown;
    // The fallback to English is made for each text by itself, so "Synchronizacja" stands beside
    // an English detail. The detail is optional and is dereferenced unchecked here, which works
    // because each item above has one.
    for (const ReleaseNotes::Item &item : start.model->releases().at(0).items)
        shown.push_back(item.title.localized(start.model->language()) + " / " +
                        item.detail->localized(start.model->language()));
    EXPECT_EQ(shown, (std::vector<std::string>{"Karty / Otwórz wiele.", "Queue / Resumes.",
                                               "Synchronizacja / Both ways."}));
}

TEST_F(WhatsNewModelTest, ShippedNotesHoldTheRunningVersionsNotesForUsers)
{
    // Uses a settings file in the test's folder, so the user's own settings are not touched.
    UserDefaults settings(UserDefaults::Options{QString::fromStdString((folder / "settings.json").string())});
    // No notes path is given, so the model reads the notes built into the program.
    const WhatsNewModel model(settings);
    ASSERT_FALSE(model.notes().releases.empty()) << "the built-in resource decodes";
    EXPECT_FALSE(model.notes().releasesBetween(std::nullopt, UpdaterModel::currentVersion()).empty())
        << "version " << UpdaterModel::currentVersion() << " has notes for users";
}

} // namespace
} // namespace corvane
