// The tabs of one side over real folders of this computer: what a malformed settings file restores, the
// selection as tabs close and move, duplicates, the two rulings on server tabs, and the five arrays written
// back after every operation (read from the settings file itself).

#include "Corvane/Pane/PaneTabState.h"
#include "Corvane/Pane/PaneTabsModel.h"

#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>

#include <filesystem>

namespace corvane {
namespace {

using test::finishes;
using Json = UserDefaults::Value;

// The folders are stored under this key itself. Locks, titles, modes and sorts are stored under
// the key with a suffix, and the arrays belong together by index: element 1 of each describes the
// second tab.
const std::string key = "pane.left.tabs";

// A server profile of its own; tabs on it are served by a local service in these tests.
ConnectionProfile serverProfile()
{
    // The random identifier makes every profile distinct. The endpoint is never contacted, because
    // the tests attach a local service together with the profile.
    return ConnectionProfile({.id = Uuid::random(),
                              .name = "Server",
                              .endpoint = Endpoint{"127.0.0.1", 22, TransferProtocol::sftp},
                              .username = "u",
                              .remotePath = ""});
}

class PaneTabsModelTest : public test::PaneTest {
protected:
    PaneTabsModelTest()
    {
        for (const char *name : {"a", "b", "c", "home"})
            std::filesystem::create_directory(folders / name);
    }

    std::string folder(const char *name) const { return (folders / name).string(); }

    // Restores from whatever the settings hold at the moment of the call, so a test has to store
    // its arrays first. With no folders stored, the model starts with one tab at "home".
    std::unique_ptr<PaneTabsModel> makeModel()
    {
        return std::make_unique<PaneTabsModel>("Local", local, folder("home"), key, *defaults);
    }

    // A model with tabs at a, b and c, the tab at `selected` selected.
    std::unique_ptr<PaneTabsModel> threeTabs(std::int64_t selected)
    {
        defaults->set(key, Json::array({folder("a"), folder("b"), folder("c")}));
        auto model = makeModel();
        model->setCurrentIndex(selected);
        return model;
    }

    static std::vector<std::string> locations(const PaneTabsModel &model)
    {
        std::vector<std::string> result;
        for (std::size_t index = 0; index < model.count(); ++index)
            result.push_back(model.tab(index).location());
        return result;
    }

    // The settings file as another process would read it.
    Json savedFile()
    {
        // Changes may still be held in memory, so they are flushed before the file is read.
        // Reading the file itself checks what was really stored and not what the object remembers.
        EXPECT_TRUE(defaults->flush());
        QFile file(defaults->path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return Json::parse(file.readAll().toStdString());
    }

    test::TempFolder folders;
    std::shared_ptr<LocalFileService> local = std::make_shared<LocalFileService>();
};

// Damage is contained at different levels. A bad lock, mode or sort affects only its own tab,
// which then takes the default for what could not be read, while a title or folder array with one
// element that is no text is ignored as a whole.
TEST_F(PaneTabsModelTest, RestoresWhatIsValidAndIgnoresWhatIsNot)
{
    defaults->set(key, Json::array({folder("a"), folder("b"), folder("c")}));
    defaults->set(key + ".locks", Json::array({"locked", "Locked"})); // short, and a wrong case
    defaults->set(key + ".titles", Json::array({"Work", 7}));         // one element that is no text
    defaults->set(key + ".modes", Json::array({"brief", "Thumbnails", "thumbnails"}));
    defaults->set(key + ".sorts", Json::array({"size:desc", "date:up", "name:asc:x"}));
    auto model = makeModel();

    ASSERT_EQ(model->count(), 3u);
    EXPECT_EQ(model->currentIndex(), 0);
    EXPECT_EQ(model->tab(0).tabState().lock(), TabLock::locked);
    // A restored lock is tied to the folder that was restored for the same tab.
    EXPECT_EQ(model->tab(0).tabState().lockedLocation(), folder("a"));
    EXPECT_EQ(model->tab(1).tabState().lock(), TabLock::unlocked);
    // The first title, "Work", is valid on its own but is lost along with the number after it.
    EXPECT_FALSE(model->tab(0).tabState().customTitle().has_value()) << "a malformed array counts as empty";
    EXPECT_EQ(model->tab(0).display().viewMode(), PaneViewMode::brief);
    // Names are compared exactly, so "Thumbnails" with a capital falls back to the full layout
    // while "thumbnails" is accepted.
    EXPECT_EQ(model->tab(1).display().viewMode(), PaneViewMode::full);
    EXPECT_EQ(model->tab(2).display().viewMode(), PaneViewMode::thumbnails);
    EXPECT_EQ(model->tab(0).display().sortKey(), PaneSortKey::size);
    EXPECT_FALSE(model->tab(0).display().sortAscending());
    EXPECT_EQ(model->tab(1).display().sortKey(), PaneSortKey::date);
    EXPECT_FALSE(model->tab(1).display().sortAscending()) << "anything but asc is descending";
    EXPECT_EQ(model->tab(2).display().sortKey(), PaneSortKey::name);
    // "name:asc:x" has a third piece, which is ignored; the first two count.
    EXPECT_TRUE(model->tab(2).display().sortAscending());

    struct SortCase {
        const char *text;
        PaneSortKey key;
        bool ascending;
    };
    // A sort needs two pieces that are not empty, and a known key. "size", "size:" and ":asc" have
    // only one piece and give name ascending, as does the unknown key "bogus". In "::kind::desc"
    // the empty pieces are skipped, which leaves "kind" and "desc".
    for (const SortCase &row :
         {SortCase{"size", PaneSortKey::name, true}, SortCase{"size:", PaneSortKey::name, true},
          SortCase{":asc", PaneSortKey::name, true}, SortCase{"bogus:desc", PaneSortKey::name, true},
          SortCase{"::kind::desc", PaneSortKey::kind, false}}) {
        defaults->set(key + ".sorts", Json::array({row.text}));
        // Restores the single tab at index 0 without building a whole model, so each text is tried
        // on its own.
        const auto pane = PaneTabsModel::restoreTab(*defaults, key, 0, "Local", local, folder("a"), {});
        EXPECT_EQ(pane->display().sortKey(), row.key) << row.text;
        EXPECT_EQ(pane->display().sortAscending(), row.ascending) << row.text;
    }

    // One element that is no text spoils the folders: one tab at the default folder.
    defaults->set(key, Json::array({folder("a"), 1}));
    auto fallback = makeModel();
    EXPECT_EQ(locations(*fallback), std::vector<std::string>{folder("home")});
}

struct CloseCase {
    const char *name;
    // Both numbers are positions in the list a, b, c before the close.
    std::int64_t selected;
    std::int64_t closed;
    std::vector<const char *> left;
    const char *selectedAfter;
};

class PaneTabsCloseTest : public PaneTabsModelTest, public testing::WithParamInterface<CloseCase> {};

// A tab that stays keeps the selection even when its index changes. With c selected at 2, closing
// a leaves b and c, and c is still selected, now at 1.
TEST_P(PaneTabsCloseTest, TheSelectionFollowsItsTabOrTheOneThatTookItsPlace)
{
    auto model = threeTabs(GetParam().selected);
    model->closeTab(GetParam().closed);
    std::vector<std::string> expected;
    for (const char *name : GetParam().left)
        expected.push_back(folder(name));
    EXPECT_EQ(locations(*model), expected);
    EXPECT_EQ(model->currentTab().location(), folder(GetParam().selectedAfter));
    EXPECT_EQ(savedFile()[key], Json(expected)) << "saved at once";
}

// When the selected tab itself goes, its right neighbour takes over, as c does after b; at the end
// of the list there is none, so b takes over from c. Index 3 is past the end and changes nothing.
INSTANTIATE_TEST_SUITE_P(Rows, PaneTabsCloseTest,
                         testing::Values(CloseCase{"beforeTheSelected", 2, 0, {"b", "c"}, "c"},
                                         CloseCase{"theSelectedLast", 2, 2, {"a", "b"}, "b"},
                                         CloseCase{"theSelectedInTheMiddle", 1, 1, {"a", "c"}, "c"},
                                         CloseCase{"pastTheEnd", 0, 3, {"a", "b", "c"}, "a"}),
                         [](const auto &info) { return info.param.name; });

TEST_F(PaneTabsModelTest, MovingSelectingAndClosingDuplicatesKeepTheSelectedTab)
{
    auto model = threeTabs(0);
    // The target is the position after the move: a, b, c becomes b, c, a. The selected tab is the
    // one that moves, so the selected index goes from 0 to 2.
    model->moveTab(0, 2);
    EXPECT_EQ(locations(*model), (std::vector<std::string>{folder("b"), folder("c"), folder("a")}));
    EXPECT_EQ(model->currentIndex(), 2);
    EXPECT_EQ(savedFile()[key], Json(locations(*model)));

    model->selectAdjacentTab(1);
    EXPECT_EQ(model->currentIndex(), 0) << "the last wraps to the first";
    // Stepping wraps in both directions: from 0 one step back leads to 2.
    model->selectAdjacentTab(-1);
    EXPECT_EQ(model->currentIndex(), 2);

    // [a, b, a (selected)]: the duplicate before the selected tab goes.
    defaults->set(key, Json::array({folder("a"), folder("b"), folder("a")}));
    auto duplicates = makeModel();
    duplicates->setCurrentIndex(2);
    // The selected copy of a is the one kept, although it comes later. Removing the first shifts
    // it from index 2 to 1.
    duplicates->closeDuplicateTabs();
    EXPECT_EQ(locations(*duplicates), (std::vector<std::string>{folder("b"), folder("a")}));
    EXPECT_EQ(duplicates->currentIndex(), 1);

    // The same path on a server is another place.
    const ConnectionProfile server = serverProfile();
    // The first tab showed b and now shows a on the server, so both tabs have the same path and
    // differ only in being remote. Neither is closed as a duplicate.
    ASSERT_TRUE(finishes(duplicates->tab(0).navigation().attachService(std::make_shared<LocalFileService>(),
                                                                       folder("a"), server)));
    duplicates->closeDuplicateTabs();
    EXPECT_EQ(duplicates->count(), 2u);

    // One tab: nothing to close, nothing to step to.
    auto single = makeModel();
    single->closeTab(0);
    single->selectAdjacentTab(1);
    EXPECT_EQ(single->count(), 1u);
    EXPECT_EQ(single->currentIndex(), 0);
}

TEST_F(PaneTabsModelTest, ServerTabsOpenOnTheirServerAndSavedServerTabsAtTheFallback)
{
    auto model = makeModel();
    // Lists the local folder before the server is attached; the tab goes on remembering it as its
    // place on this computer.
    ASSERT_TRUE(finishes(model->currentTab().navigation().reload(false)));
    const ConnectionProfile server = serverProfile();
    const auto serverService = std::make_shared<LocalFileService>();
    ASSERT_TRUE(finishes(model->currentTab().navigation().attachService(serverService, folder("b"), server)));

    // A tab opened from a server tab stays on that server: it shares the same service object,
    // profile and title, and only the folder differs.
    ASSERT_TRUE(finishes(model->openInNewTab(folder("c"))));
    ASSERT_EQ(model->count(), 2u);
    EXPECT_EQ(model->currentIndex(), 1);
    const PaneModel &opened = model->currentTab();
    EXPECT_TRUE(opened.isRemote());
    EXPECT_EQ(opened.service(), serverService);
    EXPECT_EQ(opened.profile(), server);
    EXPECT_EQ(opened.remoteTitle(), "Server");
    EXPECT_EQ(opened.location(), folder("c"));
    EXPECT_EQ(opened.localLocation(), folder("home")) << "the server tab's folder on this computer";

    // A plain new tab, in contrast, starts on this computer at the default folder even though the
    // selected tab is on a server.
    ASSERT_TRUE(finishes(model->newTab()));
    EXPECT_FALSE(model->currentTab().isRemote());
    EXPECT_EQ(model->currentTab().location(), folder("home"));
    // The first two tabs are on the server at b and c, yet all three are saved as "home", their
    // folder on this computer.
    EXPECT_EQ(savedFile()[key], Json::array({folder("home"), folder("home"), folder("home")}))
        << "server tabs are saved by their folder on this computer";

    // Replaces the three open tabs with the two given. The second names a server profile, so its
    // path "/srv/www" is not used and the tab opens locally at the fallback folder passed last.
    ASSERT_TRUE(finishes(model->openSavedTabs({SavedTab{folder("a"), TabLock::locked, std::nullopt},
                                               SavedTab{"/srv/www", TabLock::unlocked, server.id()}},
                                              folder("home"))));
    EXPECT_EQ(locations(*model), (std::vector<std::string>{folder("a"), folder("home")}));
    EXPECT_FALSE(model->tab(1).isRemote());
    EXPECT_EQ(model->tab(0).tabState().lockedLocation(), folder("a"));
    EXPECT_EQ(model->tab(1).entries().content().kind, PaneContent::Kind::empty) << "listed in turn";

    const Json file = savedFile();
    EXPECT_EQ(file[key + ".locks"], Json::array({"locked", "unlocked"}));
    EXPECT_EQ(file[key + ".modes"], Json::array({"full", "full"}));
    // A tab without a title is written as an empty text, which keeps the array the same length as
    // the others, so that the indexes still match.
    EXPECT_EQ(file[key + ".titles"], Json::array({"", ""}));
}

TEST_F(PaneTabsModelTest, EveryChangeOfATabIsSavedAtOnce)
{
    auto model = threeTabs(0);
    PaneModel &first = model->tab(0);
    first.display().sortBy(PaneSortKey::size);
    // Choosing the key that is already in use reverses the direction: the first call sorts by size
    // ascending, the second turns it to descending, saved as "size:desc".
    first.display().sortBy(PaneSortKey::size);
    first.display().setViewMode(PaneViewMode::brief);
    // This kind of lock lets the tab go elsewhere, so the navigation below succeeds and its new
    // folder is saved.
    first.tabState().setLock(TabLock::lockedAllowingChanges);
    first.tabState().setCustomTitle("Docs");
    model->save(); // what the strip does after a rename
    ASSERT_TRUE(finishes(first.navigation().navigate(folder("home"))));

    const Json file = savedFile();
    EXPECT_EQ(file[key], Json::array({folder("home"), folder("b"), folder("c")}));
    EXPECT_EQ(file[key + ".sorts"], Json::array({"size:desc", "name:asc", "name:asc"}));
    EXPECT_EQ(file[key + ".modes"], Json::array({"brief", "full", "full"}));
    EXPECT_EQ(file[key + ".locks"], Json::array({"lockedAllowingChanges", "unlocked", "unlocked"}));
    EXPECT_EQ(file[key + ".titles"], Json::array({"Docs", "", ""}));

    // Moves of the selected tab only are passed on.
    std::vector<std::string> moves;
    model->setOnCurrentTabMoved([&](const std::string &, const std::string &to) { moves.push_back(to); });
    // The first tab is selected, so this move of the second is not reported. The next one, of the
    // first tab, is, which leaves exactly one entry in the list.
    ASSERT_TRUE(finishes(model->tab(1).navigation().navigate(folder("a"))));
    ASSERT_TRUE(finishes(first.navigation().navigate(folder("c"))));
    EXPECT_EQ(moves, std::vector<std::string>{folder("c")});
}

} // namespace
} // namespace corvane
