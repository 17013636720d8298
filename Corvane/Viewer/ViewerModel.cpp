#include "Corvane/Viewer/ViewerModel.h"

#include "Corvane/Threads/FutureSteps.h"
#include "TransferCore/Assistant/ImageTextReader.h"
#include "TransferCore/FileTools/ContentSearch.h"
#include "TransferCore/FileTools/ReaderClosing.h"
#include "TransferCore/FileTools/TextWindowDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QMimeDatabase>

#include <algorithm>
#include <span>

namespace corvane {

struct ViewerModel::WindowRead {
    Bytes bytes;
};

struct ViewerModel::Picture {
    QByteArray bytes;
    QImage image;
};

struct ViewerModel::Found {
    std::optional<std::int64_t> offset;
    bool wrapped = false; // found only on the second pass, from the start
};

namespace {

QFuture<void> nothingToWaitFor()
{
    return QtFuture::makeReadyFuture();
}

QString searchingText()
{
    return ViewerModel::tr("Searching…");
}

QString fromUtf16(const std::u16string &text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The picture in `bytes`, or none when they do not decode as any format the image plugins read.
std::optional<QImage> decodePicture(QByteArray &bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format is told by the bytes, whatever the name says.
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

bool isPictureName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts a hidden name, not an extension.
    if (dot <= 0 || dot == name.size() - 1)
        return false;
    static const QMimeDatabase database;
    const QMimeType type =
        database.mimeTypeForFile(QStringLiteral("x") + name.mid(dot), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return false;
    const auto isImageType = [](const QString &typeName) { return typeName.startsWith(u"image/"); };
    const QStringList ancestors = type.allAncestors();
    return isImageType(type.name()) || std::any_of(ancestors.begin(), ancestors.end(), isImageType);
}

const char *ViewerModel::converterName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::utf8:
        return "UTF-8";
    case Encoding::utf16:
        return "UTF-16";
    case Encoding::isoLatin1:
        return "ISO-8859-1";
    case Encoding::windows1250:
        return "windows-1250";
    case Encoding::macRoman:
        return "macintosh";
    }
    return "UTF-8";
}

ViewerModel::ViewerModel(QString name, std::string path, std::shared_ptr<FileService> service,
                         QObject *parent)
    : QObject(parent), name_(std::move(name)), path_(std::move(path)), service_(std::move(service)),
      isImage_(isPictureName(name_))
{}

bool ViewerModel::canGoForward() const
{
    return !totalBytes_ || offset_ + static_cast<std::int64_t>(window_.size()) < *totalBytes_;
}

QString ViewerModel::positionText() const
{
    const auto end = static_cast<qlonglong>(offset_ + static_cast<std::int64_t>(window_.size()));
    if (!totalBytes_)
        return tr("bytes %1–%2 of an unknown total").arg(static_cast<qlonglong>(offset_)).arg(end);
    return tr("bytes %1–%2 of %3")
        .arg(static_cast<qlonglong>(offset_))
        .arg(end)
        .arg(static_cast<qlonglong>(*totalBytes_));
}

// -- Opening and windows --

QFuture<void> ViewerModel::start()
{
    auto done = startedPromise();
    runInBackground(
        this,
        [service = service_, path = path_](std::stop_token stop) { return service->stat(path, stop).size; },
        [this, done](const Outcome<std::optional<std::int64_t>> &outcome) {
            // A size that cannot be read is no failure: forward stays possible and end does not.
            setTotalBytes(outcome.succeeded() ? outcome.value() : std::nullopt);
            whenFinished(readWindow(0), this, [this, done] {
                if (!isImage_) {
                    done->finish();
                    return;
                }
                whenFinished(setMode(Mode::image), this, [done] { done->finish(); });
            });
        });
    return done->future();
}

QFuture<void> ViewerModel::readWindow(std::int64_t at)
{
    const std::int64_t ticket = readGeneration_.advance();
    setIsLoading(true);
    auto done = startedPromise();
    runInBackground(
        this,
        [service = service_, path = path_, at](std::stop_token stop) {
            const ReaderScope reader(service->openReader(path, at, stop));
            WindowRead read;
            read.bytes.reserve(static_cast<std::size_t>(windowSize));
            while (read.bytes.size() < static_cast<std::size_t>(windowSize)) {
                const Bytes chunk =
                    reader->read(static_cast<std::size_t>(windowSize) - read.bytes.size(), stop);
                if (chunk.empty())
                    break;
                read.bytes.insert(read.bytes.end(), chunk.begin(), chunk.end());
            }
            return read;
        },
        [this, ticket, at, done](Outcome<WindowRead> outcome) {
            applyWindow(ticket, at, outcome);
            done->finish();
        });
    return done->future();
}

void ViewerModel::applyWindow(std::int64_t ticket, std::int64_t at, Outcome<WindowRead> &outcome)
{
    // A read that a newer one overtook changes nothing, not even isLoading.
    if (!readGeneration_.isCurrent(ticket))
        return;
    if (outcome.succeeded()) {
        setOffset(at);
        window_ = std::move(outcome.value().bytes);
        // The old lines go before the new ones are made, so that one window's lines are held at a time.
        hexLines_ = {};
        hexLines_ = HexDump::lines(window_, offset_, hexLineWidth);
        emit changed(Field::window);
        setNote(std::nullopt);
        render();
    } else {
        // The offset stays where it was.
        window_.clear();
        hexLines_.clear();
        emit changed(Field::window);
        setText(QString());
        setNote(QString::fromStdString(outcome.error().message()));
    }
    setIsLoading(false);
}

QFuture<void> ViewerModel::goToStart()
{
    return readWindow(0);
}

QFuture<void> ViewerModel::nextPage()
{
    if (!canGoForward())
        return nothingToWaitFor();
    return readWindow(offset_ + windowSize);
}

QFuture<void> ViewerModel::previousPage()
{
    return readWindow(std::max<std::int64_t>(0, offset_ - windowSize));
}

QFuture<void> ViewerModel::goToEnd()
{
    if (!totalBytes_)
        return nothingToWaitFor();
    return readWindow(std::max<std::int64_t>(0, *totalBytes_ - windowSize));
}

// -- Modes and rendering --

QFuture<void> ViewerModel::setMode(Mode mode)
{
    if (mode == Mode::image && !isImage_)
        return nothingToWaitFor();
    setModeField(mode);
    render();
    // A picture loaded once stays held and is shown again without reading.
    if (mode == Mode::image && !image_)
        return loadPicture();
    return nothingToWaitFor();
}

void ViewerModel::setEncoding(Encoding encoding)
{
    encoding_ = encoding;
    emit changed(Field::encoding);
    render();
}

void ViewerModel::render()
{
    // The hex lines are made with the window they show (they depend on nothing else); only the text depends
    // on the mode and the encoding.
    if (mode_ != Mode::text)
        return;
    if (const auto decoded = TextWindowDecoder::decodeWhole(window_, converterName(encoding_))) {
        setText(fromUtf16(*decoded));
        setNote(std::nullopt);
        return;
    }
    setText(fromUtf16(TextWindowDecoder::decodeUtf8Leniently(window_)));
    setNote(tr("Some bytes here do not fit this encoding, or the window ends inside a character."));
}

// -- Pictures --

QFuture<void> ViewerModel::loadPicture()
{
    if (totalBytes_ && *totalBytes_ > maxPictureBytes) {
        showBytesInstead(tr("This picture is larger than %1 MB; showing its bytes instead.")
                             .arg(maxPictureBytes / (1024 * 1024)));
        return nothingToWaitFor();
    }
    setIsLoading(true);
    auto done = startedPromise();
    runInBackground(
        this,
        [service = service_, path = path_](std::stop_token stop) -> std::optional<Picture> {
            Picture picture;
            {
                const ReaderScope reader(service->openReader(path, 0, stop));
                for (;;) {
                    const Bytes chunk = reader->read(pictureChunkSize, stop);
                    if (chunk.empty())
                        break;
                    picture.bytes.append(reinterpret_cast<const char *>(chunk.data()),
                                         static_cast<qsizetype>(chunk.size()));
                    if (picture.bytes.size() > maxPictureBytes)
                        return std::nullopt;
                }
            }
            std::optional<QImage> image = decodePicture(picture.bytes);
            if (!image)
                return std::nullopt;
            picture.image = std::move(*image);
            return picture;
        },
        [this, done](Outcome<std::optional<Picture>> outcome) {
            if (outcome.succeeded() && outcome.value()) {
                image_ = std::move(outcome.value()->image);
                imageData_ = std::move(outcome.value()->bytes);
                emit changed(Field::image);
                setNote(std::nullopt);
            } else {
                showBytesInstead(tr("This file could not be shown as a picture; showing its bytes instead."));
            }
            // Whatever window read may still be running.
            setIsLoading(false);
            done->finish();
        });
    return done->future();
}

void ViewerModel::showBytesInstead(QString why)
{
    setNote(std::move(why));
    setModeField(Mode::hex);
    render();
}

QFuture<void> ViewerModel::recognizeText(std::shared_ptr<const ImageTextReader> reader)
{
    if (!imageData_ || isRecognizing_ || !reader)
        return nothingToWaitFor();
    setIsRecognizing(true);
    auto done = startedPromise();
    runInBackground(
        this,
        [reader = std::move(reader), bytes = *imageData_](std::stop_token stop) {
            return reader->recognizeText(std::span(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                                   static_cast<std::size_t>(bytes.size())),
                                         stop);
        },
        [this, done](const Outcome<std::string> &outcome) {
            if (!outcome.succeeded())
                setRecognizedText(tr("The text in this picture could not be read."));
            else if (outcome.value().empty())
                setRecognizedText(tr("No text was found in this picture."));
            else
                setRecognizedText(QString::fromStdString(outcome.value()));
            setIsRecognizing(false);
            done->finish();
        });
    return done->future();
}

// -- Find --

void ViewerModel::setSearchTerm(QString term)
{
    searchTerm_ = std::move(term);
    emit changed(Field::searchTerm);
}

QFuture<void> ViewerModel::findNext()
{
    if (searchTerm_.isEmpty())
        return nothingToWaitFor();
    work_.requestStop();
    const std::int64_t ticket = findGeneration_.advance();
    setSearchNote(searchingText());
    const auto windowEnd = offset_ + static_cast<std::int64_t>(window_.size());
    const std::int64_t from =
        lastHit_ && offset_ <= *lastHit_ && *lastHit_ < windowEnd ? *lastHit_ + 1 : offset_;
    auto done = startedPromise();
    work_ = runInBackground(
        this,
        [service = service_, path = path_, term = searchTerm_.toStdString(), from](std::stop_token stop) {
            ContentSearch search;
            search.chunkSize = searchChunkSize;
            Found found;
            found.offset = search.findNext(term, path, *service, from, stop);
            // The second pass reads the whole file again, the part already searched included.
            if (!found.offset && from > 0 && !stop.stop_requested()) {
                found.offset = search.findNext(term, path, *service, 0, stop);
                found.wrapped = found.offset.has_value();
            }
            return found;
        },
        [this, ticket, term = searchTerm_, done](const Outcome<Found> &outcome) {
            // A stopped find is never delivered; the generation also keeps out one that a newer find
            // replaced after it was delivered.
            if (!findGeneration_.isCurrent(ticket) || !outcome.succeeded())
                return;
            const Found &found = outcome.value();
            if (!found.offset) {
                setSearchNote(tr("“%1” is not in this file.").arg(term));
                done->finish();
                return;
            }
            if (found.wrapped)
                setSearchNote(tr("Wrapped to the start."));
            else if (searchNote_ == searchingText())
                setSearchNote(std::nullopt);
            const std::int64_t hit = *found.offset;
            whenFinished(readWindow(std::max<std::int64_t>(0, hit - matchContext)), this,
                         [this, ticket, hit, done] {
                             if (findGeneration_.isCurrent(ticket))
                                 setLastHit(hit);
                             done->finish();
                         });
        });
    return done->future();
}

// -- Setters --

void ViewerModel::setModeField(Mode mode)
{
    if (mode_ == mode)
        return;
    mode_ = mode;
    emit changed(Field::mode);
}

void ViewerModel::setOffset(std::int64_t offset)
{
    if (offset_ == offset)
        return;
    offset_ = offset;
    emit changed(Field::offset);
}

void ViewerModel::setTotalBytes(std::optional<std::int64_t> total)
{
    if (totalBytes_ == total)
        return;
    totalBytes_ = total;
    emit changed(Field::totalBytes);
}

void ViewerModel::setText(QString text)
{
    if (text_ == text)
        return;
    text_ = std::move(text);
    emit changed(Field::text);
}

void ViewerModel::setIsLoading(bool loading)
{
    if (isLoading_ == loading)
        return;
    isLoading_ = loading;
    emit changed(Field::isLoading);
}

void ViewerModel::setNote(std::optional<QString> note)
{
    if (note_ == note)
        return;
    note_ = std::move(note);
    emit changed(Field::note);
}

void ViewerModel::setRecognizedText(QString text)
{
    recognizedText_ = std::move(text);
    emit changed(Field::recognizedText);
}

void ViewerModel::setIsRecognizing(bool recognizing)
{
    if (isRecognizing_ == recognizing)
        return;
    isRecognizing_ = recognizing;
    emit changed(Field::isRecognizing);
}

void ViewerModel::setSearchNote(std::optional<QString> note)
{
    if (searchNote_ == note)
        return;
    searchNote_ = std::move(note);
    emit changed(Field::searchNote);
}

void ViewerModel::setLastHit(std::optional<std::int64_t> hit)
{
    if (lastHit_ == hit)
        return;
    lastHit_ = hit;
    emit changed(Field::lastHit);
}

} // namespace corvane
