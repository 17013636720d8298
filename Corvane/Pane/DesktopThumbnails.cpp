#include "Corvane/Pane/DesktopThumbnails.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <semaphore>

namespace corvane::DesktopThumbnails {

namespace {

const QString uriKey = QStringLiteral("Thumb::URI");
const QString mtimeKey = QStringLiteral("Thumb::MTime");

// Splits an Exec value as the desktop entry format quotes it: arguments apart by spaces, a double-quoted
// argument kept whole with \" \` \$ and \\ escaped inside it.
QStringList splitExec(const QString &exec)
{
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool any = false;
    for (qsizetype at = 0; at < exec.size(); ++at) {
        const QChar c = exec.at(at);
        if (quoted && c == QLatin1Char('\\') && at + 1 < exec.size()) {
            current += exec.at(++at);
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (!quoted && c.isSpace()) {
            if (any || !current.isEmpty())
                arguments.append(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        arguments.append(current);
    return arguments;
}

// One [Thumbnailer Entry] file: its usable Exec and the types it serves; none when its TryExec is missing.
std::optional<std::pair<QStringList, QStringList>> readEntry(const QString &file)
{
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    bool inEntry = false;
    QString exec, tryExec, types;
    while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QStringLiteral("[Thumbnailer Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inEntry || equals < 0 || line.startsWith(QLatin1Char('#')))
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QStringLiteral("Exec"))
            exec = value;
        else if (key == QStringLiteral("TryExec"))
            tryExec = value;
        else if (key == QStringLiteral("MimeType"))
            types = value;
    }
    const QStringList arguments = splitExec(exec);
    if (arguments.isEmpty() || QStandardPaths::findExecutable(arguments.first()).isEmpty())
        return std::nullopt;
    if (!tryExec.isEmpty() && QStandardPaths::findExecutable(tryExec).isEmpty())
        return std::nullopt;
    return std::pair{arguments, types.split(QLatin1Char(';'), Qt::SkipEmptyParts)};
}

QStringList xdgDataFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
}

quint32 bigEndian(const QByteArray &bytes, qsizetype at)
{
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16) |
           (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
}

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

// One chunk of a PNG file's bytes: where it starts, its whole length (with its length, type and CRC), its
// type and its data.
struct PngChunk {
    qsizetype at = 0;
    qsizetype size = 0;
    QByteArray type;
    QByteArray data;

    bool isText() const { return type == "tEXt" || type == "zTXt" || type == "iTXt"; }
};

// The chunks of `png` in order, up to IEND or the first one that runs past the end; none without the
// signature.
QList<PngChunk> pngChunks(const QByteArray &png)
{
    QList<PngChunk> chunks;
    if (!png.startsWith(pngSignature))
        return chunks;
    for (qsizetype at = pngSignature.size(); at + 12 <= png.size();) {
        const quint32 length = bigEndian(png, at);
        if (length > quint32(png.size() - at - 12))
            break;
        const qsizetype size = 12 + qsizetype(length);
        chunks.append({at, size, png.mid(at + 4, 4), png.mid(at + 8, length)});
        if (chunks.back().type == "IEND")
            break;
        at += size;
    }
    return chunks;
}

// The entry valid for the file now, read from `file`; none when there is none or it is stale.
std::optional<QImage> validEntry(const QString &file, const QString &uri, qint64 modified)
{
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = entry.readAll();
    const QHash<QString, QString> text = pngText(bytes);
    if (text.value(uriKey) != uri || text.value(mtimeKey) != QString::number(modified))
        return std::nullopt;
    QImage image = QImage::fromData(bytes, "png");
    if (image.isNull())
        return std::nullopt;
    return image;
}

QImage fitted(QImage image, int pixels)
{
    if (image.width() > pixels || image.height() > pixels)
        return image.scaled(QSize(pixels, pixels), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The folders of the standard's sizes that may hold a picture good for `pixels`: the size made for it first,
// the larger ones next (scaled down), the smaller ones last.
QList<std::pair<QString, int>> sizeFolders(int pixels)
{
    const QList<std::pair<QString, int>> all{{QStringLiteral("normal"), 128},
                                             {QStringLiteral("large"), 256},
                                             {QStringLiteral("x-large"), 512},
                                             {QStringLiteral("xx-large"), 1024}};
    QList<std::pair<QString, int>> ordered;
    for (const auto &folder : all)
        if (folder.second >= pixels || folder.second == 1024)
            ordered.append(folder);
    for (auto folder = all.crbegin(); folder != all.crend(); ++folder)
        if (!ordered.contains(*folder))
            ordered.append(*folder);
    return ordered;
}

// Makes `folder` and the folders above it up to the cache root, each readable by its owner only.
bool makePrivateFolder(const QString &folder)
{
    QString made;
    for (const QString &part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        made += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(made);
        if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray made;
    const quint32 length = quint32(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        made.append(char((length >> shift) & 0xff));
    made += type + data;
    const quint32 crc = crc32(type + data);
    for (int shift = 24; shift >= 0; shift -= 8)
        made.append(char((crc >> shift) & 0xff));
    return made;
}

// The PNG of `image` with the standard's keys as plain tEXt chunks right after its header, where every
// reader finds them (Qt's writer would compress the longer ones), and no other text: whatever text the
// picture carried (a thumbnailer writes its own Thumb::URI, often the bare path) is left out, so that the
// entry holds exactly one of each key.
QByteArray pngWithText(const QImage &image, const QString &uri, qint64 modified)
{
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "png").write(image))
        return {};
    const QList<PngChunk> chunks = pngChunks(written);
    if (chunks.isEmpty() || chunks.front().type != "IHDR")
        return {};
    QByteArray png = pngSignature;
    for (const PngChunk &each : chunks) {
        if (each.isText())
            continue;
        png += written.mid(each.at, each.size);
        if (each.type == "IHDR")
            png += chunk("tEXt", uriKey.toLatin1() + '\0' + uri.toLatin1()) +
                   chunk("tEXt", mtimeKey.toLatin1() + '\0' + QByteArray::number(modified)) +
                   chunk("tEXt", QByteArray("Software\0Corvane", 16));
    }
    return png;
}

// Writes `image` as the entry `name` of `folder`: to a private temporary file first, renamed into place, so
// that a reader meets a whole entry or none.
bool writeEntry(const QImage &image, const QString &folder, const QString &name, const QString &uri,
                qint64 modified)
{
    if (!makePrivateFolder(folder))
        return false;
    const QByteArray png = pngWithText(image, uri, modified);
    QTemporaryFile temporary(folder + QLatin1Char('/') + name + QStringLiteral(".XXXXXX"));
    if (png.isEmpty() || !temporary.open()) // made readable and writable by its owner only
        return false;
    if (temporary.write(png) != png.size() || !temporary.flush())
        return false;
    const QString target = folder + QLatin1Char('/') + name;
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(target).constData()) != 0)
        return false;
    temporary.setAutoRemove(false);
    return true;
}

std::counting_semaphore<runningAtOnce> &runSlots()
{
    static std::counting_semaphore<runningAtOnce> places(runningAtOnce);
    return places;
}

// Runs the thumbnailer's arguments, a few at a time in the process; true when it ended well in time.
bool runThumbnailer(const QStringList &arguments, std::stop_token stop)
{
    using namespace std::chrono;
    while (!runSlots().try_acquire_for(milliseconds(100)))
        if (stop.stop_requested())
            return false;
    struct Release {
        ~Release() { runSlots().release(); }
    } release;
    QProcess process;
    process.setProgram(arguments.first());
    process.setArguments(arguments.mid(1));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted())
        return false;
    const auto deadline = steady_clock::now() + timeLimit;
    while (!process.waitForFinished(100)) {
        if (stop.stop_requested() || steady_clock::now() >= deadline) {
            process.kill();
            process.waitForFinished();
            return false;
        }
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The thumbnailer for the file's type (or a type it is an alias of), judged by name and content.
std::optional<QStringList> thumbnailerFor(const QString &path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    const Table &table = installed();
    if (const auto found = table.constFind(type.name()); found != table.constEnd())
        return *found;
    for (const QString &alias : type.aliases())
        if (const auto found = table.constFind(alias); found != table.constEnd())
            return *found;
    return std::nullopt;
}

std::optional<QImage> makeAndStore(const QString &path, const QString &uri, qint64 modified, int pixels,
                                   std::stop_token stop)
{
    const std::optional<QStringList> exec = thumbnailerFor(path);
    if (!exec)
        return std::nullopt;
    const bool large = pixels > 128;
    const int size = large ? 256 : 128;
    const QString name = entryName(uri);
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return std::nullopt;
    const QString output = scratch.filePath(QStringLiteral("thumbnail.png"));
    const bool ran = runThumbnailer(expandExec(*exec, path, uri, output, size), stop);
    if (stop.stop_requested())
        return std::nullopt;
    QImage made = ran ? QImage(output) : QImage();
    if (made.isNull()) {
        // Marked so that neither this program nor another asks this thumbnailer again for the same file.
        QImage mark(1, 1, QImage::Format_ARGB32);
        mark.fill(Qt::transparent);
        writeEntry(mark, cacheRoot() + QStringLiteral("/fail/corvane"), name, uri, modified);
        return std::nullopt;
    }
    made = fitted(std::move(made), size);
    writeEntry(made, cacheRoot() + (large ? QStringLiteral("/large") : QStringLiteral("/normal")), name, uri,
               modified);
    return fitted(std::move(made), pixels);
}

} // namespace

QHash<QString, QString> pngText(const QByteArray &png)
{
    // Read from the chunks themselves: Qt's reader splits keys at their first colon, and these have two.
    QHash<QString, QString> text;
    for (const PngChunk &each : pngChunks(png)) {
        const QByteArray &data = each.data;
        const qsizetype zero = data.indexOf('\0');
        if (each.type == "tEXt" && zero > 0) {
            text.insert(QString::fromLatin1(data.left(zero)), QString::fromLatin1(data.mid(zero + 1)));
        } else if (each.type == "zTXt" && zero > 0 && zero + 1 < data.size() && data[zero + 1] == 0) {
            // zlib's stream after the key; qUncompress wants a size first, and grows past a short one.
            const QByteArray inflated = qUncompress(QByteArray("\0\0\4\0", 4) + data.mid(zero + 2));
            text.insert(QString::fromLatin1(data.left(zero)), QString::fromLatin1(inflated));
        } else if (each.type == "iTXt" && zero > 0 && zero + 2 < data.size() && data[zero + 1] == 0) {
            // Uncompressed international text: key, flags, language and translated key, then UTF-8.
            const qsizetype language = data.indexOf('\0', zero + 3);
            const qsizetype translated = language < 0 ? -1 : data.indexOf('\0', language + 1);
            if (translated > 0)
                text.insert(QString::fromLatin1(data.left(zero)),
                            QString::fromUtf8(data.mid(translated + 1)));
        }
    }
    return text;
}

Table readInstalled(const QStringList &dataFolders)
{
    Table table;
    for (const QString &data : dataFolders) {
        const QDir folder(data + QStringLiteral("/thumbnailers"));
        const QStringList files =
            folder.entryList({QStringLiteral("*.thumbnailer")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &file : files) {
            const auto entry = readEntry(folder.filePath(file));
            if (!entry)
                continue;
            for (const QString &type : entry->second) {
                const QString canonical = QMimeDatabase().mimeTypeForName(type).name();
                if (!table.contains(type))
                    table.insert(type, entry->first);
                if (!canonical.isEmpty() && !table.contains(canonical))
                    table.insert(canonical, entry->first);
            }
        }
    }
    return table;
}

namespace {
std::once_flag readOnce;
std::atomic<const Table *> readTable{nullptr};
} // namespace

const Table &installed()
{
    std::call_once(readOnce, [] { readTable.store(new Table(readInstalled(xdgDataFolders()))); });
    return *readTable.load();
}

const Table *installedIfRead()
{
    return readTable.load();
}

QStringList expandExec(const QStringList &exec, const QString &path, const QString &uri,
                       const QString &output, int size)
{
    QStringList arguments;
    for (const QString &argument : exec) {
        QString expanded;
        for (qsizetype at = 0; at < argument.size(); ++at) {
            if (argument.at(at) != QLatin1Char('%') || at + 1 >= argument.size()) {
                expanded += argument.at(at);
                continue;
            }
            switch (argument.at(++at).unicode()) {
            case 'i':
                expanded += path;
                break;
            case 'u':
                expanded += uri;
                break;
            case 'o':
                expanded += output;
                break;
            case 's':
                expanded += QString::number(size);
                break;
            case '%':
                expanded += QLatin1Char('%');
                break;
            default:
                break; // a field code thumbnailers do not use: left out
            }
        }
        arguments.append(expanded);
    }
    return arguments;
}

QString fileUri(const QString &path)
{
    return QString::fromLatin1(QUrl::fromLocalFile(QDir::cleanPath(QDir(path).absolutePath())).toEncoded());
}

QString entryName(const QString &uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

QString cacheRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/thumbnails");
}

std::optional<QImage> thumbnail(const QString &path, int pixels, std::stop_token stop)
{
    struct stat file {};
    if (stop.stop_requested() || pixels <= 0 || stat(QFile::encodeName(path).constData(), &file) != 0 ||
        !S_ISREG(file.st_mode))
        return std::nullopt;
    const qint64 modified = file.st_mtim.tv_sec;
    const QString uri = fileUri(path);
    const QString name = entryName(uri);
    const QString root = cacheRoot();
    for (const auto &[folder, side] : sizeFolders(pixels))
        if (auto found =
                validEntry(root + QLatin1Char('/') + folder + QLatin1Char('/') + name, uri, modified))
            return fitted(std::move(*found), pixels);
    if (validEntry(root + QStringLiteral("/fail/corvane/") + name, uri, modified))
        return std::nullopt;
    return makeAndStore(path, uri, modified, pixels, std::move(stop));
}

} // namespace corvane::DesktopThumbnails
