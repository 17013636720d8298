/*
 * Builds the sign-in views and turns their buttons into answers. The constructors lay out the
 * request's strings as labels and fields; a press then collects what was typed and passes it to
 * the answer action. Views with typed input keep the action as a member and clear their fields on
 * both ways out, submit and Cancel, whereas the host key view has nothing to collect and copies
 * the action into its handlers.
 */
#include "Corvane/Interaction/SignInPrompts.h"

#include "Corvane/Widgets/PromptParts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

using namespace PromptParts;

namespace {

// Hands a typed secret over and leaves nothing of it in the field.
std::string takeText(QLineEdit &field)
{
    std::string text = field.text().toStdString();
    field.clear();
    return text;
}

QPushButton *cancelButton(const AnswerAction &answer)
{
    QPushButton *cancel = button(QObject::tr("Cancel"));
    // The lambda holds its own copy of the action and has no context object, so the connection
    // lasts as long as the button.
    QObject::connect(cancel, &QPushButton::clicked, [answer] { answer(answer::Cancelled{}); });
    return cancel;
}

} // namespace

// isChanged selects the icon, the wording and the label of the permanent choice; both cases offer
// the same three answers.
HostKeyView::HostKeyView(const interaction::ConfirmHostKey &request, AnswerAction answer, QWidget *parent)
    : QWidget(parent)
{
    const bool changed = request.isChanged;
    QVBoxLayout *layout = column(*this, 460);
    layout->addWidget(changed
                          ? symbolTitle(QStringLiteral("exclamationmark.triangle.fill"),
                                        tr("This server's identity has changed"), warningColor)
                          // A key: the theme's question sign reads as a character the font lacks.
                          : symbolTitle(QStringLiteral("key"), tr("This server has not been seen before")));
    layout->addWidget(label(changed
                                ? tr("The key this server presents is not the one that was accepted before. "
                                     "That happens when a server is rebuilt — and it is also what an "
                                     "interception looks like. Corvane cannot tell the two apart.")
                                : tr("Check this fingerprint against one your server's administrator gave "
                                     "you, through a channel other than this connection."),
                            TextStyle::body));
    layout->addLayout(labelledRow(tr("Algorithm"), label(QString::fromStdString(request.algorithm),
                                                         TextStyle::body, Tone::primary, Wrap::no)));
    QLabel *fingerprint = label(QString::fromStdString(request.fingerprint), TextStyle::callout);
    fingerprint->setFont(monospacedFont(TextStyle::callout));
    fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    fingerprint->setObjectName(QStringLiteral("fingerprint"));
    layout->addLayout(labelledRow(tr("Fingerprint"), fingerprint));

    QPushButton *once = button(tr("Accept for this session"));
    QPushButton *permanently = button(changed ? tr("Replace the saved identity") : tr("Accept and remember"));
    connect(once, &QPushButton::clicked, this, [answer] { answer(answer::AcceptHostKeyOnce{}); });
    connect(permanently, &QPushButton::clicked, this,
            [answer] { answer(answer::AcceptHostKeyPermanently{}); });
    QPushButton *cancel = cancelButton(answer);
    layout->addLayout(buttonRow(cancel, {once, permanently}));
    // Trust is never given by Enter alone: the default is the way out.
    makeDefault(*this, *cancel);
}

// The braces fill Asked in member order: title, ownerLabel, owner, field, savedNote. All five are
// strings, so a swapped pair would still compile.
CredentialsView::Asked CredentialsView::Asked::password(const QString &username)
{
    return {tr("Sign in"), tr("User name"), username, tr("Password"),
            tr("Saved passwords go to the keyring on this computer only.")};
}

// The key file goes into the title, and the empty ownerLabel makes the constructor leave out the
// owner row.
CredentialsView::Asked CredentialsView::Asked::passphrase(const QString &keyFile)
{
    return {tr("Passphrase for %1").arg(keyFile),
            {},
            {},
            tr("Passphrase"),
            tr("A saved passphrase goes to the keyring on this computer only.")};
}

CredentialsView::CredentialsView(const Asked &asked, AnswerAction answer, QWidget *parent)
    : QWidget(parent), answer_(std::move(answer))
{
    QVBoxLayout *layout = column(*this, 380);
    layout->addWidget(label(asked.title, TextStyle::headline));
    if (!asked.ownerLabel.isEmpty())
        layout->addLayout(
            labelledRow(asked.ownerLabel, label(asked.owner, TextStyle::body, Tone::primary, Wrap::no)));
    password_ = new QLineEdit;
    password_->setEchoMode(QLineEdit::Password);
    password_->setAccessibleName(asked.field);
    layout->addLayout(labelledRow(asked.field, password_));
    save_ = new QCheckBox(tr("Save it in the keyring"));
    save_->setChecked(true);
    layout->addWidget(save_);
    layout->addWidget(label(asked.savedNote, TextStyle::caption, Tone::secondary));

    signIn_ = button(tr("Sign in"));
    signIn_->setDefault(true);
    // The field starts empty and textChanged comes only with a change, so the disabled state has
    // to be set here once.
    signIn_->setEnabled(false);
    connect(password_, &QLineEdit::textChanged, this,
            [this](const QString &text) { signIn_->setEnabled(!text.isEmpty()); });
    connect(signIn_, &QPushButton::clicked, this, &CredentialsView::submit);
    QPushButton *cancel = button(tr("Cancel"));
    // The field is cleared before the answer, so a half-typed secret does not stay in the widget
    // while it waits for deletion.
    connect(cancel, &QPushButton::clicked, this, [this] {
        password_->clear();
        answer_(answer::Cancelled{});
    });
    layout->addLayout(buttonRow(cancel, {signIn_}));
    setFocusProxy(password_);
}

void CredentialsView::submit()
{
    // Checked here as well as through the button's enabled state, so an empty secret is never
    // answered.
    if (password_->text().isEmpty())
        return;
    // Braced initialisers run left to right, so the secret is taken first and the toggle read
    // second. Taking it empties the field, which disables the button through textChanged.
    answer::Credentials credentials{takeText(*password_), save_->isChecked()};
    answer_(std::move(credentials));
}

// Narrows the half-open range from begin to end on both sides and cuts once. For " Code: " the
// range goes from 0..7 to 1..6, which gives "Code:". Text made of blanks alone ends with begin
// equal to end and gives an empty label.
QString KeyboardInteractiveView::promptLabel(const std::string &text)
{
    const QString full = QString::fromStdString(text);
    qsizetype begin = 0;
    qsizetype end = full.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(full[begin]))
        ++begin;
    while (end > begin && blank(full[end - 1]))
        --end;
    return full.mid(begin, end - begin);
}

KeyboardInteractiveView::KeyboardInteractiveView(const interaction::KeyboardInteractive &request,
                                                 AnswerAction answer, QWidget *parent)
    : QWidget(parent), answer_(std::move(answer))
{
    QVBoxLayout *layout = column(*this, 400);
    layout->addWidget(
        label(tr("Sign in to %1").arg(QString::fromStdString(request.host)), TextStyle::headline));
    const KeyboardInteractiveChallenge &challenge = request.challenge;
    if (!challenge.name.empty())
        layout->addWidget(label(QString::fromStdString(challenge.name), TextStyle::subheadline));
    if (!challenge.instruction.empty())
        layout->addWidget(
            label(QString::fromStdString(challenge.instruction), TextStyle::callout, Tone::secondary));

    // A round may have no prompts. Then there is no grid and no focus proxy, since front() on an
    // empty vector is undefined, and Continue answers with an empty list.
    if (!challenge.prompts.empty()) {
        auto *rows = new QGridLayout;
        rows->setColumnStretch(1, 1);
        int row = 0;
        for (const KeyboardInteractivePrompt &prompt : challenge.prompts) {
            const QString text = promptLabel(prompt.text);
            auto *field = new QLineEdit;
            field->setEchoMode(prompt.echo ? QLineEdit::Normal : QLineEdit::Password);
            field->setAccessibleName(text);
            rows->addWidget(label(text, TextStyle::body, Tone::primary, Wrap::no), row, 0);
            rows->addWidget(field, row, 1);
            // The order of this list is the order of the answers: submit() reads it front to back.
            fields_.push_back(field);
            ++row;
        }
        layout->addLayout(rows);
        setFocusProxy(fields_.front());
    }
    layout->addWidget(label(tr("These answers go to this server only. They are not saved."),
                            TextStyle::caption, Tone::secondary));

    QPushButton *proceed = button(tr("Continue"));
    proceed->setDefault(true);
    connect(proceed, &QPushButton::clicked, this, &KeyboardInteractiveView::submit);
    QPushButton *cancel = button(tr("Cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        for (QLineEdit *field : fields_)
            field->clear();
        answer_(answer::Cancelled{});
    });
    layout->addLayout(buttonRow(cancel, {proceed}));
}

// Empty fields are sent as empty strings, not skipped, so each answer keeps the position of its
// prompt. With three prompts and the second left blank, the list is the first text, an empty
// string, the third text.
void KeyboardInteractiveView::submit()
{
    answer::KeyboardResponses responses;
    for (QLineEdit *field : fields_)
        responses.responses.push_back(takeText(*field));
    answer_(std::move(responses));
}

} // namespace corvane
