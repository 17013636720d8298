/*
 * Builds the clipboard data for a set of paths and reads such data back. contents() puts the stamp
 * on both forms it writes, and holdsStamp() later compares it byte for byte. fileURLs() extracts
 * local URLs from whatever is on the clipboard, and localPaths() turns such URLs into paths.
 */
#include "Corvane/Pane/Clipboard.h"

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
    if (!contents)
        return files;
    QList<QUrl> offered;
    // The second type is read only when no URL list is offered. Merging them would list each file
    // twice for data from contents(), which carries both.
    if (contents->hasUrls()) {
        offered = contents->urls();
    } else if (contents->hasFormat(desktopFilesType)) {
        // "copy" or "cut" on the first line, then one URI a line.
        const QList<QByteArray> lines = contents->data(desktopFilesType).split('\n');
        // Starts at 1 to skip the operation word, so the caller does not learn whether the files
        // were cut.
        for (qsizetype line = 1; line < lines.size(); ++line)
            if (!lines[line].trimmed().isEmpty())
                offered.push_back(QUrl::fromEncoded(lines[line].trimmed()));
    }
    for (const QUrl &url : offered)
        if (url.isLocalFile())
            files.push_back(url);
    return files;
}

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
