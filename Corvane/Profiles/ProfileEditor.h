#pragma once

// The window in which the user creates a server or changes a saved one. It edits a working copy of one
// profile as a grouped form whose sections follow the chosen protocol and sign-in method, checks the copy
// with ConnectionProfile::validate after every edit and shows a hint under each field that fails, and offers
// three actions: test the connection (nothing is saved), save, and cancel.
//
// The editor stores nothing itself: the opener hands in one callback that saves (ProfilesModel::save) and one
// that tests (ConnectionModel::testConnection); `savingThrough` and `testingThrough` make them. A password or
// passphrase typed here goes only to those callbacks; the editor never reads a stored secret back, so its
// secret field always opens empty, and the typed text is cleared when the window closes. Key and CA files
// are only chosen here, never opened or read.
//
// A save that the profiles model refuses keeps the window open, with every edit and the typed secret, and
// shows the model's message in it; the window closes only once the profile is stored. Stopping a test, or
// closing the window while one runs, cancels the test's future, which ends the test at once; a line that
// still comes goes nowhere. GUI thread only.

#include "Corvane/Profiles/ProfileEditorControls.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QDialog>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

class ConnectionModel;
class FormGrid;
class ProfilesModel;
class TextAssistant;
struct ConnectionDraft;

class ProfileEditor : public QDialog {
    Q_OBJECT
public:
    // Stores the profile, with the typed secret when one is given (none, or an empty one, leaves a secret
    // saved earlier in force). Finishes with none once the profile is stored, else with the text that says
    // why not; a cancelled future counts as not stored, with nothing to say.
    using Save =
        std::function<QFuture<std::optional<QString>>(const ConnectionProfile &, std::optional<std::string>)>;
    // Connects with the profile as it stands (saving nothing), the typed secret used as the password or the
    // key's passphrase when one is given; finishes with one line describing the outcome.
    using Test = std::function<QFuture<QString>(const ConnectionProfile &, std::optional<std::string>)>;

    // Edits `profile`; `savedProfiles` (ProfilesModel::profiles) are offered as jump hosts, those other than
    // the profile itself that are served over SSH, in their order. `assistant`, when given, offers "Fill in
    // from Text…"; there is none on Linux.
    ProfileEditor(ConnectionProfile profile, const std::vector<ConnectionProfile> &savedProfiles, Save onSave,
                  Test onTest, QWidget *parent = nullptr,
                  std::shared_ptr<const TextAssistant> assistant = nullptr);
    ~ProfileEditor() override;

    // Opens an editor window-modal over `parent` and gives it back; it deletes itself when it closes.
    static ProfileEditor *present(QWidget *parent, ConnectionProfile profile,
                                  const std::vector<ConnectionProfile> &savedProfiles, Save onSave,
                                  Test onTest);

    // A server not saved yet: a new id, SFTP on port 22 with password sign-in, everything else empty.
    static ConnectionProfile newProfile();

    // A Save over `model`'s save: none once the profile is stored, else the model's message.
    static Save savingThrough(ProfilesModel &model);
    // A Test over `model`'s connection test.
    static Test testingThrough(ConnectionModel &model);

    // The working copy as the form stands.
    const ConnectionProfile &profile() const { return profile_; }
    // What validate() finds wrong with the working copy, in its order.
    std::vector<ConnectionProfile::ValidationError> errors() const { return profile_.validate(); }
    // The hints shown, in the form's order.
    QStringList shownHints() const;
    // The note under the sign-in method; empty while none is shown.
    QString shownMethodNote() const;
    // The last test's line; empty before the first test has answered.
    QString testResult() const;
    bool isTesting() const { return testing_; }
    // The save failure shown in the window; empty while there is none.
    QString saveFailure() const;
    // The form's sections, top to bottom.
    enum class Section {
        server,      // name, protocol, host, port, environment; no header
        signIn,      // "Sign in"
        route,       // "Route": the jump host
        commands,    // "Commands": the consent to shell commands (SCP and SFTP)
        folders,     // "Folders"
        certificate, // "Certificate": an FTPS server's private CA
        plainFTP,    // the acknowledgement of plain FTP; no header
    };
    bool isSectionShown(Section section) const;

    // Fills the form from what the assistant read in pasted text; a password found goes into the secret
    // field when the resulting method is password sign-in. Saves nothing.
    void applyConnectionDraft(const ConnectionDraft &draft);
    bool filledFromText() const { return filledFromText_; }

    // The form's controls, for tests.
    const ProfileEditorControls &controls() const { return ui_; }

    void done(int result) override;

private:
    struct Sections;
    struct Hints;

    void buildForm();
    void buildServerSection();
    void buildSignInSection();
    void buildRouteAndCommandSections();
    void buildFolderAndCertificateSections();
    void buildPlainFTPSection();
    // The assistant's notice and the save failure, under the form.
    void buildNotices();
    // A section of the form under `header`, below the ones before.
    FormGrid *addSection(Section which, const QString &header);
    // The hint of `error` in `form`, under its field or across the form. A hint under a field one types in
    // keeps its room while hidden (`keepsRoom`), so that the fields below stay put as it comes and goes with
    // each key.
    void addHint(ConnectionProfile::ValidationError error, FormGrid *form, bool underField,
                 bool keepsRoom = false);
    // A field of `form` whose text `setter` takes as it is typed.
    QLineEdit *addLineEdit(FormGrid *form, const QString &label, std::function<void(std::string)> setter);
    void buildButtons();
    void selectProtocol(TransferProtocol protocol);
    void filterPortText();
    void chooseKeyFile();
    void chooseCABundle();
    // Sets the controls that the user types into or picks from to the working copy.
    void loadControls();
    void runTest();
    void stopTest();
    void showTestResult(const QString &line);
    void saveAndClose();
    // Brings every control, section, hint and button in line with the working copy.
    void refresh();
    std::optional<std::string> typedSecret() const;

    ConnectionProfile profile_;
    std::vector<ConnectionProfile> otherServers_;
    Save onSave_;
    Test onTest_;
    std::shared_ptr<const TextAssistant> assistant_;
    bool testing_ = false;
    bool saving_ = false;
    bool filledFromText_ = false;
    bool refreshing_ = false;
    int openings_ = 0;      // counts closings, so that a test or save answering after one is dropped
    int testRuns_ = 0;      // counts tests started and stopped, so that a stopped test's line is dropped
    QFuture<QString> test_; // the test under way, cancelled when it is stopped

    std::unique_ptr<Sections> sections_;
    std::unique_ptr<Hints> hints_;
    ProfileEditorControls ui_;
};

} // namespace corvane
