/*
 * Builds the clipboard data for copied or cut items and reads file lists back from it. The place
 * decides the form: plain path lines for items elsewhere, file URLs plus a desktop cut/copy list
 * otherwise. Both forms carry the stamp, by which holdsStamp later tells whether the clipboard
 * still holds that same data.
 */
#include "Corvane/Clipboard.h"

#include "TransferCore/PathText.h"

#include <QMimeData>

namespace corvane::ClipboardItems {

std::unique_ptr<QMimeData> contents(const std::vector<std::string> &paths, Place place,
                                    TransferOperation operation, const Uuid &stamp)
{
    auto data = std::make_unique<QMimeData>();
    if (place == Place::elsewhere) {
        QStringList lines;
        for (const std::string &path : paths)
            lines.push_back(QString::fromStdString(path));
        data->setText(lines.join(QLatin1Char('\n')));
    } else {
        QList<QUrl> urls;
        QByteArray desktopFiles = operation == TransferOperation::move ? "cut" : "copy";
        for (const std::string &path : paths) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
            desktopFiles += '\n' + urls.back().toEncoded();
        }
        data->setUrls(urls);
        data->setData(desktopFilesType, desktopFiles);
    }
    data->setData(stampType, QByteArray::fromStdString(stamp.toString()));
    return data;
}

bool holdsStamp(const QMimeData *contents, const Uuid &stamp)
{
    // Formats first: asking another program for a type it does not offer waits for its answer.
    return contents && contents->hasFormat(stampType) &&
           contents->data(stampType) == QByteArray::fromStdString(stamp.toString());
}

QList<QUrl> fileURLs(const QMimeData *contents)
{
    QList<QUrl> files;
    if (!contents || !contents->hasUrls())
        return files;
    for (const QUrl &url : contents->urls())
        if (url.isLocalFile())
            files.push_back(url);
    return files;
}

// Drops URLs that are not local or have an empty path, so the result can be shorter than the input
// and positions in the two lists need not match.
std::vector<std::string> localPaths(const QList<QUrl> &urls)
{
    std::vector<std::string> paths;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const std::string path = url.toLocalFile().toStdString();
        if (!path.empty())
            paths.emplace_back(PathText::withoutTrailingSlashes(path));
    }
    return paths;
}

} // namespace corvane::ClipboardItems
