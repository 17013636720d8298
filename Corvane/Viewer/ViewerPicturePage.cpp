/*
 * Lays out a picture above a panel for its recognised text and keeps the picture fitted to the
 * available width. A new picture and a resize of the scroll area's viewport both end in fit(),
 * which scales from the stored full-size image. The panel's visibility is left to the owner, which
 * reaches it through recognizedPanel().
 */
#include "Corvane/Viewer/ViewerPicturePage.h"

#include "Corvane/Viewer/ViewerParts.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvane {

ViewerPicturePage::ViewerPicturePage(const QString &name, QWidget *parent) : QWidget(parent)
{
    auto *pictureColumn = new QVBoxLayout(this);
    pictureColumn->setContentsMargins(0, 0, 0, 0);
    pictureColumn->setSpacing(ViewerParts::rowSpacing);
    pictureArea_ = new QScrollArea;
    pictureArea_->setFrameShape(QFrame::NoFrame);
    pictureArea_->setFocusPolicy(Qt::StrongFocus);
    // The holder grows with the viewport, so a picture smaller than the page can sit centred at
    // the top.
    pictureArea_->setWidgetResizable(true);
    pictureArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pictureArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *pictureHolder = new QWidget;
    auto *centred = new QVBoxLayout(pictureHolder);
    centred->setContentsMargins(0, 0, 0, 0);
    picture_ = new QLabel;
    picture_->setAccessibleName(name);
    centred->addWidget(picture_, 0, Qt::AlignHCenter | Qt::AlignTop);
    pictureArea_->setWidget(pictureHolder);
    // The viewport receives its own resize events, so they have to be caught by a filter.
    pictureArea_->viewport()->installEventFilter(this);
    pictureColumn->addWidget(pictureArea_, 1);

    recognizedPanel_ = new QWidget;
    auto *panel = new QVBoxLayout(recognizedPanel_);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(ViewerParts::rowSpacing);
    panel->addWidget(PromptParts::divider());
    auto *recognizedRow = new QHBoxLayout;
    recognizedRow->setSpacing(ViewerParts::findRowSpacing);
    recognizedView_ = ViewerParts::readOnlyText(PromptParts::TextStyle::callout);
    recognizedView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    recognizedView_->setFixedHeight(recognizedTextHeight);
    recognizedView_->setAccessibleName(tr("Text in the picture"));
    recognizedRow->addWidget(recognizedView_, 1, Qt::AlignTop);
    copy_ = PromptParts::button(tr("Copy"));
    connect(copy_, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(recognizedView_->toPlainText()); });
    recognizedRow->addWidget(copy_, 0, Qt::AlignTop);
    panel->addLayout(recognizedRow);
    pictureColumn->addWidget(recognizedPanel_);
}

void ViewerPicturePage::showPicture(const std::optional<QImage> &image)
{
    // The unscaled image is kept, so repeated refits do not add up scaling losses.
    image_ = image;
    fit();
}

void ViewerPicturePage::showRecognizedText(const QString &text)
{
    recognizedView_->setPlainText(text);
}

bool ViewerPicturePage::eventFilter(QObject *watched, QEvent *event)
{
    // A scroll bar coming or going also resizes the viewport; fit() measures the area instead, so
    // it arrives at the same width. The event is still passed on.
    if (watched == pictureArea_->viewport() && event->type() == QEvent::Resize)
        fit();
    return QWidget::eventFilter(watched, event);
}

void ViewerPicturePage::fit()
{
    if (!image_ || image_->isNull()) {
        picture_->clear();
        return;
    }
    // The scroll bar's width is always kept free, so that the fitted width does not depend on whether the
    // bar shows (which it does because of that width).
    const int room = pictureArea_->width() - pictureArea_->verticalScrollBar()->sizeHint().width();
    // The smallest of the three wins: an image 4000 wide with room for 900 gets 780. The lower
    // bound of 1 covers an area narrower than its scroll bar.
    const int width = std::max(1, std::min({image_->width(), maxPictureWidth, room}));
    // The height follows the width: 4000 x 3000 at width 780 gives 585. A very flat picture, 2000
    // x 1, would round 0.39 down to 0, hence the minimum of 1.
    const QSize shown(width, std::max(1, static_cast<int>(std::lround(static_cast<double>(image_->height()) *
                                                                      width / image_->width()))));
    // Scaled in device pixels and then marked with the ratio: at ratio 2, a 780 x 585 label gets a
    // 1560 x 1170 pixmap and stays sharp.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap =
        QPixmap::fromImage(image_->scaled(shown * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    picture_->setPixmap(pixmap);
    picture_->setFixedSize(shown);
}

} // namespace corvane
