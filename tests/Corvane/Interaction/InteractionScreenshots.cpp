/*
 * Saves pictures of the question panels, most of them built from fixed sample data and the host
 * key ones from what a real SSH server presents. photograph() runs one question through its whole
 * life, from asking through the exposed panel to the cancel, so the broker is free again for the
 * next. The host key test connects twice, changing the trust store in between, to get the question
 * for a new and for a changed key. The last test grabs the whole screen instead of the panel, to
 * show how the panel lies over an open sheet.
 */
#include "Corvane/Interaction/InteractionPresenter.h"
#include "Corvane/Widgets/IconTheme.h"
#include "SFTPAdapter/SFTPConnector.h"
#include "SFTPAdapter/SSHServices.h"
#include "TransferCore/Sessions/SessionCoordinator.h"

#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Interaction/InteractionTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"
#include "tests/TransferCore/Sessions/MemoryStores.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ScreenDrawn.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <future>
#include <sstream>

namespace corvane {
namespace {

// A main window with the broker and presenter wired as the application wires them; each question is put up,
// photographed as its panel and cancelled.
class InteractionScreenshot : public testing::Test {
protected:
    InteractionScreenshot()
    {
        IconTheme::install();
        window_.setWindowTitle(QStringLiteral("Corvane"));
        window_.resize(900, 620);
        window_.show();
        presenter_.watch(&window_);
    }

    // Puts `request` up, saves its panel as <name>.png and answers it `cancelled`; returns the panel's host.
    void photograph(const InteractionRequest &request, const std::optional<QString> &server, const char *name)
    {
        // The future is kept to check at the end that the cancel reached this very question.
        QFuture<InteractionAnswer> answer = center_.ask(request, server);
        ASSERT_TRUE(QTest::qWaitFor([&] { return presenter_.panel() != nullptr; }, 5000));
        InteractionPanel *panel = presenter_.panel();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(*panel, QString::fromUtf8(name)).isEmpty());
        // The token is read at the moment of answering, so it names the question now up. The local
        // variable answer does not get in the way of answer::Cancelled, because a name before ::
        // is looked up among namespaces and types only.
        center_.answer(answer::Cancelled{}, center_.token());
        // Holds without turning the event loop: answer() completes the future before it returns.
        EXPECT_TRUE(answer.isFinished());
    }

    test::TestApplication application_;
    QMainWindow window_;
    InteractionCenter center_;
    InteractionPresenter presenter_{center_};
};

TEST_F(InteractionScreenshot, EveryView)
{
    // Taken once, so the two dates of the conflict below lie exactly 26 hours apart. That is more
    // than the longest day, so they fall on different calendar dates at whatever hour the test
    // runs.
    const Date now = currentDate();
    photograph(interaction::Credentials{"deploy"}, QStringLiteral("Staging — staging.example.test"),
               "question-credentials");
    // The barest form of this question: neither a user name nor a server to show.
    photograph(interaction::Credentials{std::nullopt}, std::nullopt, "question-credentials-no-user");
    photograph(interaction::Passphrase{"~/.ssh/id_ed25519_deploy"},
               QStringLiteral("Staging — staging.example.test"), "question-passphrase");
    // One prompt of each echo kind, so the picture shows a hidden and a readable field together.
    photograph(interaction::KeyboardInteractive{"bastion.example.test",
                                                {"Two-factor sign-in",
                                                 "Enter the code from your authenticator.",
                                                 {{"Password: ", Echo::hidden},
                                                  {"Verification code: ", Echo::shown}}}},
               std::nullopt, "question-keyboard-interactive");
    photograph(interaction::ResolveConflict{"/var/www/site/assets/images/header-background@2x.png",
                                            ConflictPolicy::ask,
                                            ConflictComparison{2'450'000, now, 1'980'000,
                                                               now - std::chrono::hours(26)}},
               QStringLiteral("Web server"), "question-conflict-source-newer");
    // A path of 237 characters, 200 of them one folder name without a separator to break at. The
    // comparison is present but empty, unlike the next question, which has none at all.
    photograph(
        interaction::ResolveConflict{"/srv/" + std::string(200, 'x') + "/deep/folder/report-final-v2.pdf",
                                     ConflictPolicy::ask, ConflictComparison{}},
        std::nullopt, "question-conflict-long-path-unknown");
    photograph(interaction::ResolveConflict{"/home/ada/notes.txt", ConflictPolicy::ask, std::nullopt},
               std::nullopt, "question-conflict-no-comparison");
    photograph(interaction::ConfirmUnencrypted{"ftp.example.test"}, QStringLiteral("Old archive"),
               "question-unencrypted");
}

// The fingerprint of a public key file as OpenSSH prints it.
std::string sshKeygenFingerprint(const std::string &publicKeyFile)
{
    // ssh-keygen prints the key's bits, the fingerprint, the comment and the type, as in "256
    // SHA256:... name (ED25519)", so the second field is the one wanted. If the command prints
    // nothing, the result is empty and the caller's comparison fails.
    const test::CommandOutput output =
        test::runCommand({"ssh-keygen", "-l", "-E", "sha256", "-f", publicKeyFile});
    std::istringstream fields(output.standardOutput);
    std::string bits;
    std::string fingerprint;
    fields >> bits >> fingerprint;
    return fingerprint;
}

// The host key of the test sshd, as a new and as a changed key, asked about by the real coordinator and
// connector, and shown as the panel shows it.
TEST_F(InteractionScreenshot, HostKeyOfTheTestServer)
{
    CORVANE_REQUIRE_SSH_ACCOUNT(account);
    CORVANE_REQUIRE_SERVER_VAR(ed25519, "CORVANE_TEST_SSH_HOST_KEY_ED25519_PUB");
    CORVANE_REQUIRE_SERVER_VAR(rsa, "CORVANE_TEST_SSH_HOST_KEY_RSA_PUB");
    CORVANE_REQUIRE_SERVER_VAR(ecdsa, "CORVANE_TEST_SSH_HOST_KEY_ECDSA_PUB");
    // SSH settles the host key before the user signs in, so the question comes up although the
    // test supplies no password.
    const ConnectionProfile profile = ConnectionProfile({.id = Uuid::random(),
                                                         .name = "Test server",
                                                         .endpoint = account.endpoint,
                                                         .username = account.user,
                                                         .authMethod = AuthMethod::password,
                                                         .remotePath = "",
                                                         .environment = ServerEnvironment::development});
    // Kept in a variable of its own because the test writes a record into it between the two
    // connects, behind the coordinator's back.
    auto trust = std::make_shared<test::MemoryTrustStore>();
    SessionCoordinator coordinator(std::make_shared<SFTPConnector>(std::make_shared<SSHServices>()), trust,
                                   std::make_shared<test::MemoryCredentialStore>());
    // Off the GUI thread, as a connect runs.
    const auto hostKeyQuestion = [&]() -> std::optional<interaction::ConfirmHostKey> {
        // get() blocks this thread until the connect is over. The question comes back as the
        // connect's outcome and not through center_, so no event loop has to run meanwhile.
        const SessionOutcome outcome =
            std::async(std::launch::async, [&] { return coordinator.connect(profile, std::nullopt); }).get();
        // Both pointers reach into outcome, which ends with this call, so the question is returned
        // as a copy.
        if (const auto *question = std::get_if<outcome::NeedsInteraction>(&outcome))
            if (const auto *hostKey = std::get_if<interaction::ConfirmHostKey>(&question->request))
                return *hostKey;
        // The connect ended in some other way; the caller's has_value() check then fails the test.
        return std::nullopt;
    };

    const auto fresh = hostKeyQuestion();
    ASSERT_TRUE(fresh.has_value());
    EXPECT_FALSE(fresh->isChanged);
    // Which key is offered depends on the negotiation, so the file is picked by the algorithm
    // reported. Whatever is neither of the two names counts as ECDSA, whose names vary with the
    // curve, such as ecdsa-sha2-nistp256.
    const std::string &publicKey = fresh->algorithm == "ssh-ed25519" ? ed25519
                                   : fresh->algorithm == "ssh-rsa"   ? rsa
                                                                     : ecdsa;
    EXPECT_EQ(fresh->fingerprint, sshKeygenFingerprint(publicKey))
        << "for the " << fresh->algorithm << " key";
    photograph(*fresh, QStringLiteral("Test server — %1").arg(QString::fromStdString(account.endpoint.host)),
               "question-host-key-new");

    // Same endpoint and algorithm but another fingerprint, so the second connect meets a key that
    // contradicts the record. insert_or_assign also replaces a record that is already there.
    trust->records.insert_or_assign(
        account.endpoint, TrustRecord{account.endpoint, fresh->algorithm,
                                      "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU", currentDate()});
    const auto changed = hostKeyQuestion();
    ASSERT_TRUE(changed.has_value());
    EXPECT_TRUE(changed->isChanged);
    // The question carries the fingerprint the server presents, not the one on record.
    EXPECT_EQ(changed->fingerprint, fresh->fingerprint);
    photograph(*changed,
               QStringLiteral("Test server — %1").arg(QString::fromStdString(account.endpoint.host)),
               "question-host-key-changed");
}

// A question asked while a confirmation sheet is open sits on that sheet, on screen.
TEST_F(InteractionScreenshot, QuestionOverAnOpenSheet)
{
    auto *confirmation = new QDialog(&window_);
    auto *layout = new QVBoxLayout(confirmation);
    layout->addWidget(new QLabel(QStringLiteral("Delete 3 items from the server?")));
    layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok));
    confirmation->resize(560, 260);
    // open() returns at once, where exec() would hold the test in a loop of its own until the
    // sheet closed.
    confirmation->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(confirmation));

    QFuture<InteractionAnswer> answer =
        center_.ask(interaction::ConfirmUnencrypted{"ftp.example.test"}, QStringLiteral("Old archive"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter_.panel() != nullptr; }, 5000));
    InteractionPanel *panel = presenter_.panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_EQ(panel->parentWidget(), confirmation);
    ASSERT_TRUE(test::screenDrawn());
    // Window 0 stands for the entire screen, so the picture takes in the main window, the sheet
    // and the panel as they are stacked.
    EXPECT_FALSE(test::savePicture(QGuiApplication::primaryScreen()->grabWindow(0),
                                   QStringLiteral("question-over-sheet"))
                     .isEmpty());
    center_.answer(answer::Cancelled{}, center_.token());
    // Lets the panel's removal run to its end first, so that the check below would notice if it
    // took the sheet along.
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_TRUE(confirmation->isVisible());
}

} // namespace
} // namespace corvane
