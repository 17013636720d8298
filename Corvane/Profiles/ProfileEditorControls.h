#pragma once

// The controls of the server editor, as a designer form's class holds them: the editor builds them and
// keeps them in line with its working copy; tests drive and read them.

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace corvane {

struct ProfileEditorControls {
    QLineEdit *nameEdit = nullptr;
    QComboBox *protocolPicker = nullptr;
    QLineEdit *hostEdit = nullptr;
    QLineEdit *portEdit = nullptr;
    QComboBox *environmentPicker = nullptr;
    QLineEdit *usernameEdit = nullptr;
    QComboBox *methodPicker = nullptr;
    QLabel *agentNote = nullptr;
    QLabel *keyboardNote = nullptr;
    QLabel *keyPathLabel = nullptr;
    QPushButton *chooseKeyButton = nullptr;
    QCheckBox *savesSecretToggle = nullptr;
    QLineEdit *secretEdit = nullptr;
    QComboBox *jumpPicker = nullptr;
    QCheckBox *commandsToggle = nullptr;
    QLineEdit *remotePathEdit = nullptr;
    QLabel *caPathLabel = nullptr;
    QPushButton *chooseCAButton = nullptr;
    QPushButton *clearCAButton = nullptr;
    QCheckBox *acknowledgeToggle = nullptr;
    QLabel *filledNotice = nullptr;
    QPushButton *fillButton = nullptr; // "Fill in from Text…", only with an assistant
    QPushButton *testButton = nullptr;
    QWidget *testSpinner = nullptr;
    // Shown while a test runs: the editor cancels the test, stops waiting for it and says so.
    QPushButton *stopTestButton = nullptr;
    QLabel *testResult = nullptr;
    QLabel *saveFailure = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *saveButton = nullptr;
};

} // namespace corvane
