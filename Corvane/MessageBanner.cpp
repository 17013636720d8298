/*
 * Lays out a wrapped, selectable label beside the button and ties the banner's visibility to
 * whether a text is given, so it starts hidden.
 */
#include "Corvane/MessageBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace corvane {

MessageBanner::MessageBanner(QWidget *parent)
    : QFrame(parent), label_(new QLabel(this)), dismiss_(new QPushButton(tr("Dismiss"), this))
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dismiss_->setAutoDefault(false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 6, 6);
    layout->addWidget(label_, 1);
    layout->addWidget(dismiss_, 0, Qt::AlignVCenter);
    connect(dismiss_, &QPushButton::clicked, this, &MessageBanner::dismissed);
    hide();
}

void MessageBanner::setText(const std::optional<QString> &text)
{
    // An empty but present string still shows the banner, with a blank label; only nullopt hides
    // it, and text() then returns an empty string.
    label_->setText(text.value_or(QString()));
    setVisible(text.has_value());
}

QString MessageBanner::text() const
{
    return label_->text();
}

} // namespace corvane
