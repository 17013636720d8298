#pragma once

// A picture shown scaled down to fit its label, keeping its proportions and never enlarged (a small picture
// stays sharp), fitted again whenever the label's size changes; and the reading of a picture file scaled
// down to a limit while it is read. GUI thread only, except readPictureWithin.

#include <QImage>
#include <QLabel>
#include <QSize>
#include <QString>

namespace corvane {

class FittedPicture : public QLabel {
    Q_OBJECT
public:
    explicit FittedPicture(QWidget *parent = nullptr);

    // Shows `picture` (a null one shows nothing).
    void setPicture(QImage picture);
    const QImage &picture() const { return picture_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    QImage picture_;
};

// The picture in the file at `path`, told by its content, turned as its orientation says and scaled down
// while it is read to fit `limit`; a null image when the file holds no picture the image plugins read.
// Blocking (reads the disk); any thread.
QImage readPictureWithin(const QString &path, QSize limit);

} // namespace corvane
