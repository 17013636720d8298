#include "Corvane/Keyboard/ShortcutRecorder.h"

#include "Corvane/Keyboard/KeyNames.h"
#include "Corvane/Widgets/PromptParts.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <unicode/uchar.h>

namespace corvane {

namespace {

// The keys that only modify another: pressing one alone starts no binding.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

} // namespace

ShortcutRecorder::ShortcutRecorder(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(fieldSize);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAccessibleName(prompt());
}

void ShortcutRecorder::setActions(Accept accept, Cancel cancel)
{
    accept_ = std::move(accept);
    cancel_ = std::move(cancel);
    refocus();
}

void ShortcutRecorder::refocus()
{
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !hasFocus())
            setFocus(Qt::OtherFocusReason);
    });
}

QString ShortcutRecorder::prompt()
{
    return tr("Press a key\u2026");
}

ShortcutRecorder::Outcome ShortcutRecorder::recordedKey(const QKeyEvent &event)
{
    using Kind = Outcome::Kind;
    const int key = event.key();
    if (key == Qt::Key_Escape)
        return {};
    if (isModifierKey(key))
        return {Kind::keepWaiting, {}};
    const std::optional<KeyPress> press = KeyNames::keyPress(event);
    if (!press)
        return {};
    KeyBinding binding{press->keyName(), press->modifiers};
    if (binding.key == "escape")
        return {};
    // A character key (KeyNames gives exactly one): never white space or a control character.
    const auto character = static_cast<UChar32>(press->character);
    if (!KeyBinding::isNamedKey(binding.key) && (u_isUWhiteSpace(character) || u_iscntrl(character)))
        return {};
    return {Kind::record, std::move(binding)};
}

bool ShortcutRecorder::event(QEvent *event)
{
    // Claims every key before the shortcuts of menus and actions see it, so that it arrives as a press.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    const Outcome outcome = recordedKey(*event);
    switch (outcome.kind) {
    case Outcome::Kind::keepWaiting:
        return;
    case Outcome::Kind::cancel:
        if (cancel_)
            cancel_();
        return;
    case Outcome::Kind::record:
        if (accept_)
            accept_(outcome.binding);
        return;
    }
}

void ShortcutRecorder::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    QColor tint = palette().color(QPalette::Active, QPalette::Highlight);
    tint.setAlphaF(0.15f);
    painter.fillRect(event->rect(), tint);
    // 11 points where the body text is 13.
    painter.setFont(PromptParts::font(PromptParts::TextStyle::subheadline));
    painter.setPen(PromptParts::secondaryColor(palette()));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, prompt());
}

void ShortcutRecorder::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refocus();
}

void ShortcutRecorder::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Another window, or a menu or list that pops up, may have the focus for a while; within the window the
    // recorder keeps it.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        refocus();
}

bool ShortcutRecorder::focusNextPrevChild(bool)
{
    return false;
}

} // namespace corvane
