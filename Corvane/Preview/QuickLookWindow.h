#pragma once

// The quick preview of one file of this computer, in a window of its own beside the main window (never
// modal): a picture as the picture, fitted to the window; UTF-8 text as plain text; anything else as its
// icon, name and size. It only reads the file, on the background helper; it never starts another program.
// A text longer than textLimit shows its beginning. Closing the window by its own means emits closed();
// hiding it from outside does not. GUI thread only, except load().

#include "Corvane/Threads/Background.h"

#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace corvane {

class FileCard;
class FittedPicture;

class QuickLookWindow : public QWidget {
    Q_OBJECT
public:
    // The bytes of a text read at most; a picture is read at most at this size, scaled down to fit it.
    static constexpr std::int64_t textLimit = 1 << 20;
    static constexpr QSize pictureLimit{2400, 1800};

    // What the window shows for one file.
    struct Content {
        enum class Kind { picture, text, other };
        Kind kind = Kind::other;
        QImage picture;
        QString text;
        std::optional<std::int64_t> size; // none when the file could not be inspected
    };
    // Reads `path` as the window shows it. Blocking (reads the disk); any thread.
    static Content load(const QString &path);

    explicit QuickLookWindow(QWidget *parent = nullptr);

    // Shows the file at `url` (a file URL), replacing what is shown, and brings the window up. The window is
    // titled with the URL's fragment when it has one (the file's own name, for a copy kept under another
    // name, such as a server file's in the preview cache), else with the file's name.
    void showFile(const QUrl &url);
    const QUrl &url() const { return url_; }

    // What is shown now (tests): none while the file is still being read.
    const std::optional<Content> &content() const { return content_; }

signals:
    // The user closed the window.
    void closed();
    // The file's content arrived and is shown (tests wait for it).
    void contentShown();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void present(Content content);

    QUrl url_;
    std::optional<Content> content_;
    Generation generation_;
    BackgroundTask reading_;
    QStackedWidget *pages_ = nullptr;
    FittedPicture *picture_ = nullptr;
    QPlainTextEdit *text_ = nullptr;
    FileCard *card_ = nullptr;
};

} // namespace corvane
