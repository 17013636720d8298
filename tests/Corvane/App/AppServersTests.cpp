// Saved servers in the panes through the application model, against the test sshd and vsftpd, with a bot in
// the user's seat: opening one in the right side at its remembered folder, sending files to one, and
// disconnecting one. Each test runs the application in a private home with its own database.

#include "Corvane/App/AppModel.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Connections/RemotePaths.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneHistory.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Profiles/ServersController.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Shared/DiagnosticsModel.h"
#include "Corvane/Shared/IntentError.h"
#include "Corvane/Terminal/TerminalController.h"
#include "Corvane/Terminal/TerminalModel.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/UserDefaults.h"
#include "TransferCore/Diagnostics/Redactor.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/FTPAdapter/FTPTestAccount.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"
#include "tests/SFTPAdapter/SftpFreezableRelay.h"
#include "tests/SFTPAdapter/SftpTestServer.h"

#include <QSignalSpy>

#include <algorithm>
#include <chrono>

namespace corvane {
namespace {

using test::AnsweringBot;
using test::AppHome;

// Used to build the expected log lines. A server's address and user name show up in the log as
// this marker once its profile is saved, as in "[session] connected to " + R + " as " + R.
const std::string R(redactedMarker);

// Accepts a host key for the run and cancels anything else.
InteractionAnswer acceptKeyOnly(const InteractionRequest &request)
{
    // Any other question is cancelled, not left waiting, so a sign-in that asks more than expected
    // ends without a connection and the kind of question shows up in the bot's asked list.
    if (std::holds_alternative<interaction::ConfirmHostKey>(request))
        return answer::AcceptHostKeyOnce{};
    return answer::Cancelled{};
}

using test::await;
using test::awaitedValue;

// A pane that holds no listing and a pane on an empty folder both give an empty vector. The tests
// compare with or search for at least one name, so neither case can pass for a good listing.
std::vector<std::string> listedNames(const PaneModel &pane)
{
    return pane.entries().listedNames().value_or(std::vector<std::string>{});
}

// The application model in a private home, the test sshd's scratch folder and a profile for it that signs in
// with the test key, so that only the host key is asked.
class AppServerTest : public test::SftpServerTest {
public:
    using SftpServerTest::folder;
    using SftpServerTest::session;

    // The base class starts first because keyProfile() reads its server and folder. When it skips
    // or fails, model, bot and profile stay unset, so nothing may use them before the same check
    // has been made.
    void SetUp() override
    {
        SftpServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        model = std::make_unique<AppModel>();
        bot = std::make_unique<AnsweringBot>(model->interactions());
        bot->rule = acceptKeyOnly;
        profile = keyProfile();
    }

    // Builds a new profile on each call. The disconnect test calls it again to stand for a second
    // server and needs that profile's id to differ from the fixture's, although host, port and
    // user are the same.
    ConnectionProfile keyProfile() const
    {
        ConnectionProfile made = test::serverProfile(
            "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
        made.authMethod = AuthMethod::privateKey;
        made.privateKeyPath = server.key;
        // The folder a pane opens at when nothing is remembered, and the one it falls back to when
        // the remembered folder cannot be listed.
        made.remotePath = folder->path();
        return made;
    }

    // Saves `saved` as the user would, so that the log learns its names.
    void save(const ConnectionProfile &saved)
    {
        // Tests that compare the text of log lines call this before connecting; those that only
        // count the entries do without it.
        ASSERT_TRUE(awaitedValue(model->profiles().save(saved, std::nullopt)));
    }

    // Writes straight to the settings under the profile's id, with no pane involved. It has to run
    // before openProfile, which reads the folder when it picks where the pane opens.
    void remember(const std::string &path)
    {
        RemotePaths::rememberLastRemotePath(model->settings(), profile->id(), path);
    }
    // Gives nullopt when no folder is remembered, which is how the tests see that a stale one was
    // forgotten.
    std::optional<std::string> remembered() const
    {
        return RemotePaths::lastRemotePath(model->settings(), profile->id());
    }

    // Both look up the current tab on every call, so a reference kept from an earlier call shows
    // whether the side still has the same tab in front.
    PaneModel &right() const { return model->sides().right().currentTab(); }
    PaneModel &left() const { return model->sides().left().currentTab(); }
    // One file in the home folder, to send.
    std::vector<std::string> aLocalFile()
    {
        // The path is absolute because a relative one is refused, as the RelativePath row below
        // shows.
        test::writeFile(home.home() / "a.txt", "a");
        return {(home.home() / "a.txt").string()};
    }
    // A copy waiting for confirmation.
    static PendingTransfer someCopy()
    {
        PendingTransfer copy;
        copy.id = Uuid::random();
        copy.sources = {"/etc/hostname"};
        return copy;
    }
    // Whether the one saved profile comes to hold `expected`, as a secret saved for it is told.
    bool learnsReference(const CredentialRef &expected) const
    {
        // Runs the event loop for up to ten seconds, so the reference need not be in place at the
        // moment openProfile finishes. The size check comes first: it guards the index, and it
        // also fails the wait if a second profile was saved instead of the first being updated.
        return QTest::qWaitFor(
            [&] {
                return model->profiles().profiles().size() == 1 &&
                       model->profiles().profiles()[0].credentialRef == expected;
            },
            10000);
    }
    std::vector<std::string> logLines() const
    {
        std::vector<std::string> lines;
        // Joins category and message into one string, such as "[session] disconnected from ...",
        // so that a single comparison covers both.
        for (const DiagnosticEntry &entry : model->diagnostics().entries())
            lines.push_back("[" + entry.category + "] " + entry.message);
        return lines;
    }

    // Order matters here. The home and the application exist before SetUp makes the model, and
    // members go in reverse: the bot, which is built on the model's interactions, goes before the
    // model, and the model before the application and its home.
    AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AnsweringBot> bot;
    std::optional<ConnectionProfile> profile;
};

TEST_F(AppServerTest, OpensInTheRightSideAtTheRememberedFolderAndFocusesTheLeft)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    folder->makeFolder("www");
    folder->makeFile("www/index.html", "<p>hi</p>");
    remember(*folder / "www");
    save(*profile);
    // Focus starts on the right so that finding it on the left afterwards proves that opening the
    // server moved it.
    model->sides().setFocusedPaneIsLeft(false);
    // Taken before opening, to show below that the server takes over the tab already there and
    // does not add one.
    PaneModel &target = right();

    await(model->servers().openProfile(*profile));

    // The key signs in without a question, so the host key is the only thing asked.
    EXPECT_EQ(bot->asked, std::vector<std::string>{"hostKey"});
    EXPECT_TRUE(model->sides().focusedPaneIsLeft());
    EXPECT_EQ(&right(), &target);
    EXPECT_EQ(target.location(), *folder / "www");
    EXPECT_EQ(listedNames(target), std::vector<std::string>{"index.html"});
    ASSERT_TRUE(target.profile());
    EXPECT_EQ(target.profile()->id(), profile->id());
    EXPECT_EQ(target.remoteTitle(), "Test server");
    EXPECT_TRUE(target.isRemote());
    EXPECT_EQ(left().profile(), std::nullopt);
    EXPECT_EQ(remembered(), *folder / "www");
    // The whole log is compared: one line for the connect, with the address and the user name both
    // replaced, and nothing about the listing.
    EXPECT_EQ(logLines(), std::vector<std::string>{"[session] connected to " + R + " as " + R});
}

// A remembered folder that the server no longer lists is forgotten, and the pane opens at the profile's
// folder.
struct StaleFolder {
    const char *name;
    // What the first listing must fail with. Both categories mean that the server answered about
    // the folder itself, unlike the network failure tested further down.
    TransferErrorCategory category;
    // Makes the remembered folder in the scratch folder; its path.
    std::function<std::string(const test::ScratchFolder &)> make;
};

class StaleFolderTest : public AppServerTest, public testing::WithParamInterface<StaleFolder> {};

TEST_P(StaleFolderTest, IsForgottenAndThePaneOpensAtTheProfilesFolder)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    folder->makeFile("notes.txt", "x");
    remember(GetParam().make(*folder));
    // The failed listing is soon replaced by the one at the profile's folder and can't be seen
    // once openProfile has finished, so each failure is collected as the pane reports it.
    std::vector<PaneContent> failures;
    QObject::connect(&right(), &PaneModel::changed, model.get(), [&](PaneModel::Field field) {
        if (field == PaneModel::Field::content &&
            right().entries().content().kind == PaneContent::Kind::failed)
            failures.push_back(right().entries().content());
    });

    await(model->servers().openProfile(*profile));

    // None would mean that the remembered folder was never tried; two would mean that the fallback
    // failed as well. The assertion is fatal because the next line reads the first element.
    ASSERT_EQ(failures.size(), 1U) << "one failed listing, then one at the profile's folder";
    EXPECT_EQ(failures[0].category, GetParam().category) << failures[0].message;
    EXPECT_EQ(right().location(), folder->path());
    // Looks for one name instead of comparing the whole list, because the Forbidden row leaves its
    // own folder in the same place: that listing holds both "forbidden" and "notes.txt".
    const auto names = listedNames(right());
    EXPECT_NE(std::find(names.begin(), names.end(), "notes.txt"), names.end());
    EXPECT_NE(right().entries().content().kind, PaneContent::Kind::failed)
        << right().entries().content().message;
    EXPECT_EQ(remembered(), std::nullopt);
    // The single entry is the connect; the failed listing adds none. The profile was not saved in
    // this test, so only the number is checked.
    EXPECT_EQ(model->diagnostics().entries().size(), 1U);
}

// The Deleted row returns a path that it never creates, so the server reports it as not found. The
// name of each row becomes the last part of the test's name and may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Folders, StaleFolderTest,
    testing::Values(StaleFolder{"Deleted", TransferErrorCategory::notFound,
                                [](const test::ScratchFolder &scratch) { return scratch / "deleted"; }},
                    StaleFolder{"Forbidden", TransferErrorCategory::permissionDenied,
                                [](const test::ScratchFolder &scratch) {
                                    // Made by root and closed to everyone else.
                                    const std::string path = scratch / "forbidden";
                                    std::filesystem::create_directory(path);
                                    // Owner only, mode 0700. The row works because the user who
                                    // signs in to the server is not the one running the test; for
                                    // the owner the listing would succeed.
                                    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
                                    return path;
                                }}),
    [](const testing::TestParamInfo<StaleFolder> &info) { return std::string(info.param.name); });

TEST_F(AppServerTest, AListingCutByTheNetworkKeepsTheRememberedFolder)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    folder->makeFolder("www");
    remember(*folder / "www");
    // The relay stands between the application and sshd, and the profile is pointed at the relay's
    // port. Stopping it cuts this connection while the server itself keeps running.
    test::FreezableRelay relay(static_cast<std::uint16_t>(server.port));
    profile->endpoint.port = relay.port();
    // The connection is cut once it is made, before the pane lists anything.
    QObject::connect(&model->connections(), &ConnectionModel::connectedChanged, model.get(), [&] {
        // The signal says only that the set of connections changed. The check makes the relay stop
        // when this profile appears in the set, and not on a change that takes it out.
        if (model->connections().connected().contains(profile->id()))
            relay.stop();
    });

    await(model->servers().openProfile(*profile));

    // Here the failure stays in the pane, where a stale folder would have been replaced by the
    // profile's folder. A cut connection says nothing about whether the remembered folder still
    // exists, so that folder is kept too.
    EXPECT_EQ(right().entries().content().kind, PaneContent::Kind::failed);
    EXPECT_EQ(right().entries().content().category, TransferErrorCategory::network)
        << right().entries().content().message;
    EXPECT_EQ(right().location(), *folder / "www") << "no second try for a network failure";
    EXPECT_EQ(remembered(), *folder / "www");
}

// A connection that does not come about changes no pane and writes nothing to the log; a refused password
// leaves the server's failure in the connection model's message.
struct NoConnection {
    const char *name;
    AuthMethod authMethod;
    AnsweringBot::Rule rule;
    // The kinds of question in the order they must come. A question repeated after a refusal would
    // add an entry and fail the comparison.
    std::vector<std::string> asked;
    bool refused; // the server said no
};

class NoConnectionTest : public AppServerTest, public testing::WithParamInterface<NoConnection> {};

TEST_P(NoConnectionTest, ChangesNoPaneAndLogsNothing)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    const NoConnection &row = GetParam();
    profile->authMethod = row.authMethod;
    bot->rule = row.rule;
    // Focus is put on the right, where a successful open would take it away. Finding it still
    // there shows that focus moves only once there is a connection.
    model->sides().setFocusedPaneIsLeft(false);
    const std::string before = right().location();

    await(model->servers().openProfile(*profile));

    EXPECT_EQ(bot->asked, row.asked);
    EXPECT_FALSE(right().isRemote());
    EXPECT_EQ(right().profile(), std::nullopt);
    EXPECT_EQ(right().location(), before);
    EXPECT_FALSE(model->sides().focusedPaneIsLeft());
    EXPECT_TRUE(model->diagnostics().entries().empty());
    const auto &failures = model->connections().failures();
    // Only a refusal by the server is checked for a recorded failure; for the cancelled rows the
    // test makes no claim about the failures map.
    if (row.refused) {
        ASSERT_TRUE(failures.contains(profile->id()));
        EXPECT_EQ(failures.at(profile->id()).category, TransferErrorCategory::authentication);
        const QString shown = model->connections().message().value_or(QString());
        EXPECT_EQ(shown, failures.at(profile->id()).message);
        // The message starts with the profile's name, so the user can tell which server refused.
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Test server: "))) << shown.toStdString();
    }
}

// The rows stop the connect one step later each time: at the host key, at the password question,
// and at the server's answer to the password. In the last row "password" is expected once, so a
// refused password is not asked for again.
INSTANTIATE_TEST_SUITE_P(
    Answers, NoConnectionTest,
    testing::Values(
        NoConnection{"HostKeyCancelled",
                     AuthMethod::privateKey,
                     [](const InteractionRequest &) { return InteractionAnswer{answer::Cancelled{}}; },
                     {"hostKey"},
                     false},
        NoConnection{
            "PasswordCancelled", AuthMethod::password, acceptKeyOnly, {"hostKey", "password"}, false},
        NoConnection{"PasswordRefused",
                     AuthMethod::password,
                     test::acceptAndType("not the password"),
                     {"hostKey", "password"},
                     true}),
    [](const testing::TestParamInfo<NoConnection> &info) { return std::string(info.param.name); });

// Before the disconnect the tabs are: left 0 local, left 1 and right 0 on the server, right 1 on
// another profile. Only the middle two may change, and the left one has to come first.
TEST_F(AppServerTest, DisconnectReturnsEveryTabOfTheServerLeftSideFirst)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    folder->makeFolder("www");
    save(*profile);
    await(model->servers().openProfile(*profile));
    ASSERT_TRUE(model->connections().connected().contains(profile->id()));
    // The service of the live connection, so that the second left tab shares it with the right
    // pane and does not open a connection of its own.
    const auto service = model->connections().connected().at(profile->id());

    // A second left tab on the same server, moved on once; a second right tab on another server.
    await(model->sides().left().newTab());
    PaneModel &leftServerTab = model->sides().left().tab(1);
    await(leftServerTab.navigation().attachService(service, folder->path(), *profile));
    // Gives the tab a history. Without this step the later check that the history is empty would
    // pass even if disconnecting never cleared it.
    await(leftServerTab.navigation().navigate(*folder / "www"));
    ASSERT_FALSE(leftServerTab.history().earlier().empty());
    await(model->sides().right().newTab());
    ConnectionProfile other = keyProfile();
    // Attaches the fixture's own session directly, past the connection model. The host is the same
    // as the first server's, so this tab survives only if tabs are matched by profile and not by
    // address.
    await(model->sides().right().tab(1).navigation().attachService(session, folder->path(), other));

    std::vector<std::string> returned;
    // The handlers are attached after all the tabs are set up, so what they record comes from the
    // disconnect alone. All four tabs are watched, including the two that must stay silent.
    for (auto [side, index] : {std::pair{&model->sides().left(), 0},
                               {&model->sides().left(), 1},
                               {&model->sides().right(), 0},
                               {&model->sides().right(), 1}}) {
        const std::string label = side->storageKey() + "[" + std::to_string(index) + "]";
        // The handler keeps its own copy of this pointer and of the label, because both loop
        // variables are gone by the time the signal comes.
        PaneModel *pane = &side->tab(index);
        QObject::connect(pane, &PaneModel::changed, model.get(),
                         [&returned, label, pane](PaneModel::Field f) {
                             // Attaching a server changes the profile field as well; only a change
                             // that leaves the pane without a profile counts as returned.
                             if (f == PaneModel::Field::profile && !pane->profile())
                                 returned.push_back(label);
                         });
    }

    await(model->servers().disconnect(*profile));

    EXPECT_EQ(returned, (std::vector<std::string>{"pane.left.tabs[1]", "pane.right.tabs[0]"}));
    for (PaneModel *pane : {&leftServerTab, &model->sides().right().tab(0)}) {
        EXPECT_FALSE(pane->isRemote());
        EXPECT_EQ(pane->remoteTitle(), std::nullopt);
        // The tab returns to the home folder, with a local service and an empty history in both
        // directions, so going back cannot lead to a path on the server that was left.
        EXPECT_EQ(pane->location(), home.home().string());
        EXPECT_TRUE(pane->history().earlier().empty());
        EXPECT_TRUE(pane->history().later().empty());
        EXPECT_NE(std::dynamic_pointer_cast<LocalFileService>(pane->service()), nullptr);
        EXPECT_NE(pane->entries().content().kind, PaneContent::Kind::failed)
            << pane->entries().content().message;
    }
    ASSERT_TRUE(model->sides().right().tab(1).profile());
    EXPECT_EQ(model->sides().right().tab(1).profile()->id(), other.id());
    EXPECT_FALSE(model->connections().connected().contains(profile->id()));
    // Only the last line is compared, since the connect has already written one before it.
    EXPECT_EQ(logLines().back(), "[session] disconnected from " + R);
}

TEST_F(AppServerTest, ATypedPasswordSavedForAProfileWithoutReferenceGivesItOneAndThePanesTerminalUsesIt)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    CORVANE_REQUIRE_SERVER_VAR(bus, "CORVANE_TEST_DBUS_ADDRESS");
    CORVANE_REQUIRE_SSH_ACCOUNT(account);
    // Set before the connect, so that the typed password is stored in the keyring on the test's
    // bus and not in the one of whoever runs the tests.
    test::EnvironmentOverride keychain("DBUS_SESSION_BUS_ADDRESS", bus);
    profile->authMethod = AuthMethod::password;
    save(*profile);
    // The reference is made from the profile's id, so the test can name it before anything has
    // been saved under it.
    const CredentialRef expected{"profile-" + profile->id().toString()};
    bot->rule = test::acceptAndType(account.password, true);

    await(model->servers().openProfile(*profile));

    EXPECT_TRUE(right().isRemote());
    // The profile was saved with no reference. Connecting with a password to be kept must store
    // the secret and also write its reference back into the saved profile.
    EXPECT_TRUE(learnsReference(expected)) << "the saved profile learns the reference";
    const auto found = test::keychainLookup(expected.rawValue);
    EXPECT_TRUE(found && *found == account.password) << "the typed password is in the keyring";

    // The pane still holds the profile it connected with; its terminal signs in with the saved password.
    bot->rule = acceptKeyOnly;
    // The rule now in force cancels a password question, so the terminal can open only by finding
    // the saved password itself.
    model->terminals().openHere(right());
    ASSERT_TRUE(model->terminals().toShow().has_value());
    const Uuid terminal = *model->terminals().toShow();
    // Waits for the terminal to leave the connecting state, not for it to be open, so that a
    // refused sign-in fails the next check at once and doesn't use up the whole minute.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up again on each poll and checked for null, so no pointer is held while the
            // event loop runs.
            const TerminalModel *session = model->terminals().session(terminal);
            return session && session->status().kind != TerminalModel::Status::Kind::connecting;
        },
        60000));
    EXPECT_EQ(model->terminals().session(terminal)->status().kind, TerminalModel::Status::Kind::open);
    // Counts only the password questions, because the terminal's own connection may ask about the
    // host key again.
    EXPECT_EQ(std::ranges::count(bot->asked, "password"), 1) << "asked once, at the pane's connect";
    // Removes the secret this test stored, so that it does not pile up in the keyring between
    // runs.
    KeychainCredentialStore(ConnectionModel::credentialService).removeSecret(expected);
}

TEST_F(AppServerTest, ALockedKeysPassphraseIsAskedForSavedAndThePaneOpens)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    CORVANE_REQUIRE_SERVER_VAR(bus, "CORVANE_TEST_DBUS_ADDRESS");
    CORVANE_REQUIRE_SERVER_VAR(key, "CORVANE_TEST_SSH_KEY_ECDSA_ENCRYPTED");
    CORVANE_REQUIRE_SERVER_VAR(passphraseFile, "CORVANE_TEST_SSH_KEY_PASSPHRASE_FILE");
    test::EnvironmentOverride keychain("DBUS_SESSION_BUS_ADDRESS", bus);
    folder->makeFile("index.html", "<p>hi</p>");
    // Only the key file changes; the profile still signs in by private key, so the passphrase is
    // the one new question.
    profile->privateKeyPath = key;
    save(*profile);
    const CredentialRef expected{"profile-" + profile->id().toString()};
    const std::string passphrase = test::firstLineOf(passphraseFile);
    bot->rule = [&](const InteractionRequest &request) -> InteractionAnswer {
        if (std::holds_alternative<interaction::ConfirmHostKey>(request))
            return answer::AcceptHostKeyOnce{};
        // Compares the whole question, key path included. A passphrase asked for any other key
        // file is cancelled, and the connect then fails.
        if (request == InteractionRequest(interaction::Passphrase{key}))
            return answer::Credentials{passphrase, true};
        return answer::Cancelled{};
    };

    await(model->servers().openProfile(*profile));

    EXPECT_EQ(bot->asked, (std::vector<std::string>{"hostKey", "passphrase"}));
    EXPECT_TRUE(right().isRemote());
    EXPECT_EQ(listedNames(right()), std::vector<std::string>{"index.html"});
    // Fatal, because the second connect below relies on the reference and on there being exactly
    // one saved profile.
    ASSERT_TRUE(learnsReference(expected)) << "the saved profile learns the reference";
    const auto found = test::keychainLookup(expected.rawValue);
    EXPECT_TRUE(found && *found == passphrase) << "the typed passphrase is in the keyring";

    // The saved passphrase unlocks the key the next time, and nothing more is asked.
    await(model->servers().disconnect(*profile));
    // Opens the profile from the model and not the test's own copy, which was made before the
    // reference existed and does not carry it.
    await(model->servers().openProfile(model->profiles().profiles()[0]));
    // The list grows over the whole test, so the same two entries mean that the second connect
    // asked nothing, not even about the host key accepted for this run.
    EXPECT_EQ(bot->asked, (std::vector<std::string>{"hostKey", "passphrase"}));
    EXPECT_TRUE(right().isRemote());
    KeychainCredentialStore(ConnectionModel::credentialService).removeSecret(expected);
}

TEST_F(AppServerTest, SendingFilesStagesACopyIntoTheServerFolder)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    folder->makeFolder("www");
    // The name differs from the local report.txt in case only. It must still count as already
    // there, and the clash is reported below in the local spelling.
    folder->makeFile("www/REPORT.txt", "old");
    remember(*folder / "www");
    test::writeFile(home.home() / "report.txt", "new");
    std::filesystem::create_directory(home.home() / "photos");
    const std::vector<std::string> paths{(home.home() / "report.txt").string(),
                                         (home.home() / "photos").string()};
    model->sides().setFocusedPaneIsLeft(false);

    // nullopt means that the send was not refused. The files are only staged at this point, as a
    // pending transfer that waits for confirmation.
    EXPECT_EQ(awaitedValue(model->transfers().sendFilesToServer(paths, *profile)), std::nullopt);

    ASSERT_TRUE(model->transfers().pendingTransfer());
    const PendingTransfer &staged = *model->transfers().pendingTransfer();
    EXPECT_EQ(staged.sources, paths);
    EXPECT_EQ(staged.names, (std::vector<std::string>{"report.txt", "photos"}));
    EXPECT_EQ(staged.alreadyThere, std::vector<std::string>{"report.txt"});
    EXPECT_EQ(staged.operation, TransferOperation::copy);
    EXPECT_EQ(staged.source.data(), &left());
    EXPECT_EQ(staged.destination.data(), &right());
    EXPECT_EQ(staged.destinationLocation, *folder / "www");
    // The destination carries the profile's id, while the source has none because the files are
    // local.
    EXPECT_EQ(staged.destinationProfileID, profile->id());
    EXPECT_EQ(staged.sourceProfileID, std::nullopt);
    EXPECT_EQ(staged.policy, model->preferences().defaultConflictPolicy());
    EXPECT_TRUE(staged.sourcesElsewhere);
    // Opening the server moves the focus to the left here too, although the send began with the
    // right side focused.
    EXPECT_TRUE(model->sides().focusedPaneIsLeft());
}

// Quitting while a connect waits for an answer: the question is withdrawn, the connect ends with nothing
// before the models go, and the model goes at once, without running an event loop meanwhile.
struct QuitWithQuestion {
    const char *name;
    AuthMethod signIn;
    // The questions answered before quitting, and the one left open.
    std::vector<std::string> answered;
    // The kind of question that is still waiting when the model is destroyed.
    std::string open;
};

class QuitWithQuestionTest : public AppServerTest, public testing::WithParamInterface<QuitWithQuestion> {};

TEST_P(QuitWithQuestionTest, EndsTheConnectAndReturnsAtOnce)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    const QuitWithQuestion &row = GetParam();
    ConnectionProfile asked = *profile;
    asked.authMethod = row.signIn;
    // The bot leaves every question open, so the test itself decides which ones are answered and
    // which one is pending at the quit.
    bot->answers = false;
    // Goes to the connection model directly, with no pane involved. The future is held by the test
    // and outlives the model, which is what allows it to be examined afterwards.
    auto connecting = model->connections().connect(asked, std::nullopt, false);
    InteractionCenter &questions = model->interactions();
    // Checks that a question is pending before reading it, as there is none while the connection
    // is still being made or between two questions.
    const auto waitFor = [&](const std::string &kind) {
        return QTest::qWaitFor(
            [&] { return questions.pending() && test::requestKind(*questions.pending()) == kind; }, 30000);
    };
    for (const std::string &kind : row.answered) {
        ASSERT_TRUE(waitFor(kind)) << kind << " is asked";
        // Each row answers nothing but the host key, so one fixed answer will do. The token passed
        // along is that of the question now pending.
        questions.answer(answer::AcceptHostKeyOnce{}, questions.token());
    }
    ASSERT_TRUE(waitFor(row.open)) << row.open << " is asked";

    bool eventLoopRan = false;
    // A zero timer fires on the first turn of any event loop. Nothing between here and the reset
    // runs one, so the flag can be set only by the model's own destruction.
    QTimer::singleShot(0, [&] { eventLoopRan = true; });
    const auto quitting = std::chrono::steady_clock::now();
    model.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - quitting, std::chrono::seconds(1));
    EXPECT_FALSE(eventLoopRan) << "quitting ran an event loop";
    // Must come before reading the result: result() blocks on a future that has not finished, and
    // the test would hang instead of failing.
    ASSERT_TRUE(connecting.isFinished()) << "the connect ended before the model went";
    EXPECT_EQ(connecting.result(), nullptr) << "an unanswered question opens nothing";
}

// The password and keyboard questions come only after the host key is accepted, so those two rows
// answer it first; the HostKey row quits at the very first question.
INSTANTIATE_TEST_SUITE_P(
    Questions, QuitWithQuestionTest,
    testing::Values(QuitWithQuestion{"HostKey", AuthMethod::privateKey, {}, "hostKey"},
                    QuitWithQuestion{"Password", AuthMethod::password, {"hostKey"}, "password"},
                    QuitWithQuestion{
                        "KeyboardRound", AuthMethod::keyboardInteractive, {"hostKey"}, "keyboard"}),
    [](const auto &info) { return std::string(info.param.name); });

// Why a send is refused, in the order the checks run.
struct RefusedSend {
    const char *name;
    // Arranges the refusal; gives the paths to send.
    std::function<std::vector<std::string>(AppServerTest &)> arrange;
    IntentError expected;
    // Judged by whether the bot was asked anything: every real connect here starts with the host
    // key question, so an empty list means that no server was tried.
    bool dials;    // a connection is tried before the refusal
    bool connects; // and the server is opened in the right side
};

class RefusedSendTest : public AppServerTest, public testing::WithParamInterface<RefusedSend> {};

TEST_P(RefusedSendTest, StagesNothing)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    const RefusedSend &row = GetParam();
    const std::vector<std::string> paths = row.arrange(*this);
    // Taken after arrange has run, so that a copy staged by the row itself belongs to the state
    // that has to be preserved.
    const std::optional<PendingTransfer> before = model->transfers().pendingTransfer();

    const auto error = awaitedValue(model->transfers().sendFilesToServer(paths, *profile));

    ASSERT_TRUE(error);
    EXPECT_EQ(*error, row.expected) << error->message().toStdString();
    EXPECT_EQ(bot->asked.empty(), !row.dials);
    EXPECT_EQ(right().isRemote(), row.connects);
    // Left out for sheetOpen because the last row stages its copy during the connect, after the
    // snapshot was taken: there the snapshot is empty while a copy is pending at the end.
    if (row.expected.kind != IntentError::Kind::sheetOpen) {
        EXPECT_EQ(model->transfers().pendingTransfer(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedSendTest,
    testing::Values(RefusedSend{"NothingGiven",
                                [](AppServerTest &) { return std::vector<std::string>{}; },
                                {IntentError::Kind::notLocalFiles, {}},
                                false,
                                false},
                    RefusedSend{"RelativePath",
                                [](AppServerTest &) { return std::vector<std::string>{"a.txt"}; },
                                {IntentError::Kind::notLocalFiles, {}},
                                false,
                                false},
                    RefusedSend{"Device",
                                [](AppServerTest &test) {
                                    // One good file together with a device. The whole send is
                                    // refused; the good file is not staged on its own.
                                    auto paths = test.aLocalFile();
                                    paths.push_back("/dev/null");
                                    return paths;
                                },
                                {IntentError::Kind::notLocalFiles, {}},
                                false,
                                false},
                    RefusedSend{"MissingFile",
                                [](AppServerTest &test) {
                                    return std::vector<std::string>{
                                        (test.home.home() / "missing.txt").string()};
                                },
                                {IntentError::Kind::notLocalFiles, {}},
                                false,
                                false},
                    RefusedSend{"LeftPaneOnAServer",
                                [](AppServerTest &test) {
                                    // Uses the fixture's session, so the left pane is on a server
                                    // without the bot having been asked anything, and dials stays
                                    // false.
                                    await(test.left().navigation().attachService(
                                        test.session, test.folder->path(), test.keyProfile()));
                                    return test.aLocalFile();
                                },
                                {IntentError::Kind::leftPaneIsRemote, {}},
                                false,
                                false},
                    RefusedSend{"ACopyAlreadyWaiting",
                                [](AppServerTest &test) {
                                    test.model->transfers().setPendingTransfer(test.someCopy());
                                    return test.aLocalFile();
                                },
                                {IntentError::Kind::sheetOpen, {}},
                                false,
                                false},
                    RefusedSend{"NotConnected",
                                [](AppServerTest &test) {
                                    // Refuses the host key, so the connect is tried and fails. The
                                    // error then names the server by its profile name, "Test
                                    // server".
                                    test.bot->rule = [](const InteractionRequest &) {
                                        return InteractionAnswer{answer::Cancelled{}};
                                    };
                                    return test.aLocalFile();
                                },
                                IntentError::notConnected("Test server"), true, false},
                    RefusedSend{"ACopyStagedWhileConnecting",
                                [](AppServerTest &test) {
                                    // The copy appears while the host key is being asked, when the
                                    // check made before dialling has already passed. The refusal
                                    // therefore shows that the check is made again after the
                                    // connect, by which time the right side is already on the
                                    // server.
                                    test.bot->rule = [&test](const InteractionRequest &request) {
                                        test.model->transfers().setPendingTransfer(test.someCopy());
                                        return acceptKeyOnly(request);
                                    };
                                    return test.aLocalFile();
                                },
                                {IntentError::Kind::sheetOpen, {}},
                                true,
                                true}),
    [](const testing::TestParamInfo<RefusedSend> &info) { return std::string(info.param.name); });

TEST(IntentErrorTest, NotConnectedNamesTheServer)
{
    EXPECT_EQ(IntentError::notConnected("Build box").message(),
              QStringLiteral("Corvane could not connect to Build box."));
}

// Plain FTP that the user has acknowledged opens on vsftpd at the profile's folder.
class AppFtpTest : public testing::Test {
protected:
    AppHome home;
    test::TestApplication application;
};

TEST_F(AppFtpTest, AnAcknowledgedPlainFtpServerOpensItsFolder)
{
    CORVANE_REQUIRE_FTP_ACCOUNT(account);
    const test::ScratchFolder scratch(account.root);
    // The server shows the account's root as "/", so only the last part of the scratch path is
    // visible to the client. For example, with the root /srv/ftp and the scratch folder
    // /srv/ftp/t1, the profile's folder is "/t1".
    const std::string name = std::filesystem::path(scratch.path()).filename().string();
    scratch.makeFile("readme.txt", "hello");

    AppModel model;
    AnsweringBot bot(model.interactions());
    // Answers whatever is asked with the password and without saving it. The check on the asked
    // list below makes sure that the password was the only question.
    bot.rule = [&account](const InteractionRequest &) -> InteractionAnswer {
        return answer::Credentials{account.password, false};
    };
    ConnectionProfile profile = test::serverProfile("Files", account.plainEndpoint, account.user);
    // With the lack of encryption already acknowledged in the profile, the connect goes straight
    // to the password question.
    profile.acknowledgedUnencrypted = true;
    profile.remotePath = "/" + name;

    await(model.servers().openProfile(profile));

    PaneModel &pane = model.sides().right().currentTab();
    EXPECT_EQ(bot.asked, std::vector<std::string>{"password"});
    EXPECT_EQ(pane.location(), "/" + name);
    EXPECT_EQ(listedNames(pane), std::vector<std::string>{"readme.txt"}) << pane.entries().content().message;
    // One entry, for the connect, just as over SFTP.
    EXPECT_EQ(model.diagnostics().entries().size(), 1U);
}

} // namespace
} // namespace corvane
