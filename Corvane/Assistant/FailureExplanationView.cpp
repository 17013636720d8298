/*
 * Asks the assistant for an explanation each time the popup is shown and presents a spinner, then
 * the answer or the reason there is none. showEvent() takes a ticket from generation_ and starts
 * the request, and the delivery goes ahead only while that ticket is current. hideEvent() stops
 * the work and makes the ticket stale. The hidden flags of the spinner and the two labels are the
 * state that the accessors read back.
 */
#include "Corvane/Assistant/FailureExplanationView.h"

#include "Corvane/Widgets/BusyIndicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace corvane {

// The assistant must not be null, as the request calls it without a check.
FailureExplanationView::FailureExplanationView(std::shared_ptr<const TextAssistant> assistant,
                                               FailureReport report, QWidget *parent)
    : QWidget(parent, Qt::Popup), assistant_(std::move(assistant)), report_(std::move(report))
{
    // Closing deletes the object, so it must live on the heap and a caller must not keep a plain
    // pointer past the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(340);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    // The popup follows its layout's size hint, growing or shrinking as the spinner and labels are
    // shown and hidden.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto *stars = new QLabel(this);
    stars->setPixmap(assistantSymbol().pixmap(16, 16));
    titleRow->addWidget(stars);
    auto *title = new QLabel(tr("Why this may have failed"), this);
    styleAsHeadline(title);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    spinner_ = new BusyIndicator(this);
    spinner_->setFixedSize(16, 16);
    column->addWidget(spinner_);

    // The width less both side margins: 340 - 28 = 312. Fixing the labels to it makes wrapped text
    // get its height for that width and keeps the popup at 340.
    const int textWidth = 340 - 2 * 14;
    text_ = new QLabel(this);
    text_->setWordWrap(true);
    text_->setFixedWidth(textWidth);
    text_->setTextFormat(Qt::PlainText);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->hide();
    column->addWidget(text_);

    failure_ = new QLabel(this);
    failure_->setWordWrap(true);
    failure_->setFixedWidth(textWidth);
    failure_->setTextFormat(Qt::PlainText);
    styleAsFailure(failure_);
    failure_->hide();
    column->addWidget(failure_);

    auto *note =
        new QLabel(tr("Written by the model on this computer from the message above. It may be wrong, "
                      "and it changes nothing."),
                   this);
    note->setWordWrap(true);
    note->setFixedWidth(textWidth);
    styleAsCaption(note);
    column->addWidget(note);
}

QString FailureExplanationView::explanation() const
{
    // isHidden() reads the label's own flag, not whether it is on screen, so the answer stays
    // readable while the popup itself is not visible.
    return text_->isHidden() ? QString() : text_->text();
}

QString FailureExplanationView::failure() const
{
    return failure_->isHidden() ? QString() : failure_->text();
}

bool FailureExplanationView::isWaiting() const
{
    return !spinner_->isHidden();
}

void FailureExplanationView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Back to the waiting state, so a repeated showing does not display the previous answer beside
    // the spinner.
    spinner_->show();
    text_->hide();
    failure_->hide();
    const std::int64_t ticket = generation_.advance();
    // The assistant and the report are copied into the work because the popup may be deleted while
    // the request is still running.
    work_ = runAssistantRequest(
        this,
        [assistant = assistant_, report = report_](std::stop_token stop) {
            return assistant->explainFailure(report, std::move(stop));
        },
        [this, ticket](AssistantResult<std::string> result) {
            if (!generation_.isCurrent(ticket))
                return;
            spinner_->hide();
            if (auto *explanation = std::get_if<std::string>(&result)) {
                text_->setText(QString::fromStdString(*explanation));
                text_->show();
                postAccessibilityAnnouncement(text_, text_->text());
            } else {
                failure_->setText(std::get<QString>(result));
                failure_->show();
            }
        });
}

void FailureExplanationView::hideEvent(QHideEvent *event)
{
    // Both steps are needed: the stop asks a running request to end, and the new generation turns
    // away an answer that arrives regardless.
    work_.requestStop();
    generation_.advance();
    QWidget::hideEvent(event);
}

void FailureExplanationView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // A popup has no window frame: a thin edge keeps it apart from the window under it.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline reaches one pixel past the rectangle's width and height; at 340 wide the
    // right edge would fall on x = 340, outside the widget, so it is drawn at 339.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace corvane
