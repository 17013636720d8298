#pragma once

// A picture as the viewer holds it: the decoded picture, the bytes it came from (what the text reading
// reads), and the text read in it. Also what makes a file a picture for the viewer.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace corvane {

struct ViewerPicture {
    std::optional<QImage> image;
    std::optional<QByteArray> bytes;
    std::optional<QString> recognizedText;
    bool isRecognizing = false;
};

// Whether a file named `name` is a picture: the type its extension names (nothing else of the name counts)
// is an image type or inherits from one. A name without an extension is never a picture. Any thread.
bool isPictureName(const QString &name);

// The picture in `bytes`, or none when they do not decode as any format the image plugins read. The format
// is told by the bytes, whatever the name says. Any thread.
std::optional<QImage> decodePicture(QByteArray &bytes);

} // namespace corvane
