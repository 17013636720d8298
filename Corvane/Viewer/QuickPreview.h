#pragma once

// The preview of one file of this computer inside the quick view pane: a picture scaled to fit the view; a
// text file (by its MIME type) as the viewer shows its first window; anything else as the file's icon, name,
// size and type. What the file is, and the picture, are found on the background helper; the text is read by
// a ViewerModel of the file. Setting the path already shown keeps what runs or shows: nothing is read
// again. GUI thread only, except load().

#include "Corvane/Threads/Background.h"
#include "TransferCore/FileService.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QPlainTextEdit;
class QStackedWidget;

namespace corvane {

class FileCard;
class FittedPicture;
class ViewerModel;

class QuickPreview : public QWidget {
    Q_OBJECT
public:
    // A picture is read at most at this size, scaled down to fit it while it is read.
    static constexpr QSize pictureLimit{2400, 1800};

    // What the file is, as the preview shows it.
    struct Probe {
        enum class Kind { picture, text, other };
        Kind kind = Kind::other;
        QImage picture;
        QString typeName;                 // the MIME type's description, e.g. "PDF document"
        std::optional<std::int64_t> size; // none when the file could not be inspected
    };
    // Looks at the file at `path` (its name and its first bytes; a picture is read whole). Blocking; any
    // thread.
    static Probe load(const QString &path);

    explicit QuickPreview(QWidget *parent = nullptr);
    ~QuickPreview() override;

    // Shows the file at `path` (read through `service`, the disk's) unless it shows that path already; an
    // empty path shows nothing and lets go of what was shown.
    void setFile(const QString &path, std::shared_ptr<FileService> service);
    const QString &path() const { return path_; }

    // What shows now: none while the file is being looked at.
    std::optional<Probe::Kind> shownKind() const { return shownKind_; }
    // How many files have been looked at so far (tests: a path set again reads nothing).
    int loadCount() const { return loadCount_; }
    // The text model of a text file, while one shows.
    ViewerModel *textModel() const { return text_.get(); }
    QPlainTextEdit *textView() const { return textView_; }
    FittedPicture *picture() const { return picture_; }
    FileCard *card() const { return card_; }

signals:
    // The file's preview is shown (tests wait for it).
    void previewShown();

private:
    void present(Probe probe, const std::shared_ptr<FileService> &service);
    void showText();

    QString path_;
    std::optional<Probe::Kind> shownKind_;
    std::unique_ptr<ViewerModel> text_;
    Generation generation_;
    BackgroundTask probing_;
    int loadCount_ = 0;

    QStackedWidget *pages_ = nullptr;
    FileCard *card_ = nullptr;
    FittedPicture *picture_ = nullptr;
    QPlainTextEdit *textView_ = nullptr;
};

} // namespace corvane
