/*
 * Draws the queue's counts into a row of labels and passes a click on the show button on as
 * expand(). New counts come in through setCounts(), which stores them and runs draw(); a palette
 * change runs draw() as well, because the colours are worked out at drawing time. The static
 * helpers keep no state, so the queue panel can use activeText() and drawAttention() on its own
 * header labels.
 */
#include "Corvane/Queue/QueueSummary.h"

#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace corvane {

namespace {

using PromptParts::TextStyle;

// Changes one role in a copy of the widget's palette, so its other colours stay as they are.
void setTextColor(QWidget &widget, const QColor &color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    widget.setPalette(palette);
}

} // namespace

QueueSummary::QueueSummary(QWidget *parent)
    : QWidget(parent), active_(PromptParts::label(QString(), TextStyle::callout, PromptParts::Tone::secondary,
                                                  PromptParts::Wrap::no)),
      attentionIcon_(new QLabel),
      attention_(PromptParts::label(QString(), TextStyle::callout, PromptParts::Tone::primary,
                                    PromptParts::Wrap::no)),
      show_(PromptParts::linkButton(tr("Show")))
{
    show_->setFont(PromptParts::font(TextStyle::callout));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(8);
    layout->addWidget(PromptParts::label(tr("Queue"), TextStyle::callout, PromptParts::Tone::primary,
                                         PromptParts::Wrap::no));
    layout->addWidget(active_);
    auto *attention = new QHBoxLayout;
    attention->setSpacing(3);
    attention->addWidget(attentionIcon_);
    attention->addWidget(attention_);
    layout->addLayout(attention);
    layout->addStretch();
    show_->setFocusPolicy(Qt::TabFocus); // a click leaves the keyboard with the pane
    layout->addWidget(show_);
    connect(show_, &QPushButton::clicked, this, &QueueSummary::expand);
    // Shows the default counts now, since setCounts() returns early when the first counts it gets
    // equal them.
    draw();
}

void QueueSummary::setCounts(const QueueCounts &counts)
{
    if (counts == counts_)
        return;
    counts_ = counts;
    draw();
}

QColor QueueSummary::attentionColor() const
{
    return attentionColor(counts_.attention, palette());
}

QColor QueueSummary::attentionColor(std::int64_t attention, const QPalette &palette)
{
    return attention >= 1 ? PromptParts::warningColor : PromptParts::secondaryColor(palette);
}

QString QueueSummary::activeText(std::int64_t active)
{
    return tr("%1 active").arg(active);
}

void QueueSummary::drawAttention(QLabel &icon, QLabel &count, std::int64_t attention)
{
    const QColor color = attentionColor(attention, count.palette());
    count.setText(QString::number(attention));
    setTextColor(count, color);
    // The sign's square takes its edge from the count's font, so the two match in both the strip's
    // callout and the panel's body text.
    const int edge = count.fontMetrics().height();
    icon.setPixmap(SymbolIcons::tinted(QStringLiteral("exclamationmark.triangle"), QSize(edge, edge),
                                       count.devicePixelRatioF(), color));
    // A bare number says little when read aloud, so both parts carry the whole phrase: 2 becomes
    // "2 needing attention".
    const QString spoken = tr("%1 needing attention").arg(attention);
    count.setAccessibleName(spoken);
    icon.setAccessibleName(spoken);
}

void QueueSummary::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The tinted pixmap and the count label's own palette hold fixed colours, which do not follow
    // a new theme by themselves.
    if (event->type() == QEvent::PaletteChange)
        draw();
}

void QueueSummary::draw()
{
    active_->setText(activeText(counts_.active));
    drawAttention(*attentionIcon_, *attention_, counts_.attention);
}

} // namespace corvane
