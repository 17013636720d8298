/*
 * Gives the assistant's views their common parts: one assistant per LazyAssistant, sentences for
 * failures, announcements and label styles. runAssistantRequest() picks between the two
 * assistantErrorText() overloads, one for a TextAssistantError the work threw and one for other
 * failures.
 */
#include "Corvane/Assistant/AssistantSupport.h"

#include "OnDeviceAssistant/OnDeviceAssistant.h"

#include <QAccessible>
#include <QLabel>

namespace corvane {

// made_ is true even when `existing` is null, so handing in null means no assistant and get() does
// not go on to make one.
LazyAssistant::LazyAssistant(std::shared_ptr<const TextAssistant> existing)
    : made_(true), assistant_(std::move(existing))
{}

const std::shared_ptr<const TextAssistant> &LazyAssistant::get()
{
    // The flag is tested, not the pointer, so a null answer is kept too and this object does not
    // ask again.
    if (!made_) {
        assistant_ = OnDeviceAssistant::makeAssistant();
        made_ = true;
    }
    return assistant_;
}

LazyAssistant lazyAssistantState(std::optional<std::shared_ptr<const TextAssistant>> existing)
{
    // An empty optional asks for lazy making, while an optional that holds a null pointer means no
    // assistant.
    if (existing)
        return LazyAssistant(std::move(*existing));
    return LazyAssistant();
}

QString assistantErrorText(const TextAssistantError &error)
{
    const QString reason = QString::fromStdString(error.reason());
    switch (error.kind()) {
    case TextAssistantError::Kind::declined:
        return QObject::tr("The on-device model would not answer: %1").arg(reason);
    case TextAssistantError::Kind::failed:
        return QObject::tr("The on-device model failed: %1").arg(reason);
    case TextAssistantError::Kind::unavailable:
        return QObject::tr("The on-device model is not available on this computer right now.");
    case TextAssistantError::Kind::nothingFound:
        // Leaves the switch for the closing sentence; the error's reason is not shown for this
        // kind.
        break;
    }
    return QObject::tr("Nothing in that could be used. Fill in the fields yourself.");
}

QString assistantErrorText(const TransferError &error)
{
    return QString::fromStdString(error.message());
}

void postAccessibilityAnnouncement(QLabel *label, const QString &text)
{
    if (label == nullptr)
        return;
    // The name is set before the event, so a screen reader that reacts by reading it gets the new
    // text.
    label->setAccessibleName(text);
    QAccessibleEvent event(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QIcon assistantSymbol()
{
    return QIcon::fromTheme(QStringLiteral("starred-symbolic"), QIcon::fromTheme(QStringLiteral("starred")));
}

void styleAsCaption(QLabel *label)
{
    QFont font = label->font();
    // Relative to the label's present font: 10 points become 8.5, and a second call would shrink
    // it again.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
}

void styleAsHeadline(QLabel *label)
{
    QFont headline = label->font();
    headline.setBold(true);
    label->setFont(headline);
}

void styleAsFailure(QLabel *label)
{
    label->setTextFormat(Qt::PlainText);
    QPalette orange = label->palette();
    orange.setColor(QPalette::WindowText, QColor(0xd9, 0x6c, 0x00));
    label->setPalette(orange);
}

} // namespace corvane
