/*
 * Provides the common dialog frame: a title, rows added by the sheet, a failure text and the
 * buttons. An action started by runAction() or awaitAction() takes a ticket from generation_, and
 * its result reaches showOutcome() only while that ticket is current. Success closes the sheet;
 * failure is shown and leaves it open. done() advances the generation, so results that arrive
 * after closing are dropped.
 */
#include "Corvane/Sheets/SheetFrame.h"

#include "Corvane/Sheets/SheetFocus.h"
#include "Corvane/Widgets/PromptParts.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

SheetFrame::SheetFrame(const QString &title, const QString &confirmTitle, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(20, 20, 20, 20);
    column_->setSpacing(12);

    title_ = new QLabel(title, this);
    title_->setTextFormat(Qt::PlainText);
    QFont headline = title_->font();
    headline.setBold(true);
    title_->setFont(headline);
    column_->addWidget(title_);

    failureLabel_ = new QLabel(this);
    failureLabel_->setTextFormat(Qt::PlainText);
    failureLabel_->setWordWrap(true);
    failureLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette red = failureLabel_->palette();
    red.setColor(QPalette::WindowText, QColor(0xd7, 0x26, 0x1e));
    failureLabel_->setPalette(red);
    failureLabel_->hide();
    column_->addWidget(failureLabel_);

    auto *buttons = buttonRow_ = new QHBoxLayout;
    buttons->addStretch(1);
    cancelButton_ = new QPushButton(tr("Cancel"), this);
    // Push buttons in a dialog are auto-default, so a focused Cancel would otherwise take Return
    // away from the confirm button.
    cancelButton_->setAutoDefault(false);
    buttons->addWidget(cancelButton_);
    confirmButton_ = new QPushButton(confirmTitle, this);
    confirmButton_->setDefault(true);
    buttons->addWidget(confirmButton_);
    column_->addLayout(buttons);

    // QDialog answers Escape with reject() and Return with the default button; the caret starts in the first
    // text field.
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    SheetFocus::focusOnShow(*this);
}

QString SheetFrame::failure() const
{
    // isHidden() tells whether the label itself was hidden, so a failure is also reported while
    // the sheet is not on screen.
    return failureLabel_->isHidden() ? QString() : failureLabel_->text();
}

void SheetFrame::setTitle(const QString &title)
{
    title_->setText(title);
    setWindowTitle(title);
}

void SheetFrame::addRow(QWidget *row)
{
    // The hidden failure label marks the insertion point: a new row goes just above it and pushes
    // it down, so rows keep the order of the calls and the failure stays below them.
    column_->insertWidget(column_->indexOf(failureLabel_), row);
}

void SheetFrame::addRow(QLayout *row)
{
    column_->insertLayout(column_->indexOf(failureLabel_), row);
}

void SheetFrame::addResultsAndStatus(QWidget *results, QWidget *status)
{
    addRow(PromptParts::divider());
    addRow(results);
    column_->setStretchFactor(results, 1);
    addRow(PromptParts::divider());
    // The status takes position 0 with stretch 1 and moves the constructor's spacer to position 1.
    // Setting that spacer's stretch to 0 leaves the spare width to the status.
    buttonRow_->insertWidget(0, status, 1);
    buttonRow_->setStretch(1, 0);
    cancelButton_->setText(tr("Close"));
}

void SheetFrame::runAction(Action action)
{
    // A newer action makes this ticket stale, so only the latest one can close the sheet or show a
    // failure. An error raised by the action is shown through its message, like a returned text.
    const std::int64_t ticket = generation_.advance();
    task_ = runInBackground(
        this, [action = std::move(action)](std::stop_token) { return action(); },
        [this, ticket](Outcome<std::optional<QString>> outcome) {
            if (!generation_.isCurrent(ticket))
                return;
            showOutcome(outcome.succeeded()
                            ? outcome.value()
                            : std::optional<QString>(QString::fromStdString(outcome.error().message())));
        });
}

void SheetFrame::awaitAction(const AwaitedAction &action)
{
    const std::int64_t ticket = generation_.advance();
    // Passing the sheet as context makes the continuation run on the sheet's thread, where widgets
    // may be touched.
    action().then(this, [this, ticket](const std::optional<QString> &failure) {
        if (generation_.isCurrent(ticket))
            showOutcome(failure);
    });
}

void SheetFrame::showOutcome(const std::optional<QString> &failure)
{
    if (!failure) {
        failureLabel_->clear();
        failureLabel_->hide();
        accept();
        return;
    }
    failureLabel_->setText(*failure);
    failureLabel_->show();
    // A window does not follow the height its wrapped labels need at its width: a failure longer than a line
    // grows the sheet until it shows whole.
    layout()->activate();
    const int needed = heightForWidth(width());
    // The sheet only grows: at a height of 200, a need of 236 resizes it to 236, while a need of
    // 180 leaves it alone.
    if (needed > height())
        resize(width(), needed);
}

// The call is queued on the parent, or on the application without one, because the sheet may be
// gone by the time the event loop gets to it.
void SheetFrame::closeAndHandOver(std::function<void()> handOver)
{
    accept();
    QObject *context = parentWidget() ? static_cast<QObject *>(parentWidget()) : QCoreApplication::instance();
    QMetaObject::invokeMethod(context, std::move(handOver), Qt::QueuedConnection);
}

// accept() and reject() both end here, so confirming and cancelling invalidate the ticket alike.
// The stop request does not interrupt an action that runAction() has started, since the action is
// not given the token.
void SheetFrame::done(int result)
{
    // A confirmation still under way finds a stale ticket: a closed sheet takes no outcome.
    generation_.advance();
    task_.requestStop();
    QDialog::done(result);
}

void styleAsSecondary(QLabel *label, double sizeFactor)
{
    if (sizeFactor != 1.0) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * sizeFactor);
        label->setFont(font);
    }
    QPalette palette = label->palette();
    // The placeholder colour is copied at the time of the call, so the label looks dimmer than
    // normal text.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
}

} // namespace corvane
