/*
 * Carries a one-line request to the assistant and applies the answer to the sheet around it. The
 * button and Return both lead to startFill(), which hands copies of its inputs to a background
 * request. The answer returns on the GUI thread as a closure to run or a sentence to show, and
 * either way ends in finish(). working_ and message_ hold the state; updateState() derives the
 * button, spinner and label from them, so it must follow a change to either.
 */
#include "Corvane/Assistant/AssistantRequestField.h"

#include "Corvane/Widgets/BusyIndicator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

AssistantRequestField::AssistantRequestField(const QString &prompt, const QString &help, Fill fill,
                                             LazyAssistant assistant, QWidget *parent)
    : QWidget(parent), assistant_(assistant.get()), fill_(std::move(fill)), help_(help)
{
    // Returning here leaves edit_, spinner_, fillButton_ and messageLabel_ null, so the accessors
    // give null and updateState() must not run. startFill() tests assistant_ before it touches a
    // child for the same reason.
    if (assistant_ == nullptr) {
        // Absent, not disabled: nothing is built and nothing shows.
        setVisible(false);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        return;
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    column->addLayout(row);

    auto *stars = new QLabel(this);
    stars->setPixmap(assistantSymbol().pixmap(16, 16));
    stars->setAccessibleName({});
    stars->setFocusPolicy(Qt::NoFocus);
    row->addWidget(stars);

    edit_ = new QLineEdit(this);
    edit_->setPlaceholderText(prompt);
    edit_->setAccessibleName(prompt);
    edit_->installEventFilter(this);
    row->addWidget(edit_, 1);

    spinner_ = new BusyIndicator(this);
    spinner_->setFixedSize(16, 16);
    spinner_->hide();
    row->addWidget(spinner_);

    fillButton_ = new QPushButton(tr("Fill"), this);
    // Inside a dialog an auto-default button can take over Return from the sheet's own default
    // button.
    fillButton_->setAutoDefault(false);
    fillButton_->setToolTip(tr("Fills in the fields below. Nothing runs until you choose to."));
    row->addWidget(fillButton_);

    messageLabel_ = new QLabel(help_, this);
    messageLabel_->setWordWrap(true);
    messageLabel_->setTextFormat(Qt::PlainText); // the model server's own words may be in it
    styleAsCaption(messageLabel_);
    column->addWidget(messageLabel_);

    connect(edit_, &QLineEdit::textChanged, this, [this] { updateState(); });
    connect(fillButton_, &QPushButton::clicked, this, [this] { startFill(); });
    updateState();
}

bool AssistantRequestField::eventFilter(QObject *watched, QEvent *event)
{
    // Return in the request starts a fill and goes no further: it must not confirm the sheet around it.
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The key is consumed even when startFill() declines, so Return on a blank request or
            // during a fill still does not confirm the sheet.
            startFill();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AssistantRequestField::startFill()
{
    if (assistant_ == nullptr || working_)
        return;
    const QString request = edit_->text().trimmed();
    if (request.isEmpty())
        return;
    // Set before the request goes out, so a second click or Return is turned away until finish()
    // clears it.
    working_ = true;
    message_.clear();
    updateState();
    // The work captures copies and not `this`, because it runs on another thread and may outlast
    // the widget. The delivery may use `this`, since nothing is delivered once the receiver is
    // gone.
    runAssistantRequest(
        this,
        [assistant = assistant_, fill = fill_, request = request.toStdString()](std::stop_token stop) {
            return fill(*assistant, request, std::move(stop));
        },
        [this](AssistantResult<Apply> result) {
            if (auto *apply = std::get_if<Apply>(&result)) {
                // An empty closure is skipped, as calling an empty std::function throws; the fill
                // still counts as done.
                if (*apply)
                    (*apply)();
                finish(tr("Filled in. Check the fields before you go on."));
            } else {
                finish(std::get<QString>(result));
            }
        });
}

void AssistantRequestField::finish(const QString &message)
{
    working_ = false;
    message_ = message;
    // The label must show the outcome before it is announced, and the button comes back if the
    // request is still not blank.
    updateState();
    postAccessibilityAnnouncement(messageLabel_, message_);
}

void AssistantRequestField::updateState()
{
    fillButton_->setEnabled(!working_ && !edit_->text().trimmed().isEmpty());
    spinner_->setVisible(working_);
    messageLabel_->setText(message_.isEmpty() ? help_ : message_);
}

} // namespace corvane
