/*
 * Holds what a viewer shows of one file: a window of bytes with its hex lines and text, an
 * optional picture, and a find. Slow work runs in the background, and its continuations set the
 * members and emit changed for the field concerned. Opening goes in steps: the size, the first
 * window, then image mode for a picture. Window reads and finds each have a generation counter, so
 * that an overtaken result is dropped. A successful find ends by reading the window around its
 * match.
 */
#include "Corvane/Viewer/ViewerModel.h"

#include "Corvane/Threads/FutureSteps.h"
#include "TransferCore/Assistant/ImageTextReader.h"
#include "TransferCore/FileTools/ReaderClosing.h"
#include "TransferCore/FileTools/TextWindowDecoder.h"

#include <algorithm>
#include <span>

namespace corvane {

struct ViewerModel::WindowRead {
    Bytes bytes;
};

// The undecoded bytes are kept beside the image because recognizeText hands them, not the image,
// to its reader.
struct ViewerModel::Picture {
    QByteArray bytes;
    QImage image;
};

namespace {

QFuture<void> nothingToWaitFor()
{
    return QtFuture::makeReadyFuture();
}

// findNext sets this text as its note and later compares the note with it, so both uses have to
// share one source.
QString searchingText()
{
    return ViewerModel::tr("Searching…");
}

QString fromUtf16(const std::u16string &text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// -- Assignments --

template <typename T> void ViewerModel::assign(T &member, std::type_identity_t<T> value, Field field)
{
    // An equal value emits nothing, so listeners hear only of real changes. The type_identity_t
    // parameter takes no part in deduction, which lets callers pass std::nullopt for an optional
    // member.
    if (member == value)
        return;
    member = std::move(value);
    emit changed(field);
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
    // An unknown size counts as having more. With 250 bytes in all, 100 held at offset 0 gives 100
    // < 250, so forward is possible; 50 held at offset 200 gives 250 < 250, so it is not.
    return !totalBytes_ || offset_ + static_cast<std::int64_t>(window_.size()) < *totalBytes_;
}

QString ViewerModel::positionText() const
{
    // The end is exclusive: 100 bytes held at offset 0 read as "bytes 0–100".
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
            assign(totalBytes_, outcome.succeeded() ? outcome.value() : std::nullopt, Field::totalBytes);
            // The first window is read for pictures too, so its bytes are at hand if the picture
            // cannot be shown. The size is set before this because loadPicture tests it.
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
    assign(isLoading_, true, Field::isLoading);
    auto done = startedPromise();
    runInBackground(
        this,
        [service = service_, path = path_, at](std::stop_token stop) {
            const ReaderScope reader(service->openReader(path, at, stop));
            WindowRead read;
            read.bytes.reserve(static_cast<std::size_t>(windowSize));
            // One read may bring less than was asked for, so the loop goes on until the window is
            // full or an empty chunk marks the end of the file.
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
            // Finishes for failed and overtaken reads as well, so that callers chained on the
            // future, such as start, go on.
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
        // Listeners called for the offset still see the old window; Field::window is emitted once
        // the bytes and the hex lines are both new.
        assign(offset_, at, Field::offset);
        window_ = std::move(outcome.value().bytes);
        // The old lines go before the new ones are made, so that one window's lines are held at a time.
        hexLines_ = {};
        hexLines_ = HexDump::lines(window_, offset_, hexLineWidth);
        emit changed(Field::window);
        // Must come before render, which may set a note of its own about bytes that do not fit the
        // encoding.
        assign(note_, std::nullopt, Field::note);
        render();
    } else {
        // The offset stays where it was.
        window_.clear();
        hexLines_.clear();
        emit changed(Field::window);
        // Emptied directly, because render does nothing outside text mode and in text mode would
        // touch the note.
        assign(text_, QString(), Field::text);
        assign(note_, QString::fromStdString(outcome.error().message()), Field::note);
    }
    assign(isLoading_, false, Field::isLoading);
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
    // Offsets need not be multiples of windowSize, as goToEnd and findNext land anywhere. If
    // windowSize were 100, offset 150 would go to 50, and offset 60 would be held at 0.
    return readWindow(std::max<std::int64_t>(0, offset_ - windowSize));
}

QFuture<void> ViewerModel::goToEnd()
{
    if (!totalBytes_)
        return nothingToWaitFor();
    // Shows the last full window: with 250 bytes and a windowSize of 100 it starts at 150. A file
    // shorter than a window starts at 0.
    return readWindow(std::max<std::int64_t>(0, *totalBytes_ - windowSize));
}

// -- Modes and rendering --

QFuture<void> ViewerModel::setMode(Mode mode)
{
    // Image mode is refused for a name that is not a picture's, and the current mode stays.
    if (mode == Mode::image && !isImage_)
        return nothingToWaitFor();
    // The mode changes before the picture is there; if loading fails, showBytesInstead moves it on
    // to hex.
    assign(mode_, mode, Field::mode);
    render();
    // A picture loaded once stays held and is shown again without reading.
    if (mode == Mode::image && !picture_.image)
        return loadPicture();
    return nothingToWaitFor();
}

void ViewerModel::setEncoding(Encoding encoding)
{
    encoding_ = encoding;
    // Emitted without a comparison, so choosing the same encoding again also notifies and renders.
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
        assign(text_, fromUtf16(*decoded), Field::text);
        // Also removes the note left by an earlier decoding that did not fit.
        assign(note_, std::nullopt, Field::note);
        return;
    }
    // The fallback decodes as UTF-8 whichever encoding is chosen, so some text still shows beside
    // the note.
    assign(text_, fromUtf16(TextWindowDecoder::decodeUtf8Leniently(window_)), Field::text);
    assign(note_, tr("Some bytes here do not fit this encoding, or the window ends inside a character."),
           Field::note);
}

// -- Pictures --

QFuture<void> ViewerModel::loadPicture()
{
    // A size known to be too large spares the read. An unknown size passes here and is caught by
    // the limit inside the read loop.
    if (totalBytes_ && *totalBytes_ > maxPictureBytes) {
        showBytesInstead(tr("This picture is larger than %1 MB; showing its bytes instead.")
                             .arg(maxPictureBytes / (1024 * 1024)));
        return nothingToWaitFor();
    }
    assign(isLoading_, true, Field::isLoading);
    auto done = startedPromise();
    runInBackground(
        this,
        [service = service_, path = path_](std::stop_token stop) -> std::optional<Picture> {
            Picture picture;
            {
                // The inner block ends the reader's scope before the decoding starts.
                const ReaderScope reader(service->openReader(path, 0, stop));
                for (;;) {
                    const Bytes chunk = reader->read(pictureChunkSize, stop);
                    if (chunk.empty())
                        break;
                    picture.bytes.append(reinterpret_cast<const char *>(chunk.data()),
                                         static_cast<qsizetype>(chunk.size()));
                    // Checked after each chunk, so an oversized file is given up early; the empty
                    // result leads to the general "could not be shown" note.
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
                picture_.image = std::move(outcome.value()->image);
                picture_.bytes = std::move(outcome.value()->bytes);
                emit changed(Field::image);
                assign(note_, std::nullopt, Field::note);
            } else {
                showBytesInstead(tr("This file could not be shown as a picture; showing its bytes instead."));
            }
            // Whatever window read may still be running.
            assign(isLoading_, false, Field::isLoading);
            done->finish();
        });
    return done->future();
}

void ViewerModel::showBytesInstead(QString why)
{
    // The note survives the render below, which returns at once in hex mode.
    assign(note_, std::move(why), Field::note);
    assign(mode_, Mode::hex, Field::mode);
    render();
}

QFuture<void> ViewerModel::recognizeText(std::shared_ptr<const ImageTextReader> reader)
{
    // Needs a loaded picture and a reader, and lets one recognition run at a time.
    if (!picture_.bytes || picture_.isRecognizing || !reader)
        return nothingToWaitFor();
    assign(picture_.isRecognizing, true, Field::isRecognizing);
    auto done = startedPromise();
    runInBackground(
        this,
        [reader = std::move(reader), bytes = *picture_.bytes](std::stop_token stop) {
            return reader->recognizeText(std::span(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                                   static_cast<std::size_t>(bytes.size())),
                                         stop);
        },
        [this, done](const Outcome<std::string> &outcome) {
            // Failure and an empty result are also put into recognizedText as sentences, so each
            // outcome gives the view something to show.
            if (!outcome.succeeded())
                picture_.recognizedText = tr("The text in this picture could not be read.");
            else if (outcome.value().empty())
                picture_.recognizedText = tr("No text was found in this picture.");
            else
                picture_.recognizedText = QString::fromStdString(outcome.value());
            emit changed(Field::recognizedText);
            assign(picture_.isRecognizing, false, Field::isRecognizing);
            done->finish();
        });
    return done->future();
}

// -- Find --

void ViewerModel::setSearchTerm(QString term)
{
    // A search already running goes on with the copy of the term it was started with.
    find_.term = std::move(term);
    emit changed(Field::searchTerm);
}

void ViewerModel::stopFind()
{
    // Letting go of the handle alone is no request to stop, so that comes first. The note and the
    // last match stay.
    find_.work.requestStop();
    find_.work = {};
}

QFuture<void> ViewerModel::findNext()
{
    if (find_.term.isEmpty())
        return nothingToWaitFor();
    find_.work.requestStop();
    const std::int64_t ticket = findGeneration_.advance();
    assign(find_.note, searchingText(), Field::searchNote);
    const auto windowEnd = offset_ + static_cast<std::int64_t>(window_.size());
    // Goes on one byte after the last match while that match is in the window, else from the
    // window's start. With a window of 0 to 100 and a match at 40 it starts at 41; after paging to
    // 500 it starts at 500.
    const std::int64_t from = find_.lastHit && offset_ <= *find_.lastHit && *find_.lastHit < windowEnd
                                  ? *find_.lastHit + 1
                                  : offset_;
    auto done = startedPromise();
    find_.work = runInBackground(
        this,
        [service = service_, path = path_, term = find_.term.toStdString(), from](std::stop_token stop) {
            return findInFile(term, path, *service, from, searchChunkSize, stop);
        },
        [this, ticket, term = find_.term, done](const Outcome<ViewerFound> &outcome) {
            // A stopped find is never delivered; the generation also keeps out one that a newer find
            // replaced after it was delivered.
            if (!findGeneration_.isCurrent(ticket) || !outcome.succeeded())
                return;
            const ViewerFound &found = outcome.value();
            if (!found.offset) {
                assign(find_.note, tr("“%1” is not in this file.").arg(term), Field::searchNote);
                done->finish();
                return;
            }
            // Only the searching note is cleared; a note that something else has set meanwhile is
            // kept.
            if (found.wrapped)
                assign(find_.note, tr("Wrapped to the start."), Field::searchNote);
            else if (find_.note == searchingText())
                assign(find_.note, std::nullopt, Field::searchNote);
            const std::int64_t hit = *found.offset;
            // Starts matchContext bytes ahead of the match so that what precedes it shows too, but
            // no earlier than 0.
            whenFinished(readWindow(std::max<std::int64_t>(0, hit - matchContext)), this,
                         [this, ticket, hit, done] {
                             // A newer find may have begun during the window read, and its
                             // starting point must not be mixed with this match. The future
                             // finishes either way.
                             if (findGeneration_.isCurrent(ticket))
                                 assign(find_.lastHit, hit, Field::lastHit);
                             done->finish();
                         });
        });
    return done->future();
}

} // namespace corvane
