/*
 * Opens the profile editor in a range of states and saves a picture of each under a fixed name. A
 * test fails when the window does not appear, a connection test does not end or a picture cannot
 * be saved; how the picture looks is not compared with anything. Each test starts from a new or a
 * complete profile, opens it through the fixture, drives the form's controls and saves after each
 * state of interest. The editor's save and test callbacks come from recorders in the fixture, and
 * the test body itself supplies the answer to a connection test.
 */
#include "Corvane/Profiles/ProfileEditor.h"
#include "Corvane/Widgets/IconTheme.h"
#include "TransferCore/Assistant/ConnectionDraft.h"

#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Profiles/ProfileEditorTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/Screenshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The profile editor for a new server, for each protocol's own section, and for a key not chosen yet.
class ProfileEditorScreenshot : public testing::Test {
protected:
    // The application member is already built when this body runs, and no editor exists yet, so
    // the icons are in place before a form asks for them.
    ProfileEditorScreenshot() { IconTheme::install(); }

    std::unique_ptr<ProfileEditor> open(ConnectionProfile profile,
                                        const std::vector<ConnectionProfile> &saved = {})
    {
        auto editor =
            std::make_unique<ProfileEditor>(std::move(profile), saved, saves.callback(), tests.callback());
        editor->show();
        // A picture makes sense only once the window system has exposed the window, so every test
        // gets its editor after that.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        return editor;
    }

    // Looks the entry up by its stored value, so the order of the entries does not matter. A value
    // that is not in the list gives index -1, which clears the selection.
    static void pick(QComboBox *picker, int value) { picker->setCurrentIndex(picker->findData(value)); }

    static void save(QWidget &editor, const QString &name)
    {
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(editor, name).isEmpty()) << name.toStdString();
    }

    test::TestApplication application;
    test::RecordedSave saves;
    test::RecordedTest tests;
};

TEST_F(ProfileEditorScreenshot, NewSFTPServerWithItsHints)
{
    auto editor = open(ProfileEditor::newProfile());
    save(*editor, "profile-editor-new");
    editor->controls().nameEdit->setText("Build host");
    editor->controls().hostEdit->setText("build.internal");
    editor->controls().usernameEdit->setText("deploy");
    editor->controls().secretEdit->setText("typed");
    // Clicked only after the form is filled in. The test stays unanswered until tests.answer(), so
    // the next picture shows it running.
    editor->controls().testButton->click();
    save(*editor, "profile-editor-testing");
    tests.answer("Connected. /home/deploy lists 12 items.");
    // The answer may reach the form through the event loop, so the last picture waits until the
    // editor no longer counts as testing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isTesting(); }));
    save(*editor, "profile-editor-tested");
}

TEST_F(ProfileEditorScreenshot, PlainFTPWithTheAcknowledgement)
{
    ConnectionProfile profile = test::completeProfile("Old web space");
    auto editor = open(profile);
    pick(editor->controls().protocolPicker, static_cast<int>(TransferProtocol::ftp));
    save(*editor, "profile-editor-ftp");
}

TEST_F(ProfileEditorScreenshot, FTPSImplicitWithACAFile)
{
    ConnectionProfile profile = test::completeProfile("Files");
    profile.endpoint.transferProtocol = TransferProtocol::ftpsImplicit;
    // Set by hand because the protocol is changed in the profile itself and not through the form's
    // picker.
    profile.endpoint.port = 990;
    profile.caBundlePath = "/home/deploy/Documents/certificates/company-internal-root-ca-2026.pem";
    auto editor = open(profile);
    save(*editor, "profile-editor-ftps-ca");
}

TEST_F(ProfileEditorScreenshot, SCPWithTheCommandsSection)
{
    ConnectionProfile bastion = test::completeProfile("Bastion");
    ConnectionProfile profile = test::completeProfile("Router");
    profile.endpoint.transferProtocol = TransferProtocol::scp;
    // The second profile is passed as a saved server, so the form has another server to offer
    // besides the one being edited.
    auto editor = open(profile, {bastion});
    save(*editor, "profile-editor-scp");
    QScrollBar *scroll = editor->findChild<QScrollArea *>()->verticalScrollBar();
    // The form is taller than its scroll area can show, so a second picture is taken from the
    // bottom end.
    scroll->setValue(scroll->maximum());
    save(*editor, "profile-editor-scp-commands");
}

TEST_F(ProfileEditorScreenshot, PrivateKeyWithoutAFile)
{
    auto editor = open(test::completeProfile());
    pick(editor->controls().methodPicker, static_cast<int>(AuthMethod::privateKey));
    save(*editor, "profile-editor-key-missing");
    pick(editor->controls().methodPicker, static_cast<int>(AuthMethod::agent));
    // The protocol changes after the agent was picked, so the picture shows what the form makes of
    // a method chosen under another protocol.
    pick(editor->controls().protocolPicker, static_cast<int>(TransferProtocol::ftpsExplicit));
    save(*editor, "profile-editor-agent-over-ftps");
}

TEST_F(ProfileEditorScreenshot, FilledInFromPastedText)
{
    auto editor = open(ProfileEditor::newProfile());
    editor->applyConnectionDraft({.transferProtocol = TransferProtocol::ftpsExplicit,
                                  .host = "files.hosting.example",
                                  .username = "web123",
                                  .password = "from the mail",
                                  .name = "Hosting"});
    save(*editor, "profile-editor-filled");
}

} // namespace
} // namespace corvane
