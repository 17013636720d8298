/*
 * Tells pictures from other files by name and decodes their bytes; the two checks are independent,
 * so a picture's name does not promise a decodable picture.
 */
#include "Corvane/Viewer/ViewerPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QMimeDatabase>

#include <algorithm>

namespace corvane {

std::optional<QImage> decodePicture(QByteArray &bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

bool isPictureName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts a hidden name, not an extension.
    if (dot <= 0 || dot == name.size() - 1)
        return false;
    static const QMimeDatabase database;
    // The stem is replaced by "x", so just the last extension decides: "a.tar.gz" is looked up as
    // "x.gz".
    const QMimeType type =
        database.mimeTypeForFile(QStringLiteral("x") + name.mid(dot), QMimeDatabase::MatchExtension);
    // An unknown extension yields the default type, which says nothing about the content.
    if (!type.isValid() || type.isDefault())
        return false;
    const auto isImageType = [](const QString &typeName) { return typeName.startsWith(u"image/"); };
    const QStringList ancestors = type.allAncestors();
    return isImageType(type.name()) || std::any_of(ancestors.begin(), ancestors.end(), isImageType);
}

} // namespace corvane
