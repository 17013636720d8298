// The server sidebar headless: its sections for empty, grouped and filtered lists, the rows' accessibility
// labels, the menus per kind of server, and the writes behind its buttons and menus as the database holds
// them afterwards.

#include "Corvane/App/WindowModels.h"
#include "Corvane/MainWindow/ContentView.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Sidebar/SidebarRowDelegate.h"
#include "tests/Corvane/Sidebar/SidebarTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeView>

namespace corvane {
namespace {

using test::menuAction;
using test::menuText;
using test::outline;
using test::sidebarProfile;

// The fixture's members are built anew for each test, so no test sees another's home, model or
// database. `view` stays null until shownView() or the test itself makes it, and indexOf() and
// clickButtonOf() read through it, so they may be called only after that.
class SidebarTest : public test::SidebarFixture, public testing::Test {
protected:
    // Groups Work and Home; alpha and Beta (on files.example) in Work, gamma in none.
    void saveServers(bool withGroups, bool withServers)
    {
        // Groups go in before the servers that name work.id. The last field is the sort order:
        // Work has 0 and Home 1, which is why Work comes first in the expected outlines.
        if (withGroups) {
            store.saveGroup(work);
            store.saveGroup({Uuid::random(), "Home", 1});
        }
        if (withServers) {
            // Without groups this is nullopt, so all three servers fall into the one section
            // "Servers". With them only alpha and Beta get Work's id, since gamma leaves the group
            // argument at its default.
            const std::optional<Uuid> group = withGroups ? std::optional(work.id) : std::nullopt;
            for (ConnectionProfile profile :
                 {sidebarProfile("alpha", "a.example", TransferProtocol::sftp, group),
                  sidebarProfile("Beta", "files.example", TransferProtocol::sftp, group),
                  sidebarProfile("gamma", "g.example")})
                store.saveProfile(profile);
        }
        // The store writes beside the model, which learns of the new rows only by reading the
        // database again. reload() waits for that read to end.
        reload();
    }

    // A server of this name must be in the model, because the result of the search is dereferenced
    // without a check. Take a copy where the old state is needed after the list changes.
    const ConnectionProfile &saved(const std::string &name) const
    {
        const auto &profiles = model->profiles().profiles();
        return *std::ranges::find(profiles, name, &ConnectionProfile::name);
    }

    // The row or header whose display text is `text`.
    QModelIndex indexOf(const std::string &text) const
    {
        const SidebarItems &items = view->items();
        // The first match wins, and a header is compared before its own rows. The line shown for
        // an empty list is a row as well, so its text can be found too. Without a match the index
        // is invalid.
        for (int section = 0; section < items.rowCount(); ++section) {
            const QModelIndex header = items.index(section, 0);
            if (header.data().toString().toStdString() == text)
                return header;
            for (int row = 0; row < items.rowCount(header); ++row)
                if (items.index(row, 0, header).data().toString().toStdString() == text)
                    return items.index(row, 0, header);
        }
        return {};
    }

    // The failing assertion leaves only this helper, not the calling test. The test still notices,
    // because the change it then waits for does not come.
    void clickButtonOf(const QModelIndex &index)
    {
        QTreeView &list = *view->list();
        // The rectangle comes from the delegate's own calculation, so the click lands where the
        // button is placed. It is empty for a row without a button. Item rectangles are in
        // viewport coordinates, hence the click on the viewport and not on the list.
        const QRect button = SidebarRowDelegate::buttonRect(view->items(), index, list.visualRect(index));
        ASSERT_FALSE(button.isEmpty());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, button.center());
    }

    // Kept as a member because its id is random: tests put it into profiles and compare it with
    // the group_id found in the database.
    BookmarkGroup work{Uuid::random(), "Work", 0};
};

// `name` becomes the end of the test's name, so it must be unique and hold no spaces. `expected`
// is in the notation of outline().
struct SectionsCase {
    const char *name;
    bool groups;
    bool servers;
    const char *filter;
    const char *expected;
};

// SidebarTest is already a testing::Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base and make its members ambiguous.
class SidebarSectionsTest : public SidebarTest, public testing::WithParamInterface<SectionsCase> {};

TEST_P(SidebarSectionsTest, ListsEachGroupThenTheRest)
{
    const SectionsCase &row = GetParam();
    saveServers(row.groups, row.servers);
    SidebarView &shown = shownView();
    // Set after the sidebar is shown, so the list has to follow a change of the filter. Nothing is
    // awaited before the outline is read: the change must arrive within this call.
    model->profiles().setFilter(QString::fromUtf8(row.filter));
    EXPECT_EQ(outline(shown.items()), row.expected);
}

// The last section is called "Servers" without groups and "Ungrouped" with them. A group without a
// match keeps its header. The filter "files" finds Beta through its host files.example, so
// "Ungrouped" is left bare, while "zzz" finds nothing at all and puts the empty line there. Case
// does not matter, but a space does: " alpha" does not find alpha.
INSTANTIATE_TEST_SUITE_P(
    Lists, SidebarSectionsTest,
    testing::Values(SectionsCase{"NothingSaved", false, false, "", "Servers: (No servers yet)"},
                    SectionsCase{"EmptyGroups", true, false, "",
                                 "Work: | Home: | Ungrouped: (No servers yet)"},
                    SectionsCase{"NoGroups", false, true, "", "Servers: alpha, Beta, gamma"},
                    SectionsCase{"Grouped", true, true, "", "Work: alpha, Beta | Home: | Ungrouped: gamma"},
                    SectionsCase{"FilterOnAHostOnly", true, true, "files", "Work: Beta | Home: | Ungrouped:"},
                    SectionsCase{"FilterInCapitals", true, true, "ALPHA", "Work: alpha | Home: | Ungrouped:"},
                    SectionsCase{"FilterWithSpaceCounts", true, true, " alpha",
                                 "Work: | Home: | Ungrouped: (No servers yet)"},
                    SectionsCase{"FilterMatchingNothing", true, true, "zzz",
                                 "Work: | Home: | Ungrouped: (No servers yet)"}),
    [](const auto &info) { return std::string(info.param.name); });

struct LabelCase {
    const char *name;
    TransferProtocol protocol;
    ServerEnvironment environment;
    bool connected;
    const char *expected;
};

// The label is computed by a static function from a profile and a flag, so these cases need
// neither the application nor a database.
class SidebarLabelTest : public testing::TestWithParam<LabelCase> {};

TEST_P(SidebarLabelTest, NamesProtocolEnvironmentAndState)
{
    const LabelCase &row = GetParam();
    ConnectionProfile profile = sidebarProfile("Files", "files.example", row.protocol);
    profile.environment = row.environment;
    EXPECT_EQ(SidebarItems::accessibilityLabel(profile, row.connected).toStdString(), row.expected);
}

// The parts come in a fixed order: name, protocol, environment, then "not encrypted" for plain
// FTP, then "connected". Both FTPS kinds go without the warning, so FtpsImplicitConnected ends in
// "development, connected".
INSTANTIATE_TEST_SUITE_P(
    Servers, SidebarLabelTest,
    testing::Values(LabelCase{"PlainFtpConnected", TransferProtocol::ftp, ServerEnvironment::production, true,
                              "Files, FTP (not encrypted), production, not encrypted, connected"},
                    LabelCase{"PlainFtp", TransferProtocol::ftp, ServerEnvironment::development, false,
                              "Files, FTP (not encrypted), development, not encrypted"},
                    LabelCase{"FtpsExplicit", TransferProtocol::ftpsExplicit, ServerEnvironment::staging,
                              false, "Files, FTPS explicit, staging"},
                    LabelCase{"FtpsImplicitConnected", TransferProtocol::ftpsImplicit,
                              ServerEnvironment::development, true,
                              "Files, FTPS implicit, development, connected"},
                    LabelCase{"Sftp", TransferProtocol::sftp, ServerEnvironment::production, false,
                              "Files, SFTP, production"},
                    LabelCase{"ScpConnected", TransferProtocol::scp, ServerEnvironment::staging, true,
                              "Files, SCP (runs commands), staging, connected"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SidebarTest, ARowWithoutANameShowsItsHostAndIsSpokenByItsName)
{
    store.saveProfile(sidebarProfile("", "bare.example"));
    reload();
    SidebarView &shown = shownView();
    EXPECT_EQ(outline(shown.items()), "Servers: bare.example");
    const QModelIndex row = indexOf("bare.example");
    // Only the displayed text falls back to the host. The spoken label keeps the empty name, so it
    // begins with the comma that would follow it.
    EXPECT_EQ(row.data(Qt::AccessibleTextRole).toString(), ", SFTP, development");
    EXPECT_EQ(row.data(Qt::AccessibleDescriptionRole).toString(), "") << "no button while not connected";
    // "Servers" is no saved group, so there is nothing to remove and no button to describe, unlike
    // the header of a group such as Work.
    EXPECT_EQ(indexOf("Servers").data(Qt::AccessibleDescriptionRole).toString(), "");
}

// `connected` is only handed to makeServerMenu(); no connection is opened. `expected` is in the
// notation of menuText(), where " (off)" marks a disabled item.
struct MenuCase {
    const char *name;
    TransferProtocol protocol;
    bool acknowledged;
    bool connected;
    bool withGroupsAndFavourites;
    const char *expected;
};

class SidebarMenuTest : public SidebarTest, public testing::WithParamInterface<MenuCase> {};

TEST_P(SidebarMenuTest, OffersWhatTheServerAllows)
{
    const MenuCase &row = GetParam();
    if (row.withGroupsAndFavourites)
        store.saveGroup(work);
    ConnectionProfile profile = sidebarProfile("Site", "site.example", row.protocol);
    profile.acknowledgedUnencrypted = row.acknowledged;
    store.saveProfile(profile);
    if (row.withGroupsAndFavourites) {
        // Saved after the profile whose id they carry, and www before logs: the expected menu
        // lists logs first, so the order of saving does not show through.
        store.saveFavorite({Uuid::random(), profile.id(), "www", "/srv/www", std::nullopt});
        store.saveFavorite({Uuid::random(), profile.id(), "logs", "/var/log", "/tmp"});
    }
    reload();
    std::unique_ptr<QMenu> menu(shownView().makeServerMenu(profile, row.connected, nullptr));
    EXPECT_EQ(menuText(*menu), row.expected);
    if (row.withGroupsAndFavourites) {
        // The tooltip is the remote folder; the local folder "/tmp" saved with the same favourite
        // does not appear in it.
        EXPECT_EQ(menuAction(*menu, {"Favourite folders", "logs"})->toolTip(), "/var/log");
    }
}

// "Connect" is off only for plain FTP that was not acknowledged; FTPS without the acknowledgement
// keeps it on. "Disconnect" is there only while connected, and the SSH terminal only for SFTP and
// SCP. "Favourite folders" is left out when there are none, whereas "Move to group" stays with
// "None" as its single entry.
INSTANTIATE_TEST_SUITE_P(
    Servers, SidebarMenuTest,
    testing::Values(
        MenuCase{"SftpConnectedWithFavourites", TransferProtocol::sftp, false, true, true,
                 "Connect | Disconnect | Open SSH Terminal | - | Edit… | Move to group[None, Work] | "
                 "Favourite folders[logs, www, -, Remove “logs”, Remove “www”] | - | Remove…"},
        MenuCase{"PlainFtpNotAcknowledged", TransferProtocol::ftp, false, false, false,
                 "Connect (off) | - | Edit… | Move to group[None] | - | Remove…"},
        MenuCase{"PlainFtpAcknowledgedConnected", TransferProtocol::ftp, true, true, false,
                 "Connect | Disconnect | - | Edit… | Move to group[None] | - | Remove…"},
        MenuCase{"FtpsNotAcknowledged", TransferProtocol::ftpsExplicit, false, false, false,
                 "Connect | - | Edit… | Move to group[None] | - | Remove…"},
        MenuCase{"Scp", TransferProtocol::scp, false, false, false,
                 "Connect | Open SSH Terminal | - | Edit… | Move to group[None] | - | Remove…"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SidebarTest, NamesTypedByTheUserKeepTheirAmpersandsInMenus)
{
    store.saveGroup({Uuid::random(), "R&D", 0});
    const ConnectionProfile profile = sidebarProfile("Site", "site.example");
    store.saveProfile(profile);
    store.saveFavorite({Uuid::random(), profile.id(), "A&B", "/ab", std::nullopt});
    reload();
    std::unique_ptr<QMenu> menu(shownView().makeServerMenu(profile, false, nullptr));
    // Qt reads a single ampersand in an action's text as the mark of a shortcut key and a doubled
    // one as the character itself. menuAction() compares the raw text, so the path has to hold the
    // doubled form.
    QAction *group = menuAction(*menu, {"Move to group", "R&&D"});
    ASSERT_NE(group, nullptr);
    // A new action has no icon text of its own, so Qt derives it from the text by resolving the
    // ampersands: "R&&D" becomes "R&D", as the user typed it.
    EXPECT_EQ(QAction(group->text()).iconText(), "R&D") << "shown with its ampersand";
    EXPECT_NE(menuAction(*menu, {"Favourite folders", "Remove “A&&B”"}), nullptr);
}

TEST_F(SidebarTest, RemovingAGroupKeepsItsServersUngrouped)
{
    saveServers(true, true);
    SidebarView &shown = shownView();
    const QModelIndex header = indexOf("Work");
    EXPECT_EQ(header.data(Qt::AccessibleDescriptionRole).toString(), "Remove the group Work");
    clickButtonOf(header);
    // The click only starts the removal, so the test turns the event loop until the model is down
    // from two groups to one.
    ASSERT_TRUE(eventually([&] { return model->profiles().groups().size() == 1; }));
    EXPECT_EQ(outline(shown.items()), "Home: | Ungrouped: alpha, Beta, gamma");
    EXPECT_EQ(cli("SELECT name FROM bookmark_groups"), "Home");
    // quote() prints a missing group as the word NULL, where the plain column would give an empty
    // string. SQLite compares bytes by default, so "Beta" sorts before "alpha" here, although the
    // sidebar lists alpha first.
    EXPECT_EQ(cli("SELECT name, quote(group_id) FROM profiles ORDER BY name"),
              "Beta|NULL\nalpha|NULL\ngamma|NULL");

    // Looked up again because the list has changed since the first header was found. With Home
    // gone no group is left, and the section's name goes back from "Ungrouped" to "Servers".
    clickButtonOf(indexOf("Home"));
    ASSERT_TRUE(eventually([&] { return model->profiles().groups().empty(); }));
    EXPECT_EQ(outline(shown.items()), "Servers: alpha, Beta, gamma")
        << "the last group gone, the rest is all";
}

// The row's copy of a server may be older than the database: a move writes its group and nothing else.
TEST_F(SidebarTest, AMoveBetweenGroupsLeavesEveryOtherColumnAsItStands)
{
    saveServers(true, true);
    // A copy, taken before the database is changed below. The menu is built from it and goes on
    // holding the old name, host and port.
    const ConnectionProfile stale = saved("gamma");
    SidebarView &shown = shownView();
    std::unique_ptr<QMenu> menu(shown.makeServerMenu(stale, false, nullptr));
    const std::string where = " FROM profiles WHERE id = '" + stale.id().toString() + "'";
    // Changed behind the model's back, with no reload, so that the database and the menu's copy
    // differ in five columns when the move is triggered.
    cli("UPDATE profiles SET name = 'gamma (renamed)', host = 'new.example', port = 2200, "
        "environment = 'production', credential_ref = 'profile-x' WHERE id = '" +
        stale.id().toString() + "'");
    // group_id is left out, being the one column a move may change. quote() keeps NULL apart from
    // an empty string in the columns that may be missing.
    const std::string others =
        "SELECT name, host, port, protocol, username, auth_method, "
        "quote(credential_ref), quote(private_key_path), remote_path, quote(local_path), "
        "environment, acknowledged_unencrypted, quote(ca_bundle_path), "
        "quote(jump_profile_id), allows_commands, sort_order" +
        where;
    const std::string before = cli(others);

    // If the move saved its whole old copy, the name would fall back to gamma and the port from
    // 2200 to 22, and the comparison with `before` would fail.
    menuAction(*menu, {"Move to group", "Work"})->trigger();
    // Waiting for the new name also shows that the model read the row again after the move, as it
    // had never seen "gamma (renamed)" before.
    ASSERT_TRUE(eventually([&] {
        return outline(shown.items()).starts_with("Work: alpha, Beta, gamma (renamed)");
    })) << outline(shown.items());
    EXPECT_EQ(cli("SELECT group_id" + where), work.id.toString());
    EXPECT_EQ(cli(others), before);

    // Moved out again from the same old copy of the row.
    menuAction(*menu, {"Move to group", "None"})->trigger();
    // The same menu serves twice, so its copy still has no group while the database says Work. The
    // move to "None" must be written all the same.
    ASSERT_TRUE(eventually([&] { return outline(shown.items()).ends_with("Ungrouped: gamma (renamed)"); }))
        << outline(shown.items());
    EXPECT_EQ(cli("SELECT quote(group_id)" + where), "NULL");
    EXPECT_EQ(cli(others), before);
}

TEST_F(SidebarTest, AForgottenFavouriteGoesAndTheRestGoWithTheirServer)
{
    const ConnectionProfile site = sidebarProfile("Site", "site.example");
    const ConnectionProfile other = sidebarProfile("Other", "other.example");
    store.saveProfile(site);
    store.saveProfile(other);
    store.saveFavorite({Uuid::random(), site.id(), "logs", "/var/log", std::nullopt});
    store.saveFavorite({Uuid::random(), site.id(), "www", "/srv/www", std::nullopt});
    // A favourite of another server, to show that removing Site takes only Site's own favourites
    // along.
    store.saveFavorite({Uuid::random(), other.id(), "home", "/home", std::nullopt});
    reload();
    std::unique_ptr<QMenu> menu(shownView().makeServerMenu(site, false, nullptr));

    menuAction(*menu, {"Favourite folders", "Remove “logs”"})->trigger();
    // Of the three favourites, www and home are left.
    ASSERT_TRUE(eventually([&] { return model->profiles().favorites().size() == 2; }));
    EXPECT_EQ(cli("SELECT label FROM favorites ORDER BY label"), "home\nwww");
    // The first menu was filled before the removal, so a new one is made to see the shorter list.
    // The last favourite still stands above a separator and its own remove entry.
    menu.reset(view->makeServerMenu(site, false, nullptr));
    EXPECT_EQ(menuText(*menuAction(*menu, {"Favourite folders"})->menu()), "www, -, Remove “www”");

    // The returned future is awaited, so the deletion has ended before the database is queried.
    test::awaitFuture(model->profiles().remove(site, ProfilesModel::SavedSecret::keep));
    EXPECT_EQ(cli("SELECT label FROM favorites"), "home") << "the server's favourites went with it";
    menu.reset(view->makeServerMenu(other, false, nullptr));
    EXPECT_EQ(menuAction(*menu, {"Favourite folders", "home"})->text(), "home");
}

TEST_F(SidebarTest, MoreActionsWithoutAnAssistantAndANewGroupLast)
{
    saveServers(true, false);
    SidebarView &shown = shownView();
    QMenu more;
    shown.fillMoreMenu(more);
    EXPECT_EQ(menuText(more), "New group… | - | Export… | Import…");
    // Counts from here on: starting the export and starting the import must each announce one
    // change, which makes the two expected below.
    QSignalSpy changes(&shown, &SidebarView::stateChanged);
    menuAction(more, {"Export…"})->trigger();
    EXPECT_TRUE(shown.imports().isExporting());
    menuAction(more, {"Import…"})->trigger();
    EXPECT_TRUE(shown.imports().isImporting());
    EXPECT_EQ(changes.size(), 2);

    menuAction(more, {"New group…"})->trigger();
    ASSERT_NE(shown.groupSheet(), nullptr);
    EXPECT_TRUE(shown.isAddingGroup());
    NameSheet &sheet = *shown.groupSheet();
    EXPECT_FALSE(sheet.confirmButton()->isEnabled()) << "an empty name is refused";
    // The leading space is deliberate, as the name is stored just as typed. It accounts for the
    // two spaces before "Staging" in the outline below: one from the separator, one from the name.
    sheet.nameEdit()->setText(" Staging & QA");
    ASSERT_TRUE(sheet.confirmButton()->isEnabled());
    sheet.confirmButton()->click();
    ASSERT_TRUE(eventually([&] { return model->profiles().groups().size() == 3; }));
    EXPECT_FALSE(shown.isAddingGroup());
    // Work has the sort order 0 and Home 1, so the new group gets 2 and is listed after them,
    // ahead of "Ungrouped".
    EXPECT_EQ(cli("SELECT name, sort_order FROM bookmark_groups WHERE sort_order = 2"), " Staging & QA|2");
    EXPECT_EQ(outline(shown.items()), "Work: | Home: |  Staging & QA: | Ungrouped: (No servers yet)");
}

TEST_F(SidebarTest, ANewConnectionRequestOpensTheEditorOnceTheSidebarShows)
{
    store.saveProfile(sidebarProfile("Site", "site.example"));
    reload();
    // Made directly and not through shownView(), which would show it at once and leave no moment
    // in which the request has to wait.
    view.reset(makeSidebar(*model));
    model->requests().setPendingNewConnection(true);
    EXPECT_EQ(view->editing(), std::nullopt) << "hidden, the request waits";
    EXPECT_TRUE(model->requests().pendingNewConnection());

    view->show();
    // Showing the sidebar takes the request: the flag is cleared and the editor opened before
    // show() returns, as nothing is awaited here.
    EXPECT_FALSE(model->requests().pendingNewConnection());
    ASSERT_TRUE(view->editing());
    // A copy, because cancelling empties the slot and the next request fills it with another
    // profile, while this id is still compared below.
    const ConnectionProfile blank = *view->editing();
    EXPECT_EQ(blank.name, "");
    // The inner parentheses keep the preprocessor from splitting the braced value into several
    // macro arguments at its commas.
    EXPECT_EQ(blank.endpoint, (Endpoint{"", 22, TransferProtocol::sftp}));
    EXPECT_EQ(blank.username, "");
    EXPECT_EQ(blank.authMethod, AuthMethod::password);
    EXPECT_EQ(blank.environment, ServerEnvironment::development);
    EXPECT_EQ(blank.remotePath, "");
    EXPECT_FALSE(blank.credentialRef || blank.privateKeyPath || blank.localPath || blank.groupID ||
                 blank.caBundlePath || blank.jumpProfileID);
    EXPECT_FALSE(blank.acknowledgedUnencrypted || blank.allowsRemoteCommands);
    EXPECT_NE(blank.id(), model->profiles().profiles().front().id());
    ASSERT_NE(view->editor(), nullptr);
    EXPECT_EQ(view->editor()->profile().id(), blank.id());
    EXPECT_TRUE(view->editor()->isVisible());
    view->editor()->controls().cancelButton->click();
    EXPECT_EQ(view->editing(), std::nullopt) << "closing the editor clears the slot";

    model->requests().setPendingNewConnection(true);
    EXPECT_FALSE(model->requests().pendingNewConnection()) << "shown, it is taken at once";
    ASSERT_TRUE(view->editing());
    EXPECT_NE(view->editing()->id(), blank.id()) << "a new blank profile each time";
    // Only the id is kept, since the add button replaces the profile in the slot.
    const Uuid requested = view->editing()->id();

    view->addButton()->click();
    ASSERT_TRUE(view->editing());
    EXPECT_NE(view->editing()->id(), requested) << "in place of the editor that was open";
    EXPECT_EQ(view->editor()->profile().id(), view->editing()->id());
}

TEST_F(SidebarTest, TheNewConnectionCommandShowsAHiddenSidebarWithTheEditor)
{
    // The window brings its own sidebar, so the fixture's `view` stays null in this test. As a
    // local it is destroyed before the fixture's model, on which it works.
    MainWindow window(mainWindowModels(*model));
    window.show();
    auto *sidebar = window.content()->findChild<SidebarView *>();
    ASSERT_NE(sidebar, nullptr);
    ASSERT_TRUE(sidebar->isVisible());
    model->requests().requestSidebarToggle();
    ASSERT_FALSE(sidebar->isVisible());

    // Unlike setPendingNewConnection() on a hidden sidebar, which leaves the request waiting, this
    // also brings the sidebar back, and being shown is what lets it take the request.
    model->requests().requestNewConnection();
    EXPECT_TRUE(sidebar->isVisible());
    EXPECT_FALSE(model->requests().pendingNewConnection());
    ASSERT_TRUE(sidebar->editing());
    EXPECT_EQ(sidebar->editing()->endpoint.transferProtocol, TransferProtocol::sftp);
    ASSERT_NE(sidebar->editor(), nullptr);
    sidebar->editor()->controls().cancelButton->click();
}

TEST_F(SidebarTest, EditOpensTheEditorOnTheServerWithTheOthersAsJumpHosts)
{
    saveServers(false, true);
    SidebarView &shown = shownView();
    std::unique_ptr<QMenu> menu(shown.makeServerMenu(saved("Beta"), false, nullptr));
    menuAction(*menu, {"Edit…"})->trigger();
    ASSERT_NE(shown.editor(), nullptr);
    EXPECT_EQ(shown.editor()->profile(), saved("Beta"));
    // The entry for a direct connection and the two other servers. Beta is missing from its own
    // list, since a server cannot be its own jump host.
    EXPECT_EQ(shown.editor()->controls().jumpPicker->count(), 3) << "directly, alpha and gamma";

    shown.editor()->controls().nameEdit->setText("Beta 2");
    shown.editor()->controls().saveButton->click();
    // Saving runs on after the click, and the slot is emptied once it is done. The outline is read
    // without a further wait, so the list must show the new name by then.
    ASSERT_TRUE(eventually([&] { return !shown.editing(); }));
    EXPECT_EQ(outline(shown.items()), "Servers: alpha, Beta 2, gamma");
}

TEST_F(SidebarTest, TheFilterFieldAndTheModelShareOneText)
{
    SidebarView &shown = shownView();
    shown.filterField()->setText("web");
    EXPECT_EQ(model->profiles().filter(), "web");
    // Checks the other direction, from the model to the field. The trailing space must survive,
    // because spaces count when the filter is matched.
    model->profiles().setFilter("db ");
    EXPECT_EQ(shown.filterField()->text(), "db ");
    EXPECT_EQ(shown.filterField()->placeholderText(), "Filter servers");
    EXPECT_EQ(shown.moreButton()->accessibleName(), "More actions");
}

} // namespace
} // namespace corvane
