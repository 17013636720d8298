/*
 * Keeps the full picture and derives a scaled pixmap from it on each change of picture or size, so
 * repeated resizing never loses quality. A separate function reads a picture file within a size
 * limit.
 */
#include "Corvane/Widgets/FittedPicture.h"

#include <QImageReader>
#include <QPixmap>
#include <QResizeEvent>

namespace corvane {

FittedPicture::FittedPicture(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    // Otherwise the pixmap's size would feed back into the layout and keep the label from
    // shrinking.
    setMinimumSize(1, 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void FittedPicture::setPicture(QImage picture)
{
    picture_ = std::move(picture);
    fit();
}

void FittedPicture::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void FittedPicture::fit()
{
    if (picture_.isNull()) {
        clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Counted in device pixels: a 400 by 300 picture in a 200 by 200 label at ratio 2 keeps all
    // its pixels and covers 200 by 150.
    const QSize room = (size() * ratio).boundedTo(picture_.size());
    QPixmap shown = QPixmap::fromImage(picture_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    shown.setDevicePixelRatio(ratio);
    setPixmap(shown);
}

QImage readPictureWithin(const QString &path, QSize limit)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    // With a limit of 1000 by 1000, a 4000 by 3000 picture is read as 1000 by 750.
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > limit.width() || full.height() > limit.height()))
        reader.setScaledSize(full.scaled(limit, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace corvane
