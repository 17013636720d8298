/*
 * Puts one line edit under live validation and passes an accepted name to one of two kinds of
 * action. Each text change runs the PathSafety check through validationMessage(), and
 * updateState() turns the answer into the message row and the button state together. On confirm
 * the same check runs again; then the awaited action is used if one was given, otherwise the plain
 * one.
 */
#include "Corvane/Sheets/NameSheet.h"

#include "Corvane/Sheets/InlineRenameEditor.h"
#include "TransferCore/PathSafety.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace corvane {

// The empty Confirm() selects the other constructor, which builds the sheet and leaves onConfirm_
// empty. confirm() looks at awaitedConfirm_ first, so the empty one is passed over when an awaited
// action is set.
NameSheet::NameSheet(const QString &title, const QString &confirmTitle, const QString &name,
                     AwaitedConfirm onConfirm, QWidget *parent)
    : NameSheet(title, confirmTitle, name, Confirm(), parent)
{
    awaitedConfirm_ = std::move(onConfirm);
}

NameSheet::NameSheet(const QString &title, const QString &confirmTitle, const QString &name,
                     Confirm onConfirm, QWidget *parent)
    : SheetFrame(title, confirmTitle, parent), onConfirm_(std::move(onConfirm))
{
    nameEdit_ = new QLineEdit(name, this);
    nameEdit_->setPlaceholderText(tr("Name"));
    nameEdit_->setAccessibleName(tr("Name"));
    nameEdit_->setFixedWidth(320);
    // A proposed name opens with its stem selected, as a rename in place does; typing replaces the stem.
    nameEdit_->setSelection(
        0, InlineRenameEditor::selectionLengthFor(name, InlineRenameEditor::Selection::beforeExtension));
    addRow(nameEdit_);

    messageRow_ = new QWidget(this);
    auto *messageLayout = new QHBoxLayout(messageRow_);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    messageLayout->setSpacing(4);
    auto *symbol = new QLabel(messageRow_);
    symbol->setPixmap(QIcon::fromTheme(QStringLiteral("dialog-information-symbolic"),
                                       style()->standardIcon(QStyle::SP_MessageBoxInformation))
                          .pixmap(14, 14));
    messageLayout->addWidget(symbol);
    messageText_ = new QLabel(messageRow_);
    messageText_->setTextFormat(Qt::PlainText);
    styleAsSecondary(messageText_, 0.95);
    messageLayout->addWidget(messageText_, 1);
    addRow(messageRow_);

    connect(nameEdit_, &QLineEdit::textChanged, this, [this] { updateState(); });
    connect(confirmButton(), &QPushButton::clicked, this, [this] { confirm(); });
    updateState();
}

QString NameSheet::messageFor(const QString &name)
{
    const std::optional<UnsafeName> unsafe = PathSafety::checkName(name.toStdString());
    if (!unsafe)
        return {};
    switch (unsafe->kind) {
    case UnsafeName::Kind::empty:
        return tr("Enter a name.");
    case UnsafeName::Kind::traversal:
        return tr("That name would point outside this folder.");
    case UnsafeName::Kind::separator:
        return tr("A name cannot contain a slash.");
    case UnsafeName::Kind::controlCharacter:
        // Leaves the switch for the general text below, which would also answer a kind that has no
        // case here.
        break;
    }
    return tr("That name contains a character that is not allowed.");
}

QString NameSheet::validationMessage() const
{
    return messageFor(nameEdit_->text());
}

QString NameSheet::shownValidationMessage() const
{
    // isHidden() tells whether the row itself was hidden; isVisible() would also be false while
    // the sheet is not yet on screen.
    return messageRow_->isHidden() ? QString() : messageText_->text();
}

void NameSheet::updateState()
{
    const QString message = validationMessage();
    messageText_->setText(message);
    messageRow_->setVisible(!message.isEmpty());
    confirmButton()->setEnabled(message.isEmpty());
}

void NameSheet::confirm()
{
    if (!validationMessage().isEmpty())
        return;
    if (awaitedConfirm_) {
        awaitAction([this, name = nameEdit_->text()] { return awaitedConfirm_(name); });
        return;
    }
    // The closure holds copies of the action and the name because it runs on the background
    // helper, where widgets must not be read.
    runAction([onConfirm = onConfirm_, name = nameEdit_->text()] { return onConfirm(name); });
}

} // namespace corvane
