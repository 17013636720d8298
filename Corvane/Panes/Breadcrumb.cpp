#include "Corvane/Panes/Breadcrumb.h"

#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace corvane {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("Breadcrumb", text);
}

constexpr int chevronSide = 10;

} // namespace

std::vector<Breadcrumb::Segment> Breadcrumb::segments(const QString &location)
{
    std::vector<Segment> result{{QStringLiteral("/"), QStringLiteral("/")}};
    QString running;
    for (const QString &piece : location.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        running += QLatin1Char('/') + piece;
        result.push_back({piece, running});
    }
    return result;
}

Breadcrumb::Breadcrumb(std::function<void(const QString &)> navigate, QWidget *parent)
    : QScrollArea(parent), navigate_(std::move(navigate)), row_(new QWidget),
      copyPath_(new QAction(translated("Copy Path"), this)), menu_(new QMenu(this))
{
    menu_->addAction(copyPath_);
    setFrameShape(QFrame::NoFrame);
    // A click on a segment leaves the keyboard where it was (the buttons take none either), so that no
    // click parks it in a bar that has no keys.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    row_->setAutoFillBackground(false);
    setWidget(row_);
    auto *layout = new QHBoxLayout(row_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // A new location's row takes its width in a later layout pass; the scroll range follows it, and so must
    // the scroll, or the bar stays at the offset the old row allowed.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &Breadcrumb::scrollToLocation);
    connect(copyPath_, &QAction::triggered, this, [this] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(location_);
    });
    rebuild();
}

void Breadcrumb::setLocation(const QString &location)
{
    if (location == location_)
        return;
    location_ = location;
    rebuild();
}

std::vector<QToolButton *> Breadcrumb::segmentButtons() const
{
    std::vector<QToolButton *> buttons;
    for (QToolButton *button : row_->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        buttons.push_back(button);
    return buttons;
}

void Breadcrumb::rebuild()
{
    auto *layout = static_cast<QHBoxLayout *>(row_->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto all = segments(location_);
    const QColor secondary = PromptParts::secondaryColor(palette());
    // Taken from the buttons themselves: new children of a shown row are still hidden here, and hidden
    // widgets add nothing to the row's own size hint.
    int height = 0;
    QColor tertiary = secondary;
    tertiary.setAlphaF(tertiary.alphaF() * 0.6);
    for (std::size_t index = 0; index < all.size(); ++index) {
        const Segment &segment = all[index];
        const bool last = index + 1 == all.size();
        if (index > 0) {
            auto *chevron = new QLabel;
            chevron->setPixmap(SymbolIcons::tinted(QStringLiteral("chevron.compact.right"),
                                                   QSize(chevronSide, chevronSide), devicePixelRatioF(),
                                                   tertiary));
            layout->addWidget(chevron, 0, Qt::AlignVCenter);
        }
        auto *button = new QToolButton;
        button->setObjectName(segment.path);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setText(segment.title);
        QFont font = PromptParts::font(PromptParts::TextStyle::callout);
        font.setWeight(last ? QFont::DemiBold : QFont::Normal);
        button->setFont(font);
        if (!last) {
            QPalette palette = button->palette();
            palette.setColor(QPalette::ButtonText, secondary);
            button->setPalette(palette);
        }
        button->setToolTip(segment.path);
        button->setAccessibleName(last ? translated("%1, current folder").arg(segment.title)
                                       : translated("Go to %1").arg(segment.path));
        if (!last)
            connect(button, &QToolButton::clicked, this, [this, path = segment.path] {
                if (navigate_)
                    navigate_(path);
            });
        // Never squeezed: a bar too narrow for its segments scrolls instead.
        button->setMinimumSize(button->sizeHint());
        height = std::max(height, button->sizeHint().height());
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    setFixedHeight(height);
    // Laid out on the next turn of the event loop; scroll once the row has its new width.
    QTimer::singleShot(0, this, &Breadcrumb::scrollToLocation);
}

void Breadcrumb::scrollToLocation()
{
    QToolButton *current = nullptr;
    for (QToolButton *button : segmentButtons()) {
        if (button->objectName() == location_)
            current = button;
    }
    if (!current)
        return;
    row_->layout()->activate();
    const int trailing = current->geometry().right() + 1;
    horizontalScrollBar()->setValue(std::max(0, trailing - viewport()->width()));
}

void Breadcrumb::contextMenuEvent(QContextMenuEvent *event)
{
    // Shown without waiting for it: the choice arrives through the action.
    menu_->popup(event->globalPos());
    event->accept();
}

void Breadcrumb::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    scrollToLocation();
}

void Breadcrumb::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    scrollToLocation();
}

} // namespace corvane
