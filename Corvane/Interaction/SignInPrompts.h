#pragma once

// The questions of an SSH sign-in: a host key to confirm, a password or a key's passphrase to type, a
// keyboard-interactive round to answer. Each view gives exactly one answer through its action when one of its
// buttons is pressed, and closes nothing: the question panel is withdrawn by the broker's token change.
// Escape belongs to the panel, which answers `cancelled` for every view. Typed secrets are cleared from the
// fields as soon as they are handed over. GUI thread.

#include "TransferCore/InteractionAnswer.h"
#include "TransferCore/InteractionRequest.h"

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace corvane {

using AnswerAction = std::function<void(InteractionAnswer)>;

// A host key not yet trusted (isChanged false) or different from the trusted one. The fingerprint is shown
// as the request gives it, selectable.
class HostKeyView final : public QWidget {
    Q_OBJECT
public:
    HostKeyView(const interaction::ConfirmHostKey &request, AnswerAction answer, QWidget *parent = nullptr);
};

// A secret to type: the password for a user, or the passphrase of a private key. "Sign in" is the default
// button and stays disabled while the field is empty; the secret is handed over exactly as typed, with the
// "Save it in the keyring" toggle as it stands.
class CredentialsView final : public QWidget {
    Q_OBJECT
public:
    // What the view asks for, in its words.
    struct Asked {
        QString title;
        QString ownerLabel; // the row above the field, naming whose secret it is; none when empty
        QString owner;
        QString field;
        QString savedNote;

        // The password of `username`.
        static Asked password(const QString &username);
        // The passphrase of the key file `keyFile`.
        static Asked passphrase(const QString &keyFile);
    };

    CredentialsView(const Asked &asked, AnswerAction answer, QWidget *parent = nullptr);

private:
    void submit();

    AnswerAction answer_;
    QLineEdit *password_;
    QCheckBox *save_;
    QPushButton *signIn_;
};

// One field per prompt, masked unless the prompt allows echo; "Continue" is the default button and always
// answers one text per prompt, in prompt order.
class KeyboardInteractiveView final : public QWidget {
    Q_OBJECT
public:
    KeyboardInteractiveView(const interaction::KeyboardInteractive &request, AnswerAction answer,
                            QWidget *parent = nullptr);

    // A prompt's label: its text without leading and trailing spaces and tabs (line breaks stay).
    static QString promptLabel(const std::string &text);

private:
    void submit();

    AnswerAction answer_;
    std::vector<QLineEdit *> fields_;
};

} // namespace corvane
