// The profile editor driven through its fields, headless: hints, the enabling of Save and Test, protocol
// switches, the port filter, the sign-in rows, what the callbacks are handed, and a refused save.

#include "Corvane/Profiles/ProfileEditor.h"

#include "Corvane/Assistant/PasteSheets.h"

#include "TransferCore/Assistant/ConnectionDraft.h"
#include "tests/Corvane/Assistant/FakeAssistant.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Profiles/ProfileEditorTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace corvane {
namespace {

using Section = ProfileEditor::Section;
using test::completeProfile;

// The hint texts are compared word for word with shownHints(), so a change of wording in the
// editor has to be made here too. The comparisons are on whole lists, which also fixes the order:
// on a new server the name comes first, then the host, then the user.
const QString nameHint = "Give this server a name you will recognise.";
const QString hostHint = "Enter the server's address.";
const QString portHint = "A port is a number between 1 and 65535.";
const QString userHint = "Enter the user name for this server.";
const QString methodHint = "The SSH agent and keyboard-interactive sign-in are only for SFTP.";
const QString keyHint = "Choose the private key file to use.";
const QString jumpHint = "A server cannot be its own jump host.";
const QString scpHint = "SCP does not work without this.";

// Every editor a test makes reports to the two recorders in the fixture. Their callbacks hold a
// plain pointer to the recorder, so an editor must not outlive the fixture; the tests keep theirs
// as locals of the test body, which are gone before the members are.
class ProfileEditorTest : public testing::Test {
protected:
    // The saved list is what the jump picker chooses its rows from. Two editors made in one test
    // share the same recorders, so the call counts add up over both of them.
    std::unique_ptr<ProfileEditor> editor(ConnectionProfile profile,
                                          const std::vector<ConnectionProfile> &saved = {})
    {
        return std::make_unique<ProfileEditor>(std::move(profile), saved, saves.callback(), tests.callback());
    }

    // Works through the picker rather than the profile, so the editor's own reaction to a change
    // runs. The row number is the enum's value, which holds only while the picker lists the
    // protocols in the order of the enum.
    static void pickProtocol(ProfileEditor &editor, TransferProtocol protocol)
    {
        editor.controls().protocolPicker->setCurrentIndex(static_cast<int>(protocol));
    }
    // The rows of this picker depend on the protocol, four over SFTP and two over explicit FTPS,
    // so a method is found by the number stored with its row and not by position.
    static void pickMethod(ProfileEditor &editor, AuthMethod method)
    {
        const int index = editor.controls().methodPicker->findData(static_cast<int>(method));
        // findData gives -1 for a method that is not offered, and setting that index would quietly
        // clear the choice. The assertion leaves only this helper; the calling test goes on after
        // the recorded failure.
        ASSERT_GE(index, 0) << "the picker offers the method";
        editor.controls().methodPicker->setCurrentIndex(index);
    }
    // Also checks at each use that the two buttons agree, so it fits only while nothing is
    // running. During a test, Save stays enabled and Test does not, and those tests look at the
    // buttons one by one.
    static bool canSaveAndTest(const ProfileEditor &editor)
    {
        EXPECT_EQ(editor.controls().saveButton->isEnabled(), editor.controls().testButton->isEnabled());
        return editor.controls().saveButton->isEnabled();
    }

    // Declared first, so that it is there before any widget is built and is destroyed after the
    // recorders. Qt widgets cannot be created without an application object.
    test::TestApplication application;
    test::RecordedSave saves;
    test::RecordedTest tests;
};

// Walks from the defaults (SFTP, port 22, password) to a complete server and watches one hint
// after another go. The port has no hint at the start because its default is already valid.
TEST_F(ProfileEditorTest, ANewServerOpensWithItsHintsAndNothingToSaveOrTest)
{
    auto opened = editor(ProfileEditor::newProfile());
    EXPECT_EQ(opened->shownHints(), (QStringList{nameHint, hostHint, userHint}));
    EXPECT_EQ(opened->controls().portEdit->text(), "22");
    EXPECT_EQ(opened->controls().protocolPicker->currentText(), "SFTP");
    EXPECT_EQ(opened->controls().methodPicker->currentText(), "Password");
    EXPECT_TRUE(opened->controls().savesSecretToggle->isChecked());
    EXPECT_TRUE(opened->controls().secretEdit->text().isEmpty());
    EXPECT_EQ(opened->controls().secretEdit->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(canSaveAndTest(*opened));
    EXPECT_FALSE(opened->isSectionShown(Section::route)) << "no other server to go through";
    // The window is never shown here, so isVisible() would be false for every control.
    // isVisibleTo() asks instead whether the button would be seen if the window were.
    EXPECT_FALSE(opened->controls().fillButton->isVisibleTo(opened.get())) << "no assistant on this system";

    opened->controls().nameEdit->setText("Build host");
    opened->controls().hostEdit->setText("127.0.0.1");
    EXPECT_EQ(opened->shownHints(), QStringList{userHint});
    opened->controls().usernameEdit->setText(" \t");
    EXPECT_EQ(opened->shownHints(), QStringList{userHint}) << "blanks are no name";
    opened->controls().usernameEdit->setText("deploy");
    EXPECT_TRUE(opened->shownHints().isEmpty());
    EXPECT_TRUE(canSaveAndTest(*opened));
}

// The vertical places of six fields are measured before any typing and again after each change of
// hints. A hint that took up room only while shown would push the fields below it and change the
// numbers.
TEST_F(ProfileEditorTest, TheFieldsStayPutWhileHintsComeAndGoAsOneTypes)
{
    auto opened = editor(ProfileEditor::newProfile());
    opened->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.get()));
    const std::vector<QWidget *> fields{opened->controls().protocolPicker, opened->controls().hostEdit,
                                        opened->controls().portEdit,       opened->controls().usernameEdit,
                                        opened->controls().methodPicker,   opened->controls().secretEdit};
    // Each top edge is mapped to the window's coordinates, because a field's own y is relative to
    // its parent and would not show that the parent had moved.
    const auto places = [&] {
        QApplication::processEvents(); // the layout settles on the next turn
        std::vector<int> tops;
        for (const QWidget *field : fields)
            tops.push_back(field->mapTo(opened.get(), QPoint(0, 0)).y());
        return tops;
    };
    const std::vector<int> first = places();
    ASSERT_EQ(opened->shownHints(), (QStringList{nameHint, hostHint, userHint}));

    // Three hints go and the port's comes in one go. The places are compared only after that, so
    // the room has to be kept both for the hints that went and for the one that came.
    opened->controls().nameEdit->setText("B");
    opened->controls().hostEdit->setText("h");
    opened->controls().usernameEdit->setText("u");
    opened->controls().portEdit->setText("0");
    ASSERT_EQ(opened->shownHints(), QStringList{portHint});
    EXPECT_EQ(places(), first) << "a hint that goes keeps its room";
    opened->controls().portEdit->setText("22");
    opened->controls().nameEdit->clear();
    ASSERT_EQ(opened->shownHints(), QStringList{nameHint});
    EXPECT_EQ(places(), first) << "a hint that comes takes the room kept for it";
}

// A jump host has to speak SSH, which SFTP and SCP do and the FTP family does not. The server
// being edited is in the saved list as well and has to be left out by its identity.
TEST_F(ProfileEditorTest, OnlyServersOverSSHOtherThanItselfAreOfferedAsJumpHosts)
{
    ConnectionProfile edited = completeProfile("Edited");
    ConnectionProfile bastion = completeProfile("Bastion");
    ConnectionProfile ftp = completeProfile("Files");
    ftp.endpoint.transferProtocol = TransferProtocol::ftpsExplicit;
    ConnectionProfile copier = completeProfile("Copier");
    copier.endpoint.transferProtocol = TransferProtocol::scp;

    // Neither saved server qualifies, one being the edited server and the other FTPS, so there
    // would be nothing but the direct route to choose and the whole section is hidden.
    auto onlyFtp = editor(edited, {edited, ftp});
    EXPECT_FALSE(onlyFtp->isSectionShown(Section::route));

    auto opened = editor(edited, {bastion, edited, ftp, copier});
    ASSERT_TRUE(opened->isSectionShown(Section::route));
    QStringList offered;
    for (int index = 0; index < opened->controls().jumpPicker->count(); ++index)
        offered << opened->controls().jumpPicker->itemText(index);
    EXPECT_EQ(offered, (QStringList{"Directly", "Bastion", "Copier"}));
    EXPECT_EQ(opened->controls().jumpPicker->currentIndex(), 0);
    // Row 0 is the direct route and the accepted servers follow in saved order. Copier is fourth
    // in the saved list but sits in row 2, since Edited and Files take no row; the picker
    // therefore cannot use positions in the saved list as its row numbers.
    opened->controls().jumpPicker->setCurrentIndex(2);
    EXPECT_EQ(opened->profile().jumpProfileID, copier.id());
    opened->controls().jumpPicker->setCurrentIndex(0);
    EXPECT_EQ(opened->profile().jumpProfileID, std::nullopt);
}

struct ProtocolSwitch {
    const char *label;
    TransferProtocol from;
    std::int64_t port;
    TransferProtocol to;
    std::int64_t expectedPort;
    Section section; // shown after the switch
};

// Cases are named by their label alone (the typed texts stay out of test names and output).
void PrintTo(const ProtocolSwitch &row, std::ostream *out)
{
    *out << row.label;
}

class ProtocolSwitchTest : public ProfileEditorTest, public testing::WithParamInterface<ProtocolSwitch> {};

// The port is replaced when it is the default of some protocol, not just of the one being left:
// SFTP on 990 becomes SCP on 22, although 990 belongs to implicit FTPS. Other numbers are taken as
// the user's own, so 2222 stays 2222 over FTP.
TEST_P(ProtocolSwitchTest, ADefaultPortFollowsTheProtocolAndACustomOneStays)
{
    ConnectionProfile profile = completeProfile();
    profile.endpoint = {.host = "127.0.0.1", .port = GetParam().port, .transferProtocol = GetParam().from};
    profile.allowsRemoteCommands = true;
    auto opened = editor(profile);
    pickProtocol(*opened, GetParam().to);

    const Endpoint expected{"127.0.0.1", GetParam().expectedPort, GetParam().to};
    EXPECT_EQ(opened->profile().endpoint, expected);
    EXPECT_EQ(opened->controls().portEdit->text(), QString::number(GetParam().expectedPort));
    EXPECT_TRUE(opened->isSectionShown(GetParam().section));
    // The three sections that depend on the protocol exclude one another, so besides the expected
    // one being shown, the two others have to be hidden.
    for (Section other : {Section::commands, Section::certificate, Section::plainFTP}) {
        if (other != GetParam().section) {
            EXPECT_FALSE(opened->isSectionShown(other));
        }
    }
}

// The labels become part of the test names, so each has to be unique within its suite and made of
// letters and digits. The zero case pins down that 0 is no default port: it is kept over the
// switch and not filled in with 21.
INSTANTIATE_TEST_SUITE_P(
    ProfileEditor, ProtocolSwitchTest,
    testing::Values(
        ProtocolSwitch{"sftpToFtp", TransferProtocol::sftp, 22, TransferProtocol::ftp, 21, Section::plainFTP},
        ProtocolSwitch{"ftpToImplicit", TransferProtocol::ftp, 21, TransferProtocol::ftpsImplicit, 990,
                       Section::certificate},
        ProtocolSwitch{"implicitToScp", TransferProtocol::ftpsImplicit, 990, TransferProtocol::scp, 22,
                       Section::commands},
        ProtocolSwitch{"implicitToExplicit", TransferProtocol::ftpsImplicit, 990,
                       TransferProtocol::ftpsExplicit, 21, Section::certificate},
        ProtocolSwitch{"sftpOn2222ToFtp", TransferProtocol::sftp, 2222, TransferProtocol::ftp, 2222,
                       Section::plainFTP},
        ProtocolSwitch{"ftpOn2121ToImplicit", TransferProtocol::ftp, 2121, TransferProtocol::ftpsImplicit,
                       2121, Section::certificate},
        ProtocolSwitch{"sftpOn990IsADefaultPort", TransferProtocol::sftp, 990, TransferProtocol::scp, 22,
                       Section::commands},
        ProtocolSwitch{"zeroStays", TransferProtocol::sftp, 0, TransferProtocol::ftp, 0, Section::plainFTP}),
    [](const auto &info) { return std::string(info.param.label); });

// The consent to an unencrypted connection belongs to one stay on plain FTP. Leaving for another
// protocol withdraws it in the profile, so that coming back asks again; the consent to remote
// commands behaves differently and is kept.
TEST_F(ProfileEditorTest, PlainFTPNeedsTheAcknowledgementAndLosesItOnLeaving)
{
    auto opened = editor(completeProfile());
    pickProtocol(*opened, TransferProtocol::ftp);
    EXPECT_FALSE(canSaveAndTest(*opened));
    EXPECT_TRUE(opened->shownHints().isEmpty()) << "the toggle and its note stand for the hint";
    opened->controls().acknowledgeToggle->setChecked(true);
    EXPECT_TRUE(canSaveAndTest(*opened));

    pickProtocol(*opened, TransferProtocol::ftp); // choosing the same protocol keeps the consent
    EXPECT_TRUE(opened->profile().acknowledgedUnencrypted);
    pickProtocol(*opened, TransferProtocol::ftpsImplicit);
    EXPECT_FALSE(opened->profile().acknowledgedUnencrypted);
    // The port has moved with each switch, from 22 to 21 and on to 990, so withdrawing the consent
    // does not get in the way of the port rule.
    EXPECT_EQ(opened->profile().endpoint.port, 990);
    pickProtocol(*opened, TransferProtocol::ftp);
    EXPECT_FALSE(opened->controls().acknowledgeToggle->isChecked());
    EXPECT_FALSE(canSaveAndTest(*opened));
}

// The field's text and the port in the profile are kept apart on purpose: "0022" stays as typed
// while the port is 22. A port of 0 stands for text without a usable number, whether it is empty
// or too long.
struct PortText {
    const char *label;
    QString typed;
    QString kept;
    std::int64_t port;
};

void PrintTo(const PortText &row, std::ostream *out)
{
    *out << row.label;
}

class PortFilterTest : public ProfileEditorTest, public testing::WithParamInterface<PortText> {};

// Filtering and range checking are separate steps. The filter only drops characters, so 65536
// stays in the field for the user to correct, and the range check then shows the hint and blocks
// both buttons.
TEST_P(PortFilterTest, OnlyASCIIDigitsStayAndTheirValueIsThePort)
{
    auto opened = editor(completeProfile());
    opened->controls().portEdit->setText(GetParam().typed);
    EXPECT_EQ(opened->controls().portEdit->text(), GetParam().kept);
    EXPECT_EQ(opened->profile().endpoint.port, GetParam().port);
    EXPECT_EQ(opened->profile().endpoint.host, "127.0.0.1");
    const bool usable = GetParam().port >= 1 && GetParam().port <= 65535;
    EXPECT_EQ(opened->shownHints().contains(portHint), !usable);
    EXPECT_EQ(canSaveAndTest(*opened), usable);
}

// The Arabic-Indic and fullwidth rows are decimal digits to Unicode, so a filter built on a
// general digit test would let them through. Twenty nines exceed the largest 64-bit value,
// 9223372036854775807, so the text stays but the port is 0; that largest value itself is still
// read exactly. In " -22 " the sign and the blanks go, which leaves 22 and no negative port.
INSTANTIATE_TEST_SUITE_P(
    ProfileEditor, PortFilterTest,
    testing::Values(PortText{"letterInside", "22a1", "221", 221}, PortText{"empty", "", "", 0},
                    PortText{"highest", "65535", "65535", 65535},
                    PortText{"tooHigh", "65536", "65536", 65536}, PortText{"zero", "0", "0", 0},
                    PortText{"leadingZeros", "0022", "0022", 22},
                    PortText{"superscriptTwo", QString::fromUtf8("2\u00B22"), "22", 22},
                    PortText{"arabicIndicDigits", QString::fromUtf8("\u0662\u0662"), "", 0},
                    PortText{"fullwidthDigits", QString::fromUtf8("\uFF12\uFF12"), "", 0},
                    PortText{"signAndSpaces", " -22 ", "22", 22},
                    PortText{"beyond64Bits", "99999999999999999999", "99999999999999999999", 0},
                    PortText{"largest64Bit", "9223372036854775807", "9223372036854775807",
                             std::numeric_limits<std::int64_t>::max()}),
    [](const auto &info) { return std::string(info.param.label); });

// Unlike setText(), typing runs the filter after every key, each time on a field that was already
// filtered. The text goes 2, 2, 22, 22, 221, and the cursor has to stand at the end after each
// step, or the next digit would land in the wrong place.
TEST_F(ProfileEditorTest, TypingInThePortFieldKeepsTheCursorAfterTheKeptDigits)
{
    auto opened = editor(completeProfile());
    // The complete profile starts with 22 in this field, which would otherwise stand among the
    // typed digits.
    opened->controls().portEdit->clear();
    opened->show();
    opened->controls().portEdit->setFocus();
    QTest::keyClicks(opened->controls().portEdit, "2a2x1");
    EXPECT_EQ(opened->controls().portEdit->text(), "221");
    EXPECT_EQ(opened->controls().portEdit->cursorPosition(), 3);
    EXPECT_EQ(opened->profile().endpoint.port, 221);
}

// A method the new protocol cannot use is neither replaced nor forgotten. The profile keeps it,
// the picker shows nothing, and the hint blocks both buttons until the user picks a method, so the
// way of signing in never changes unnoticed.
TEST_F(ProfileEditorTest, SSHOnlyMethodsLeaveThePickerOverFTPButStayInTheProfile)
{
    auto opened = editor(completeProfile());
    EXPECT_EQ(opened->controls().methodPicker->count(), 4);
    pickMethod(*opened, AuthMethod::agent);
    EXPECT_EQ(
        opened->shownMethodNote(),
        "The keys in the running ssh-agent are offered to the server. Corvane never sees the private key.");
    // The agent needs no text from the user, so the secret's field and its toggle are hidden, and
    // an empty secret does not hold back Save or Test.
    EXPECT_FALSE(opened->controls().savesSecretToggle->isVisibleTo(opened.get()));
    EXPECT_FALSE(opened->controls().secretEdit->isVisibleTo(opened.get()));
    EXPECT_TRUE(canSaveAndTest(*opened));

    pickProtocol(*opened, TransferProtocol::ftpsExplicit);
    EXPECT_EQ(opened->controls().methodPicker->count(), 2);
    EXPECT_EQ(opened->controls().methodPicker->currentIndex(), -1)
        << "the picker shows no method it does not offer";
    EXPECT_EQ(opened->profile().authMethod, AuthMethod::agent);
    EXPECT_EQ(opened->shownHints(), QStringList{methodHint});
    EXPECT_FALSE(canSaveAndTest(*opened));

    pickMethod(*opened, AuthMethod::password);
    EXPECT_TRUE(opened->shownHints().isEmpty());
    EXPECT_TRUE(canSaveAndTest(*opened));
    // Back on SFTP the methods that need SSH are offered again. If they were not, pickMethod()
    // would record a failure here.
    pickProtocol(*opened, TransferProtocol::sftp);
    pickMethod(*opened, AuthMethod::keyboardInteractive);
    EXPECT_EQ(opened->shownMethodNote(),
              "The server's own questions, such as a password and a one-time code, "
              "are asked each time you connect. Nothing is saved.");
}

// Opens the chooser twice, first cancelled and then accepted, with the .ssh folder created in
// between, so both starting folders are seen. A private key sign-in counts as incomplete until a
// path is recorded.
TEST_F(ProfileEditorTest, APrivateKeyWithoutAFileAsksForOneThroughAFileDialog)
{
    test::TempFolder folder;
    // The chooser opens in the home folder, or in ~/.ssh once there is one, with hidden files shown.
    const auto home = folder / "a-home-folder-with-a-rather-long-name";
    std::filesystem::create_directories(home);
    // The editor has to look up the home folder when the chooser opens, so the variable is set
    // before the first click and stays set to the end of the test. Without it the result would
    // depend on the account running the tests.
    const test::EnvironmentOverride homeVariable("HOME", home.string());
    // Only the path is formed here. The .ssh folder must not exist yet, because the first chooser
    // is expected to open in the home folder itself.
    const auto key = home / ".ssh" / "id_ed25519_for_the_build_host";

    auto opened = editor(completeProfile());
    opened->show();
    pickMethod(*opened, AuthMethod::privateKey);
    EXPECT_EQ(opened->controls().keyPathLabel->text(), "None selected");
    // The text that stands for a missing file is drawn in the placeholder colour, so it does not
    // read as a path. Once a file is chosen, the label has to go back to the normal text colour.
    EXPECT_EQ(opened->controls().keyPathLabel->palette().color(QPalette::WindowText),
              opened->palette().color(QPalette::PlaceholderText));
    EXPECT_EQ(opened->shownHints(), QStringList{keyHint});
    EXPECT_EQ(opened->controls().savesSecretToggle->text(), "Save the passphrase in the keyring");
    EXPECT_FALSE(canSaveAndTest(*opened));

    QFileDialog *chooser = nullptr;
    // Clicks the button and lets events run until the editor has a visible file dialog among its
    // children. It sets chooser anew on each call, as the dialog from the first opening is not
    // used again.
    const auto chooserOpens = [&] {
        opened->controls().chooseKeyButton->click();
        return QTest::qWaitFor([&] {
            chooser = opened->findChild<QFileDialog *>();
            return chooser && chooser->isVisible();
        });
    };
    ASSERT_TRUE(chooserOpens());
    EXPECT_EQ(chooser->windowTitle(),
              "Choose the private key file. Corvane records where it is and never copies it.");
    EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(chooser->directory().absolutePath().toStdString(), home.string());
    EXPECT_TRUE(chooser->filter().testFlag(QDir::Hidden));
    chooser->reject();
    EXPECT_EQ(opened->profile().privateKeyPath, std::nullopt) << "a cancelled chooser changes nothing";
    // Objects given up with deleteLater() go only when such events are handled. Handling them now
    // keeps findChild() from returning the cancelled chooser on the second opening.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    std::filesystem::create_directories(key.parent_path());
    std::ofstream(key) << "not read by the editor";
    // The key has no permissions at all, which fits the editor's part in this: it records the path
    // and has no need of the contents.
    std::filesystem::permissions(key, std::filesystem::perms::none);
    ASSERT_TRUE(chooserOpens());
    EXPECT_EQ(chooser->directory().absolutePath().toStdString(), (home / ".ssh").string());
    EXPECT_TRUE(chooser->filter().testFlag(QDir::Hidden));
    if (QWidget *focused = chooser->focusWidget())
        focused->clearFocus(); // a name field with the keyboard keeps what was typed in it
    chooser->selectFile(QString::fromStdString(key.string()));
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog *>(chooser)->accept();
    EXPECT_EQ(opened->profile().privateKeyPath, key.string());
    EXPECT_TRUE(opened->shownHints().isEmpty());
    EXPECT_TRUE(canSaveAndTest(*opened));
    // The home folder's long name makes the path too wide for the label. The cut is made at the
    // front, because the file name at the end is what tells one key from another.
    const QString shown = opened->controls().keyPathLabel->text();
    EXPECT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("id_ed25519_for_the_build_host")) << shown.toStdString();
    EXPECT_EQ(opened->controls().keyPathLabel->palette().color(QPalette::WindowText),
              opened->palette().color(QPalette::WindowText));

    // The path is kept under the password method, so going back to the private key does not ask
    // for the file again.
    pickMethod(*opened, AuthMethod::password);
    EXPECT_EQ(opened->profile().privateKeyPath, key.string()) << "the method alone changes";
}

// No authority file means the system's own authorities, and that state is a null path, not an
// empty string. Clearing has to bring back exactly this, and the clear button shows only while
// there is something to clear.
TEST_F(ProfileEditorTest, AChosenCertificateAuthorityCanBeClearedAgain)
{
    test::TempFolder folder;
    std::ofstream(folder / "ca.pem") << "-----BEGIN CERTIFICATE-----\n";
    ConnectionProfile profile = completeProfile();
    profile.endpoint = {"127.0.0.1", 990, TransferProtocol::ftpsImplicit};
    auto opened = editor(profile);
    opened->show();
    EXPECT_EQ(opened->controls().caPathLabel->text(), "Use the system's trusted authorities");
    EXPECT_FALSE(opened->controls().clearCAButton->isVisible());

    opened->controls().chooseCAButton->click();
    auto *chooser = opened->findChild<QFileDialog *>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->windowTitle(), "Choose the certificate authority file for this server.");
    chooser->selectFile(QString::fromStdString((folder / "ca.pem").string()));
    static_cast<QDialog *>(chooser)->accept();
    EXPECT_EQ(opened->profile().caBundlePath, (folder / "ca.pem").string());
    EXPECT_TRUE(opened->controls().clearCAButton->isVisible());

    opened->controls().clearCAButton->click();
    EXPECT_EQ(opened->profile().caBundlePath, std::nullopt);
    EXPECT_FALSE(opened->controls().clearCAButton->isVisible());
    pickProtocol(*opened, TransferProtocol::sftp);
    EXPECT_FALSE(opened->isSectionShown(Section::certificate));
}

// The jump host stays in the profile when the protocol changes, even though FTPS cannot use it.
// The route section, normally without use here, stays open for as long as such a jump host is set
// and closes once the direct route is chosen.
TEST_F(ProfileEditorTest, AJumpHostTheProtocolCannotUseBlocksUntilTheRouteIsDirect)
{
    ConnectionProfile bastion = completeProfile("Bastion");
    auto opened = editor(completeProfile(), {bastion});
    opened->controls().jumpPicker->setCurrentIndex(1);
    EXPECT_TRUE(canSaveAndTest(*opened));

    pickProtocol(*opened, TransferProtocol::ftpsExplicit);
    EXPECT_EQ(opened->profile().jumpProfileID, bastion.id());
    EXPECT_FALSE(canSaveAndTest(*opened));
    EXPECT_TRUE(opened->shownHints().isEmpty()) << "no hint of its own";
    ASSERT_TRUE(opened->isSectionShown(Section::route)) << "so that the user can choose Directly";
    opened->controls().jumpPicker->setCurrentIndex(0);
    EXPECT_TRUE(canSaveAndTest(*opened));
    EXPECT_FALSE(opened->isSectionShown(Section::route));
}

// The only saved server is the edited one, so the picker has no jump host to offer, which
// elsewhere hides the section. Here the profile names a jump host, so the section is shown all the
// same, with no row selected, and row 0 clears it.
TEST_F(ProfileEditorTest, AServerNamedAsItsOwnJumpHostShowsTheHintUntilAnotherRouteIsChosen)
{
    ConnectionProfile profile = completeProfile();
    profile.jumpProfileID = profile.id();
    auto opened = editor(profile, {profile});
    ASSERT_TRUE(opened->isSectionShown(Section::route));
    EXPECT_EQ(opened->controls().jumpPicker->currentIndex(), -1) << "itself is not offered";
    EXPECT_EQ(opened->shownHints(), QStringList{jumpHint});
    EXPECT_FALSE(canSaveAndTest(*opened));
    opened->controls().jumpPicker->setCurrentIndex(0);
    EXPECT_TRUE(canSaveAndTest(*opened));
}

// SCP cannot be used without this consent, so it blocks with a hint. Unlike the acknowledgement
// for plain FTP, it survives a change of protocol, because SFTP has a use for it as well.
TEST_F(ProfileEditorTest, SCPNeedsConsentToCommandsWhichOutlivesTheSwitchToSFTP)
{
    auto opened = editor(completeProfile());
    pickProtocol(*opened, TransferProtocol::scp);
    EXPECT_EQ(opened->shownHints(), QStringList{scpHint});
    EXPECT_FALSE(canSaveAndTest(*opened));
    opened->controls().commandsToggle->setChecked(true);
    EXPECT_TRUE(canSaveAndTest(*opened));
    pickProtocol(*opened, TransferProtocol::sftp);
    EXPECT_TRUE(opened->profile().allowsRemoteCommands);
    EXPECT_TRUE(opened->controls().commandsToggle->isChecked());
    EXPECT_TRUE(canSaveAndTest(*opened)) << "SFTP works without the consent, and with it";
}

struct CommandsRow {
    const char *label;
    TransferProtocol protocol;
    QString notePrefix; // empty: the section is hidden
};

void PrintTo(const CommandsRow &row, std::ostream *out)
{
    *out << row.label;
}

class CommandsSectionTest : public ProfileEditorTest, public testing::WithParamInterface<CommandsRow> {};

// The consent is offered wherever Corvane may run a command: SCP needs it, SFTP gains from it; each says
// what it enables there.
TEST_P(CommandsSectionTest, OffersTheConsentWithTheProtocolsOwnNote)
{
    auto opened = editor(completeProfile());
    pickProtocol(*opened, GetParam().protocol);
    const bool offered = !GetParam().notePrefix.isEmpty();
    EXPECT_EQ(opened->isSectionShown(Section::commands), offered);
    QStringList notes;
    // All labels of the window are searched, and only those that would be seen are kept. Exactly
    // one note may remain, so a note left over from the other protocol fails the test even when
    // the right one is there too.
    for (const QLabel *label : opened->findChildren<QLabel *>())
        if (label->isVisibleTo(opened.get()) &&
            (label->text().startsWith("SCP cannot") || label->text().startsWith("SFTP works")))
            notes.append(label->text());
    if (!offered) {
        EXPECT_TRUE(notes.isEmpty()) << notes.join('\n').toStdString();
        return;
    }
    ASSERT_EQ(notes.size(), 1) << notes.join('\n').toStdString();
    EXPECT_TRUE(notes.front().startsWith(GetParam().notePrefix)) << notes.front().toStdString();
    EXPECT_TRUE(opened->controls().commandsToggle->isVisibleTo(opened.get()));
    EXPECT_EQ(opened->controls().commandsToggle->text(), "Allow Corvane to run commands on this server");
}

INSTANTIATE_TEST_SUITE_P(
    ProfileEditor, CommandsSectionTest,
    testing::Values(CommandsRow{"scp", TransferProtocol::scp, "SCP cannot list folders, rename or delete."},
                    CommandsRow{"sftp", TransferProtocol::sftp,
                                "SFTP works without this. With it, Corvane also hashes files on the server"},
                    CommandsRow{"ftp", TransferProtocol::ftp, {}},
                    CommandsRow{"ftpsExplicit", TransferProtocol::ftpsExplicit, {}}),
    [](const auto &info) { return std::string(info.param.label); });

// The two optional values differ in meaning. For a save, null means that the toggle was off, and
// an empty string that it was on with nothing typed, which the second row's label describes as
// keeping the stored secret. For a test, an empty field gives null, whatever the toggle says.
struct SecretCase {
    const char *label;
    AuthMethod method;
    QString typed;
    bool savesSecret;
    AuthMethod methodAtSave;
    std::optional<std::string> saved;
    std::optional<std::string> tested;
};

void PrintTo(const SecretCase &row, std::ostream *out)
{
    *out << row.label;
}

class SecretHandedOnTest : public ProfileEditorTest, public testing::WithParamInterface<SecretCase> {};

// Test and Save take the same field by different rules, so both buttons are pressed on the same
// state. The earlier credential reference has to come through unchanged in each case, including
// those where no secret is handed on.
TEST_P(SecretHandedOnTest, SaveHandsOnTheTypedTextWhileTheToggleIsOnAndTestWheneverItIsNotEmpty)
{
    ConnectionProfile profile = completeProfile();
    // The private key method is incomplete without a path, and both buttons would then be
    // disabled, so every row gets one.
    profile.privateKeyPath = "/home/deploy/.ssh/id_ed25519";
    profile.credentialRef = CredentialRef{"profile-earlier"};
    auto opened = editor(profile);
    pickMethod(*opened, GetParam().method);
    opened->controls().secretEdit->setText(GetParam().typed);
    opened->controls().savesSecretToggle->setChecked(GetParam().savesSecret);
    // The method can change after the secret was typed. In the agent row the field is hidden by
    // now, yet its text still goes to both callbacks.
    pickMethod(*opened, GetParam().methodAtSave);

    // The test is left unanswered, which does not hold back the save that follows.
    opened->controls().testButton->click();
    ASSERT_EQ(tests.calls.size(), 1u);
    EXPECT_EQ(tests.calls[0].secret, GetParam().tested);
    opened->controls().saveButton->click();
    ASSERT_EQ(saves.calls.size(), 1u);
    EXPECT_EQ(saves.calls[0].secret, GetParam().saved);
    EXPECT_EQ(saves.calls[0].profile.credentialRef, profile.credentialRef);
}

// The toggleOff row shows the difference between the two rules: the same typed text gives null for
// the save and the full text for the test. The last row shows that the secret is handed on as
// UTF-8: its six letters become ten bytes, as four of them take two each.
INSTANTIATE_TEST_SUITE_P(
    ProfileEditor, SecretHandedOnTest,
    testing::Values(SecretCase{"typedPassword", AuthMethod::password, "s3cret pass", true,
                               AuthMethod::password, "s3cret pass", "s3cret pass"},
                    SecretCase{"emptyFieldKeepsTheSavedOne", AuthMethod::password, "", true,
                               AuthMethod::password, "", std::nullopt},
                    SecretCase{"toggleOff", AuthMethod::password, "s3cret pass", false, AuthMethod::password,
                               std::nullopt, "s3cret pass"},
                    SecretCase{"passphrase", AuthMethod::privateKey, "phrase", true, AuthMethod::privateKey,
                               "phrase", "phrase"},
                    SecretCase{"leftInPlaceUnderTheAgent", AuthMethod::password, "s3cret pass", true,
                               AuthMethod::agent, "s3cret pass", "s3cret pass"},
                    SecretCase{"unicode", AuthMethod::password, QString::fromUtf8("zażółć"), true,
                               AuthMethod::password, "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87",
                               "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"}),
    [](const auto &info) { return std::string(info.param.label); });

// The expected profile is the original with just two fields changed, and the comparison covers the
// whole profile. A field the form has no control for, such as the group or the local folder, would
// therefore be noticed if the editor built a new profile instead of changing its copy.
TEST_F(ProfileEditorTest, SaveHandsOnTheWorkingCopyWithTheFieldsTheFormDoesNotShow)
{
    ConnectionProfile profile = completeProfile();
    profile.credentialRef = CredentialRef{"shared-ref"};
    profile.localPath = "/home/deploy/site";
    profile.groupID = Uuid::random();
    profile.environment = ServerEnvironment::staging;
    auto opened = editor(profile);
    EXPECT_EQ(opened->controls().environmentPicker->currentText(), "staging");
    opened->controls().environmentPicker->setCurrentIndex(2);
    opened->controls().remotePathEdit->setText("/srv/www");
    EXPECT_EQ(opened->controls().remotePathEdit->placeholderText(), "Home folder on the server");

    opened->controls().saveButton->click();
    ASSERT_EQ(saves.calls.size(), 1u);
    ConnectionProfile expected = profile;
    expected.environment = ServerEnvironment::production;
    expected.remotePath = "/srv/www";
    EXPECT_EQ(saves.calls[0].profile, expected);
}

// The save callback answers with a message when the save was refused and with null when it went
// through. Only null closes the window; after a message everything stays, so the user can press
// Save again without typing anything twice.
TEST_F(ProfileEditorTest, ARefusedSaveKeepsTheWindowTheEditsAndTheSecret)
{
    auto opened = editor(completeProfile());
    opened->show();
    opened->controls().secretEdit->setText("typed");
    opened->controls().saveButton->click();
    ASSERT_EQ(saves.calls.size(), 1u);
    EXPECT_FALSE(opened->controls().saveButton->isEnabled()) << "one save at a time";
    saves.answer(QString("The server could not be saved: disk I/O error"));
    // The answer reaches the editor through the event loop, so the button is waited for and not
    // checked straight after answer().
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened->controls().saveButton->isEnabled(); }));
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->saveFailure(), "The server could not be saved: disk I/O error");
    EXPECT_EQ(opened->controls().secretEdit->text(), "typed");
    EXPECT_EQ(opened->profile().name, "Build host");

    opened->controls().saveButton->click();
    ASSERT_EQ(saves.calls.size(), 2u);
    EXPECT_EQ(saves.calls[1].secret, "typed");
    saves.answer(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened->isVisible(); }));
    EXPECT_EQ(opened->result(), QDialog::Accepted);
    EXPECT_TRUE(opened->controls().secretEdit->text().isEmpty()) << "the typed secret goes with the window";
}

// A cancelled future finishes without a result, so it is neither a success nor a refusal. The
// editor has to enable Save again without showing a message, and must not wait for a result that
// never comes.
TEST_F(ProfileEditorTest, ASaveThatEndsWithoutAnAnswerKeepsTheWindowOpen)
{
    auto opened = editor(completeProfile());
    opened->show();
    opened->controls().saveButton->click();
    saves.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened->controls().saveButton->isEnabled(); }));
    EXPECT_TRUE(opened->isVisible());
    EXPECT_TRUE(opened->saveFailure().isEmpty());
}

// A result belongs to the test that gave it, not to the fields as they are now, so edits do not
// clear it. It is replaced when the next test answers, not when that test starts.
TEST_F(ProfileEditorTest, ATestResultStaysThroughEditsUntilTheNextTestAnswers)
{
    auto opened = editor(completeProfile());
    opened->show();
    opened->controls().testButton->click();
    EXPECT_TRUE(opened->isTesting());
    EXPECT_FALSE(opened->controls().testButton->isEnabled());
    EXPECT_TRUE(opened->controls().saveButton->isEnabled()) << "saving stays possible during a test";
    opened->controls().hostEdit->setText("127.0.0.2");
    EXPECT_EQ(tests.calls[0].profile.endpoint.host, "127.0.0.1") << "the test took the copy as it was";
    tests.answer("Connected. /home/deploy lists 3 items.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened->isTesting(); }));
    EXPECT_EQ(opened->testResult(), "Connected. /home/deploy lists 3 items.");
    EXPECT_TRUE(opened->controls().testButton->isEnabled());

    opened->controls().nameEdit->setText("Renamed");
    EXPECT_EQ(opened->testResult(), "Connected. /home/deploy lists 3 items.");
    opened->controls().testButton->click();
    EXPECT_EQ(opened->testResult(), "Connected. /home/deploy lists 3 items.") << "shown while the next runs";
    tests.answer("Could not connect.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened->isTesting(); }));
    EXPECT_EQ(opened->testResult(), "Could not connect.");
}

// Stopping ends the test for the editor at once, without waiting for the callback, and cancels the
// future it was given. The window then has to tell a late end of the old test from the answer of a
// new one.
TEST_F(ProfileEditorTest, AStoppedTestSaysSoAndItsLateLineIsDropped)
{
    auto opened = editor(completeProfile());
    opened->show();
    EXPECT_FALSE(opened->controls().stopTestButton->isVisible()) << "nothing to stop";
    opened->controls().testButton->click();
    EXPECT_TRUE(opened->controls().stopTestButton->isVisible());
    opened->controls().stopTestButton->click();
    EXPECT_FALSE(opened->isTesting());
    EXPECT_TRUE(tests.calls[0].promise->isCanceled()) << "the test itself is stopped, not only waited for";
    EXPECT_EQ(opened->testResult(), "The test was stopped. Nothing was saved.");
    EXPECT_FALSE(opened->controls().stopTestButton->isVisible());
    EXPECT_TRUE(opened->controls().testButton->isEnabled());
    EXPECT_TRUE(opened->isVisible()) << "stopping the test keeps the window";

    // The stopped test answers late, while a new one runs: only the new one's line is shown.
    opened->controls().testButton->click();
    ASSERT_EQ(tests.calls.size(), 2u);
    // Answers the first call directly, since answer() would go to the latest one. The new test has
    // to be still running afterwards and the text unchanged, so the end of the old future must not
    // be taken for the end of the new one.
    tests.calls[0].promise->addResult(QString("Connected. / lists 0 items."));
    tests.calls[0].promise->finish();
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_TRUE(opened->isTesting());
    EXPECT_EQ(opened->testResult(), "The test was stopped. Nothing was saved.");
    tests.answer("Could not connect.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened->isTesting(); }));
    EXPECT_EQ(opened->testResult(), "Could not connect.");
}

// The recorder shares ownership of the promise, so it can still be answered after the editor is
// gone. There is no window left to look at; the test passes if delivering the late answer gets
// through without touching the destroyed editor.
TEST_F(ProfileEditorTest, ATestAnsweringAfterTheWindowWentChangesNothing)
{
    auto opened = editor(completeProfile());
    opened->controls().testButton->click();
    opened.reset();
    tests.answer("Connected. / lists 0 items.");
    ASSERT_TRUE(test::postedWorkDelivered());
    SUCCEED();
}

TEST_F(ProfileEditorTest, ReturnSavesAndEscapeCancelsWithoutSaving)
{
    auto opened = editor(completeProfile());
    opened->show();
    opened->activateWindow();
    // Push buttons in a QDialog are autoDefault unless told otherwise, and such a button can take
    // over Return when it has the focus. Only Save may have either property, so that Return cannot
    // start a test or open a chooser.
    for (QPushButton *button : opened->findChildren<QPushButton *>())
        EXPECT_EQ(button->isDefault() || button->autoDefault(), button == opened->controls().saveButton)
            << button->text().toStdString();
    opened->controls().nameEdit->setFocus();
    QTest::keyClick(opened->controls().nameEdit, Qt::Key_Return);
    EXPECT_EQ(saves.calls.size(), 1u);

    // The second editor writes to the same recorder, so a count that is still 1 after Escape shows
    // that cancelling saved nothing.
    auto cancelled = editor(completeProfile());
    cancelled->show();
    cancelled->controls().secretEdit->setText("typed");
    QTest::keyClick(cancelled->controls().nameEdit, Qt::Key_Escape);
    EXPECT_FALSE(cancelled->isVisible());
    EXPECT_EQ(cancelled->result(), QDialog::Rejected);
    EXPECT_EQ(saves.calls.size(), 1u);
    EXPECT_TRUE(cancelled->controls().secretEdit->text().isEmpty());
    EXPECT_FALSE(cancelled->controls().secretEdit->isUndoAvailable()) << "undo would bring the secret back";
}

// The window can be cancelled while a save is running, and the save may still succeed. That late
// success must not close the window a second time or turn its result into an accepted one, so the
// spy has to count exactly one finish.
TEST_F(ProfileEditorTest, ASaveThatAnswersAfterCancelLeavesTheWindowCancelled)
{
    auto opened = editor(completeProfile());
    opened->show();
    QSignalSpy finished(opened.get(), &QDialog::finished);
    opened->controls().saveButton->click();
    opened->controls().cancelButton->click();
    saves.answer(std::nullopt);
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(opened->result(), QDialog::Rejected);
}

// Return works by pressing the default button, and Save is disabled while hints are open. The key
// therefore neither saves nor closes the window.
TEST_F(ProfileEditorTest, ReturnDoesNotSaveAnIncompleteServer)
{
    auto opened = editor(ProfileEditor::newProfile());
    opened->show();
    QTest::keyClick(opened->controls().nameEdit, Qt::Key_Return);
    EXPECT_TRUE(saves.calls.empty());
    EXPECT_TRUE(opened->isVisible());
}

TEST_F(ProfileEditorTest, AnAssistantOffersFillingFromText)
{
    auto assistant = std::make_shared<test::FakeAssistant>();
    // Built directly, because the fixture's helper passes no assistant. Without one the button for
    // filling from text stays hidden, as the test of a new server shows.
    ProfileEditor opened(completeProfile(), {}, saves.callback(), tests.callback(), nullptr, assistant);
    ASSERT_TRUE(opened.controls().fillButton->isVisibleTo(&opened));
    EXPECT_EQ(opened.controls().fillButton->toolTip(),
              "Reads a hosting provider's mail or a note with the model on this computer.");
    opened.show();
    opened.controls().fillButton->click();
    EXPECT_NE(opened.findChild<ConnectionPasteSheet *>(), nullptr);
}

// The draft's password is used only where the field means a password. Under a private key the same
// field holds the passphrase, so the password is dropped there and the sign-in method is left as
// it was.
TEST_F(ProfileEditorTest, FillingFromTextTakesAPasswordOnlyForPasswordSignIn)
{
    // The draft names no port, so 990 in the form comes from the switch from SFTP to implicit
    // FTPS, which moves the default 22 along.
    const ConnectionDraft draft{.transferProtocol = TransferProtocol::ftpsImplicit,
                                .host = "127.0.0.1",
                                .username = "web",
                                .password = "from the mail",
                                .name = "Hosting"};
    auto opened = editor(ProfileEditor::newProfile());
    // Switched off first, so that the later check proves that a password taken from the text turns
    // saving on again and does not merely find the default.
    opened->controls().savesSecretToggle->setChecked(false);
    opened->applyConnectionDraft(draft);
    EXPECT_EQ(opened->controls().nameEdit->text(), "Hosting");
    EXPECT_EQ(opened->controls().hostEdit->text(), "127.0.0.1");
    EXPECT_EQ(opened->controls().portEdit->text(), "990");
    EXPECT_EQ(opened->controls().usernameEdit->text(), "web");
    EXPECT_EQ(opened->controls().protocolPicker->currentText(), "FTPS implicit");
    EXPECT_EQ(opened->controls().secretEdit->text(), "from the mail");
    EXPECT_TRUE(opened->controls().savesSecretToggle->isChecked());
    EXPECT_TRUE(opened->filledFromText());
    EXPECT_TRUE(saves.calls.empty()) << "filling saves nothing";

    ConnectionProfile keyed = completeProfile();
    keyed.authMethod = AuthMethod::privateKey;
    keyed.privateKeyPath = "/home/deploy/.ssh/id_ed25519";
    auto withKey = editor(keyed);
    withKey->applyConnectionDraft(draft);
    EXPECT_EQ(withKey->profile().authMethod, AuthMethod::privateKey);
    EXPECT_TRUE(withKey->controls().secretEdit->text().isEmpty());
    EXPECT_EQ(withKey->controls().nameEdit->text(), "Build host") << "a named server keeps its name";
}

} // namespace
} // namespace corvane
