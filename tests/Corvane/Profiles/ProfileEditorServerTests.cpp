// The profile editor wired to the application's models, against the test servers: "Test connection" for the
// sshd by password and by an encrypted key, and for vsftpd over explicit and implicit TLS with the test CA,
// saving nothing; and Save through the profiles model into a real database and the Secret Service.

#include "Corvane/Profiles/ProfileEditor.h"

#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/Profiles/ProfilesTestSupport.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

using test::acceptAndType;

// Tests go through two models: the connection model inherited from the base runs "Test
// connection", and the profiles model below takes Save. Keeping both real lets a test check that a
// connection test leaves no trace in the store or the keyring.
class ProfileEditorServerTest : public test::ConnectionModelTest {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_KEYCHAIN();
        // Finds no saved profile for any identifier, so a connection test can succeed only with
        // the profile and secret that the form hands over.
        model_.setProfileLookup([](const Uuid &) { return std::optional<ConnectionProfile>(); });
    }

    std::unique_ptr<ProfileEditor> openEditor()
    {
        // The editor gets the saved profiles as they are at this moment, while Save and "Test
        // connection" go to the living models.
        auto editor = std::make_unique<ProfileEditor>(ProfileEditor::newProfile(), profiles_.profiles(),
                                                      ProfileEditor::savingThrough(profiles_),
                                                      ProfileEditor::testingThrough(model_));
        editor->show();
        return editor;
    }

    // Fills the form as a user would.
    static void fillIn(ProfileEditor &editor, TransferProtocol protocol, const Endpoint &endpoint,
                       const std::string &user, const std::string &folder)
    {
        editor.controls().nameEdit->setText("Test server");
        // Uses the protocol's numeric value as the row, which holds only while the picker lists
        // the protocols in the order of the enum. The protocol is set before the port, so a port
        // that the pick may fill in cannot replace the one the test needs.
        editor.controls().protocolPicker->setCurrentIndex(static_cast<int>(protocol));
        editor.controls().hostEdit->setText(QString::fromStdString(endpoint.host));
        editor.controls().portEdit->setText(QString::number(endpoint.port));
        editor.controls().usernameEdit->setText(QString::fromStdString(user));
        editor.controls().remotePathEdit->setText(QString::fromStdString(folder));
    }

    // A failed assertion in here leaves only this helper and the caller goes on, so callers check
    // afterwards that the path has reached the profile.
    static void choose(ProfileEditor &editor, QPushButton *button, const std::string &path)
    {
        button->click();
        QFileDialog *chooser = nullptr;
        // The key chooser opens once it has looked for ~/.ssh.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            chooser = editor.findChild<QFileDialog *>();
            return chooser && chooser->isVisible();
        }));
        if (QWidget *focused = chooser->focusWidget())
            focused->clearFocus(); // a name field with the keyboard keeps what was typed in it
        chooser->selectFile(QString::fromStdString(path));
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog *>(chooser)->accept();
    }

    // Runs the editor's test and gives its line.
    static QString tested(ProfileEditor &editor)
    {
        EXPECT_TRUE(editor.controls().testButton->isEnabled()) << "the form is incomplete";
        editor.controls().testButton->click();
        // The editor has to count as testing as soon as the click returns; otherwise the wait
        // below would end at once and an old result would be read.
        EXPECT_TRUE(editor.isTesting());
        // A real server answers here, so the wait allows a minute instead of the default few
        // seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !editor.isTesting(); }, 60000)) << "the test never answered";
        return editor.testResult();
    }

    // A folder holding `count` files that the test account can list, at `parent`.
    static std::string listableFolder(const std::filesystem::path &parent, int count)
    {
        // The random name keeps runs apart where the parent is shared, as the FTP root is.
        const auto path = parent / ("editor-" + Uuid::random().toString());
        std::filesystem::create_directory(path);
        // Each stream is a temporary that creates an empty file and closes it at once. The count
        // comes back in the result: 3 files give "lists 3 items."
        for (int index = 0; index < count; ++index)
            std::ofstream(path / ("file-" + std::to_string(index)));
        // The server reads as another user, who needs read permission to list a folder and execute
        // permission to enter it, on the parent as well as on the new folder. Adding the bits
        // leaves the existing ones alone.
        for (const auto &open : {parent, path})
            std::filesystem::permissions(
                open, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                std::filesystem::perm_options::add);
        return path.string();
    }

    // Whether the database's file, or its journal, holds `text` anywhere.
    bool databaseHolds(const std::string &text) const
    {
        // SQLite may keep recent changes in the write-ahead log or a rollback journal, so
        // searching the main file alone could miss the text. A file that does not exist is passed
        // over.
        for (const char *suffix : {"", "-wal", "-journal"}) {
            const std::string file = database_.string() + suffix;
            if (std::filesystem::exists(file) && test::readFile(file).find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    // Neither the database nor the keyring holds anything of the profile, nor any trace of `secret`.
    void expectNothingSaved(const ConnectionProfile &profile, const std::string &secret)
    {
        // Asks through the command-line tool and not through the model, so the answer is what the
        // database itself holds.
        EXPECT_EQ(test::sqliteCli(database_, "SELECT count(*) FROM profiles"), "0");
        EXPECT_FALSE(databaseHolds(secret)) << "the secret is in the database's files";
        // Looks under the name a saved secret would get, "profile-" and the identifier, the same
        // one the save test expects in the keyring.
        EXPECT_FALSE(test::keychainLookup("profile-" + profile.id().toString()).has_value())
            << "a secret was saved for the tested server";
        EXPECT_EQ(profile.credentialRef, std::nullopt);
    }

    // Members are built in the order they are declared: the path first, then the stores that open
    // it, then the model that uses them. Keep that order.
    std::filesystem::path database_ = folder_ / "corvane.sqlite";
    std::shared_ptr<SQLiteStateStore> state_ = std::make_shared<SQLiteStateStore>(database_);
    // Wraps the real SQLite store and can be told to refuse a save, so a failure can be tested
    // against the same database.
    std::shared_ptr<test::RefusingProfileStore> store_ =
        std::make_shared<test::RefusingProfileStore>(std::make_shared<SQLiteProfileStore>(database_));
    ProfilesModel profiles_{ProfileStores{
        store_, store_, state_, std::make_shared<KeychainCredentialStore>(ProfilesModel::keyringService)}};
};

TEST_F(ProfileEditorServerTest, TestsTheSSHServerByPasswordWithoutSavingIt)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    CORVANE_REQUIRE_SSH_ACCOUNT(account);
    const std::string folder = listableFolder(folder_.path(), 3);
    // The bot would type a wrong password if it were asked for one. A connection therefore shows
    // that the password came from the form.
    bot_.rule = acceptAndType("never typed: the field's password answers");
    auto editor = openEditor();
    fillIn(*editor, TransferProtocol::sftp, account.endpoint, account.user, folder);
    editor->controls().secretEdit->setText(QString::fromStdString(account.password));

    const QString line = tested(*editor);

    EXPECT_EQ(line, "Connected. " + QString::fromStdString(folder) + " lists 3 items.");
    // The host key is the one question asked; a second entry would mean that the server's sign-in
    // went back to the user.
    EXPECT_EQ(bot_.asked, std::vector<std::string>{"hostKey"}) << "the typed password signed in";
    EXPECT_TRUE(editor->isVisible());
    expectNothingSaved(editor->profile(), account.password);

    // The same editor tests again, so the result has to be replaced by the refusal, which starts
    // with the profile's name and must not repeat the typed password.
    editor->controls().secretEdit->setText("not the password");
    const QString refused = tested(*editor);
    EXPECT_TRUE(refused.startsWith("Test server: ")) << refused.toStdString();
    EXPECT_FALSE(refused.contains("not the password"));
    // The whole of it shows: the line is as tall as its wrapped text needs.
    editor->layout()->activate();
    const QList<QLabel *> labels = editor->findChildren<QLabel *>();
    // The label is found by its text and has to be visible, so no access to the editor's own
    // members is needed.
    const auto shown = std::find_if(labels.begin(), labels.end(), [&](QLabel *label) {
        return label->isVisible() && label->text() == refused;
    });
    ASSERT_NE(shown, labels.end());
    EXPECT_GE((*shown)->height(), (*shown)->heightForWidth((*shown)->width())) << refused.toStdString();
    expectNothingSaved(editor->profile(), account.password);
}

TEST_F(ProfileEditorServerTest, TestsTheSSHServerByAnEncryptedKeyAndItsPassphrase)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    CORVANE_REQUIRE_SSH_ACCOUNT(account);
    CORVANE_REQUIRE_SERVER_VAR(key, "CORVANE_TEST_SSH_KEY_ECDSA_ENCRYPTED");
    CORVANE_REQUIRE_SERVER_VAR(passphraseFile, "CORVANE_TEST_SSH_KEY_PASSPHRASE_FILE");
    const std::string passphrase = test::firstLineOf(passphraseFile);
    const std::string folder = listableFolder(folder_.path(), 2);
    bot_.rule = acceptAndType("never typed");
    auto editor = openEditor();
    fillIn(*editor, TransferProtocol::sftp, account.endpoint, account.user, folder);
    // Found by its stored value and not by its row, unlike the protocol in fillIn().
    editor->controls().methodPicker->setCurrentIndex(
        editor->controls().methodPicker->findData(static_cast<int>(AuthMethod::privateKey)));
    EXPECT_FALSE(editor->controls().testButton->isEnabled()) << "no key file yet";
    choose(*editor, editor->controls().chooseKeyButton, key);
    EXPECT_EQ(editor->profile().privateKeyPath, key);
    // With a private key as the method, the same field holds the key's passphrase instead of a
    // password.
    editor->controls().secretEdit->setText(QString::fromStdString(passphrase));

    const QString line = tested(*editor);

    EXPECT_EQ(line, "Connected. " + QString::fromStdString(folder) + " lists 2 items.");
    EXPECT_EQ(bot_.asked, std::vector<std::string>{"hostKey"}) << "the passphrase opened the key";
    expectNothingSaved(editor->profile(), passphrase);
}

struct FtpsRow {
    const char *name;
    TransferProtocol protocol;
    // The name of the environment variable that holds the port, read when the test runs.
    const char *portVariable;
};

// GoogleTest finds this by its name and uses it in messages. Without it a row would be printed as
// raw bytes, with pointer values that say nothing to a reader.
void PrintTo(const FtpsRow &row, std::ostream *out)
{
    *out << row.name;
}

// The base fixture is already a test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ProfileEditorFtpsTest : public ProfileEditorServerTest, public testing::WithParamInterface<FtpsRow> {};

TEST_P(ProfileEditorFtpsTest, TestsTheServerWithTheTestAuthorityChosenAsItsPrivateCA)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    CORVANE_REQUIRE_SERVER_VAR(host, "CORVANE_TEST_FTP_HOST");
    CORVANE_REQUIRE_SERVER_VAR(port, GetParam().portVariable);
    CORVANE_REQUIRE_SERVER_VAR(user, "CORVANE_TEST_FTP_USER");
    CORVANE_REQUIRE_SERVER_VAR(passwordFile, "CORVANE_TEST_FTP_PASSWORD_FILE");
    CORVANE_REQUIRE_SERVER_VAR(root, "CORVANE_TEST_FTP_ROOT");
    CORVANE_REQUIRE_SERVER_VAR(ca, "CORVANE_TEST_CA_CERT");
    const std::string password = test::firstLineOf(passwordFile);
    const std::filesystem::path folder = listableFolder(root, 4);
    // The folder lies in the server's root and not in the test's own temporary folder, so it needs
    // removing. A destructor does that on every way out, a failed assertion included.
    struct Removed {
        std::filesystem::path path;
        ~Removed() { std::filesystem::remove_all(path); }
    } removed{folder};
    auto editor = openEditor();
    const Endpoint endpoint{host, std::stoll(port), GetParam().protocol};
    // The server shows its root as "/", so the folder is asked for by its last name alone:
    // editor-1 below the root becomes /editor-1.
    fillIn(*editor, GetParam().protocol, endpoint, user, "/" + folder.filename().string());
    EXPECT_EQ(editor->profile().endpoint, endpoint);
    editor->controls().secretEdit->setText(QString::fromStdString(password));

    // Tested first without the CA file, so the success that follows can only come from choosing
    // it.
    EXPECT_FALSE(tested(*editor).startsWith("Connected.")) << "the test CA is not among the system's";
    choose(*editor, editor->controls().chooseCAButton, ca);
    EXPECT_EQ(editor->profile().caBundlePath, ca);
    const QString line = tested(*editor);

    EXPECT_EQ(line, "Connected. /" + QString::fromStdString(folder.filename().string()) + " lists 4 items.");
    // Covers both runs: the certificate that was not accepted led to a refusal and not to a
    // question.
    EXPECT_TRUE(bot_.asked.empty());
    expectNothingSaved(editor->profile(), password);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ProfileEditorFtpsTest,
    testing::Values(FtpsRow{"Explicit", TransferProtocol::ftpsExplicit, "CORVANE_TEST_FTP_PORT_EXPLICIT"},
                    FtpsRow{"Implicit", TransferProtocol::ftpsImplicit, "CORVANE_TEST_FTP_PORT_IMPLICIT"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProfileEditorServerTest, SaveStoresTheProfileAndPutsTheSecretInTheKeyringOnly)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    auto editor = openEditor();
    fillIn(*editor, TransferProtocol::sftp, Endpoint{"127.0.0.1", 2222, TransferProtocol::sftp}, "deploy",
           "");
    // The random part makes the text unique, so finding it in the database's files can only mean
    // that this save put it there.
    const std::string secret = "editor secret " + Uuid::random().toString();
    editor->controls().secretEdit->setText(QString::fromStdString(secret));
    // The new profile has its identifier before it is saved, so the keyring entry's name is known
    // in advance.
    const CredentialRef ref{"profile-" + editor->profile().id().toString()};
    cleanUpSecret(ref);

    // The first save is refused by the store to see that nothing is lost or left over: the form
    // stays open with the typed secret, and the keyring holds no entry.
    store_->refuseSave = true;
    editor->controls().saveButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->saveFailure().isEmpty(); }, 10000));
    EXPECT_TRUE(editor->saveFailure().startsWith("The server could not be saved: "))
        << editor->saveFailure().toStdString();
    EXPECT_TRUE(editor->saveFailure().contains("database or disk is full"))
        << editor->saveFailure().toStdString();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->controls().secretEdit->text(), QString::fromStdString(secret))
        << "the typed secret is kept";
    EXPECT_FALSE(test::keychainLookup(ref.rawValue).has_value()) << "the refused save left its secret behind";

    store_->refuseSave = false;
    // Saves again from the same form without typing anything anew, so it also shows that a refused
    // save can be repeated.
    editor->controls().saveButton->click();
    // The editor closes itself only after the save has succeeded, so its disappearance marks the
    // end of the work.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isVisible(); }, 10000));
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    // The tool prints the columns of a row joined by "|". The database holds the reference to the
    // secret, and the secret itself is looked for separately below.
    EXPECT_EQ(test::sqliteCli(database_, "SELECT name, host, port, credential_ref FROM profiles"),
              "Test server|127.0.0.1|2222|" + ref.rawValue);
    EXPECT_FALSE(databaseHolds(secret)) << "the secret is in the database's files";
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both values, and so the secret,
    // when it fails.
    EXPECT_TRUE(test::keychainLookup(ref.rawValue) == secret) << "the keyring does not hold the typed secret";
    ASSERT_EQ(profiles_.profiles().size(), 1u);
    // The model's own list has to carry the reference too, not just the row in the database.
    EXPECT_EQ(profiles_.profiles()[0].credentialRef, ref);
}

} // namespace
} // namespace corvane
