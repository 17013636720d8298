/*
 * Builds the question panel by matching the request's type to a view. The dialog wraps an
 * InteractionSheet, and the sheet puts the optional server line above the view. The view's buttons
 * and the dialog's reject() hold copies of the same answer action, so a button and Escape reach
 * the same receiver. Focus passes through proxies from panel to sheet to view.
 */
#include "Corvane/Interaction/InteractionSheet.h"

#include "Corvane/Interaction/TransferPrompts.h"
#include "Corvane/Widgets/PromptParts.h"

#include <QGuiApplication>
#include <QVBoxLayout>

#include <type_traits>

namespace corvane {

namespace {

// Merges the lambdas' call operators into one overload set, so std::visit picks the case by the
// request's type. A request type that no case accepts does not compile.
template <class... Cases> struct Overloaded : Cases... {
    using Cases::operator()...;
};

QWidget *viewFor(const InteractionRequest &request, const AnswerAction &answer)
{
    return std::visit(
        Overloaded{
            [&](const interaction::ConfirmHostKey &hostKey) -> QWidget * {
                return new HostKeyView(hostKey, answer);
            },
            [&](const interaction::Credentials &credentials) -> QWidget * {
                return new CredentialsView(
                    CredentialsView::Asked::password(credentials.username
                                                         ? QString::fromStdString(*credentials.username)
                                                         : QObject::tr("not known")),
                    answer);
            },
            [&](const interaction::Passphrase &passphrase) -> QWidget * {
                return new CredentialsView(
                    CredentialsView::Asked::passphrase(QString::fromStdString(passphrase.keyFile)), answer);
            },
            [&](const interaction::ResolveConflict &conflict) -> QWidget * {
                return new ConflictView(conflict.path, conflict.comparison, answer);
            },
            [&](const interaction::ConfirmUnencrypted &unencrypted) -> QWidget * {
                return new UnencryptedView(unencrypted.host, answer);
            },
            [&](const interaction::KeyboardInteractive &keyboard) -> QWidget * {
                return new KeyboardInteractiveView(keyboard, answer);
            },
        },
        request);
}

} // namespace

InteractionSheet::InteractionSheet(const InteractionRequest &request, const std::optional<QString> &server,
                                   AnswerAction answer, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (server) {
        QWidget *line = PromptParts::symbolTitle(QStringLiteral("server.rack"), *server);
        line->setObjectName(QStringLiteral("serverLine"));
        line->setContentsMargins(20, 20, 20, 0);
        layout->addWidget(line);
    }
    // The view is made without a parent; addWidget() gives it to the sheet, which then owns it.
    QWidget *view = viewFor(request, answer);
    layout->addWidget(view);
    setFocusProxy(view);
}

InteractionPanel::InteractionPanel(const InteractionRequest &request, const std::optional<QString> &server,
                                   AnswerAction answer, QWidget *host)
    : QDialog(host, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), answer_(answer)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QGuiApplication::applicationDisplayName());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The dialog follows its content's size hint, so it resizes when the content does, for
    // instance when a path goes from one line to two.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // answer_ took its copy in the initializer list, so the action can be moved on here.
    auto *sheet = new InteractionSheet(request, server, std::move(answer));
    layout->addWidget(sheet);
    setFocusProxy(sheet);
}

// Does not call QDialog::reject(), which would hide the dialog while the question is still open. A
// close request ends here too, because QDialog's close handling calls reject().
void InteractionPanel::reject()
{
    answer_(answer::Cancelled{});
}

} // namespace corvane
