#include "Corvane/MainWindow/Banner.h"

#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace corvane {

namespace {

// The banner as one element: static text named by the message, no children, and "Dismiss" as its action.
class BannerAccessible : public QAccessibleWidget {
public:
    explicit BannerAccessible(Banner *banner) : QAccessibleWidget(banner, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return banner()->text();
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action == pressAction())
            banner()->dismissButton()->click();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    Banner *banner() const { return static_cast<Banner *>(widget()); }
};

QAccessibleInterface *accessibleBanner(const QString &className, QObject *object)
{
    if (className == QLatin1String(Banner::staticMetaObject.className()) && object && object->isWidgetType())
        return new BannerAccessible(static_cast<Banner *>(object));
    return nullptr;
}

// Installed by every banner made: the list of factories is emptied when the application object goes, and
// installing one already there does nothing.
void installAccessibility()
{
    QAccessible::installFactory(accessibleBanner);
}

// The text colour laid over the window's at `share`: thinly for the quaternary fill, a little more for the
// line that parts one banner from the next.
QColor blend(const QPalette &palette, double share)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    return QColor::fromRgbF(static_cast<float>(window.redF() * (1 - share) + text.redF() * share),
                            static_cast<float>(window.greenF() * (1 - share) + text.greenF() * share),
                            static_cast<float>(window.blueF() * (1 - share) + text.blueF() * share));
}

} // namespace

Banner::Banner(Style style, QWidget *parent)
    : QFrame(parent), style_(style), icon_(new QLabel(this)),
      label_(PromptParts::label(QString(), PromptParts::TextStyle::callout)),
      dismiss_(PromptParts::linkButton(tr("Dismiss")))
{
    installAccessibility();
    label_->setParent(this);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    dismiss_->setParent(this);
    dismiss_->setFont(PromptParts::font(PromptParts::TextStyle::callout));
    dismiss_->setFocusPolicy(Qt::TabFocus); // a click leaves the keyboard where it was
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(icon_, 0, Qt::AlignTop);
    layout->addWidget(label_, 1);
    layout->addWidget(dismiss_, 0, Qt::AlignTop);
    connect(dismiss_, &QPushButton::clicked, this, &Banner::dismissed);
    drawIcon();
    hide();
}

void Banner::setText(const std::optional<QString> &text)
{
    label_->setText(text.value_or(QString()));
    setVisible(text.has_value());
    if (text) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString Banner::text() const
{
    return label_->text();
}

void Banner::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(rect(), blend(palette(), 0.07));
    painter.fillRect(QRect(0, height() - 1, width(), 1), blend(palette(), 0.16));
    QFrame::paintEvent(event);
}

void Banner::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        drawIcon();
}

void Banner::drawIcon()
{
    const bool warning = style_ == Style::warning;
    // One line of the text high, so the sign sits beside the first line however far the text wraps.
    const int edge = label_->fontMetrics().height();
    const QColor color = warning ? PromptParts::warningColor : PromptParts::secondaryColor(palette());
    icon_->setPixmap(SymbolIcons::tinted(warning ? QStringLiteral("exclamationmark.triangle.fill")
                                                 : QStringLiteral("info.circle.fill"),
                                         QSize(edge, edge), devicePixelRatioF(), color));
    icon_->setFixedSize(edge, edge);
}

} // namespace corvane
