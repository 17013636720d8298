#pragma once

// The model behind the file viewer: one file of any FileService (the local disk, a server, an archive) shown
// as text in a chosen encoding, as hex-dump lines, or, for a picture, as the picture with the text read in
// it, and searched for a term with one wrap to the start.
//
// Memory is bounded whatever the file's size. Text and hex hold one window of at most windowSize bytes, read
// with its own reader at its offset, which moves page by page; a find streams the file in searchChunk
// pieces; a picture is read whole only up to maxPictureBytes (plus one chunk when the size is unknown). The
// file is never read whole or mapped, so every back-end behaves alike; one that cannot start reading part-way
// into a file shows its own error for every window but the first.
//
// Threads: the model lives on the GUI thread and every member is called there. Each file-service call (the
// size, a window, the picture, a find, the recognition) runs on the background helper
// (Corvane/Threads/Background.h) and comes back as a value. A window read applies only while it is the newest
// (readGeneration); a find applies only while it is the current one, and a new find stops the previous; a
// model that has gone receives nothing. Readers are closed in the background (closeInBackground), so no
// result waits for a close, and no reader stays open between operations.
//
// The operations that start background work return a QFuture that finishes on the GUI thread once their
// result has been applied or dropped (cancelled when it was stopped or the model went first). The
// application never waits on them; tests do.
//
// Observation: a property that changes emits changed(field); assigning the encoding or the search term, and
// setting the recognised text, always emit.

#include "Corvane/Threads/Background.h"
#include "Corvane/Viewer/ViewerFind.h"
#include "Corvane/Viewer/ViewerPicture.h"
#include "TransferCore/ByteReader.h"
#include "TransferCore/FileService.h"
#include "TransferCore/FileTools/HexDump.h"
#include "TransferCore/Uuid.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace corvane {

class ImageTextReader;

class ViewerModel : public QObject {
    Q_OBJECT
public:
    enum class Mode { text, hex, image };
    // The encodings the viewer offers; converterName gives ICU's name of each.
    enum class Encoding { utf8, utf16, isoLatin1, windows1250, macRoman };

    // The observable properties.
    enum class Field {
        mode,
        encoding,
        offset,
        totalBytes,
        window, // the bytes and their hex lines, which always change together
        text,
        isLoading,
        note,
        image, // the picture and its bytes
        recognizedText,
        isRecognizing,
        searchTerm,
        searchNote,
        lastHit,
    };

    static constexpr std::int64_t windowSize = 262'144;         // largest window; the page step
    static constexpr std::int64_t maxPictureBytes = 33'554'432; // largest picture read whole
    static constexpr std::size_t pictureChunkSize = 1'048'576;
    static constexpr int hexLineWidth = 16;
    static constexpr std::size_t searchChunkSize = 1'048'576;
    static constexpr std::int64_t matchContext = 64; // bytes shown before a match

    static const char *converterName(Encoding encoding);

    // A viewer of the file `name` at `path` on `service`, in text mode with UTF-8, holding nothing yet.
    ViewerModel(QString name, std::string path, std::shared_ptr<FileService> service,
                QObject *parent = nullptr);

    const Uuid &id() const { return id_; }
    const QString &name() const { return name_; }
    const std::string &path() const { return path_; }
    const std::shared_ptr<FileService> &service() const { return service_; }
    Mode mode() const { return mode_; }
    Encoding encoding() const { return encoding_; }
    std::int64_t offset() const { return offset_; }
    std::optional<std::int64_t> totalBytes() const { return totalBytes_; }
    const Bytes &window() const { return window_; }
    const QString &text() const { return text_; }
    const std::vector<HexDump::Line> &hexLines() const { return hexLines_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<QString> &note() const { return note_; }
    // The picture held (image, recognizedText and isRecognizing) and the find (searchTerm, searchNote and
    // lastHit).
    const ViewerPicture &picture() const { return picture_; }
    const ViewerFind &finding() const { return find_; }
    std::int64_t readGeneration() const { return readGeneration_.value(); }

    // Whether the name's extension is that of a picture type; the bytes are never looked at.
    bool isImage() const { return isImage_; }
    // True without a known size; otherwise whether bytes lie past the window.
    bool canGoForward() const;
    // "bytes <offset>–<end> of <total>", or "… of an unknown total" without a size.
    QString positionText() const;

    // Asks the size, reads the first window and switches to the picture when the file is one. The future
    // finishes once the first window is shown and, for a picture, once the picture has loaded or failed.
    QFuture<void> start();
    // Reads up to windowSize bytes from `at` and shows them; a newer read started meanwhile wins.
    QFuture<void> readWindow(std::int64_t at);
    QFuture<void> goToStart();
    // Page moves step windowSize from the current offset. Forward only while canGoForward(); end only with
    // a known size. A move that does nothing returns a finished future.
    QFuture<void> nextPage();
    QFuture<void> previousPage();
    QFuture<void> goToEnd();

    // Switches the mode and renders; the picture mode is refused when the name is not a picture's, and
    // loads the picture when none is held (the future finishes when that load has ended).
    QFuture<void> setMode(Mode mode);
    // Every assignment re-renders, also of the encoding already chosen.
    void setEncoding(Encoding encoding);
    // Only stores the term; findNext uses it.
    void setSearchTerm(QString term);

    // Looks for the bytes of the term (UTF-8, case counts) from one past the last match when that is in
    // view, else from the window's first byte, wrapping once to the start, and moves the window so that
    // the match lies matchContext bytes into it. Stops the find still running.
    QFuture<void> findNext();
    // Stops the running find and lets go of it (finding().work); the sheet does so when it closes.
    void stopFind();

    // Reads the text in the picture held, unless none is held or a reading runs. Not stoppable; the model
    // going away stops it.
    QFuture<void> recognizeText(std::shared_ptr<const ImageTextReader> reader);

signals:
    void changed(corvane::ViewerModel::Field field);

private:
    struct WindowRead;
    struct Picture;

    void applyWindow(std::int64_t ticket, std::int64_t at, Outcome<WindowRead> &outcome);
    QFuture<void> loadPicture();
    void showBytesInstead(QString why);
    void render();

    // Assigns `value` and emits changed(field) when it differs.
    template <typename T> void assign(T &member, std::type_identity_t<T> value, Field field);

    const Uuid id_ = Uuid::random();
    const QString name_;
    const std::string path_;
    const std::shared_ptr<FileService> service_;
    const bool isImage_;
    Mode mode_ = Mode::text;
    Encoding encoding_ = Encoding::utf8;
    std::int64_t offset_ = 0;
    std::optional<std::int64_t> totalBytes_;
    Bytes window_;
    QString text_;
    std::vector<HexDump::Line> hexLines_;
    bool isLoading_ = false;
    std::optional<QString> note_;
    ViewerPicture picture_;
    ViewerFind find_;
    Generation readGeneration_;
    Generation findGeneration_;
};

} // namespace corvane
