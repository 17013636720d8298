/*
 * Stacks one banner per place, top to bottom in the order of the place values, and fills each from
 * a source with two callbacks: one gives the text, the other clears it. Sources are not watched,
 * so a changed text shows only after refresh() runs for its place.
 */
#include "Corvane/MainWindow/BannerColumn.h"

#include <QApplication>
#include <QVBoxLayout>

namespace corvane {

BannerColumn::BannerColumn(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (std::size_t slot = 0; slot < placeCount; ++slot) {
        const auto place = static_cast<Place>(slot);
        banners_[slot] = new Banner(style(place), this);
        banners_[slot]->setObjectName(QStringLiteral("banner%1").arg(slot + 1));
        layout->addWidget(banners_[slot]);
        connect(banners_[slot], &Banner::dismissed, this, [this, slot] {
            const QWidget *focused = QApplication::focusWidget();
            // Asked before clearing, since a banner that hides takes the focus from its button and
            // the answer would be lost.
            const bool hadKeyboard = focused && banners_[slot]->isAncestorOf(focused);
            if (sources_[slot].clear)
                sources_[slot].clear();
            if (hadKeyboard)
                emit keyboardLeft();
        });
    }
}

Banner::Style BannerColumn::style(Place place)
{
    switch (place) {
    case Place::startupError:
    case Place::connectionMessage:
    case Place::previewMessage:
        return Banner::Style::warning;
    case Place::queueNotice:
    case Place::profilesMessage:
    case Place::notice:
        break;
    }
    return Banner::Style::information;
}

void BannerColumn::setSource(Place place, Source source)
{
    sources_[index(place)] = std::move(source);
    refresh(place);
}

void BannerColumn::refresh(Place place)
{
    const Source &source = sources_[index(place)];
    const std::optional<QString> text = source.text ? source.text() : std::nullopt;
    Banner *shown = banner(place);
    // isHidden() is the banner's own flag, so the test also holds while the window is not yet
    // shown; an unchanged text is not set, and so not announced, again.
    if (text.has_value() == !shown->isHidden() && (!text || *text == shown->text()))
        return;
    shown->setText(text);
}

} // namespace corvane
