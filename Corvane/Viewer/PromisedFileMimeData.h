#pragma once

// What a drag of a server file out of a pane carries. Linux has no lazy file promise: this QMimeData offers
// `text/uri-list` (besides whatever is set on it, such as the pane's marker) but makes it only when a drop
// target asks for it. The first ask fetches the file into the Promises folder (waitForPromisedFile, behind
// its progress window) and answers with the copy's URL; later asks during the same drag answer the same, and
// after a failed or cancelled fetch they answer nothing rather than fetching again.
//
// Asking which formats are offered (formats, hasFormat, hasUrls) never fetches. GUI thread only.

#include "Corvane/Viewer/PromisedFileFetch.h"

#include <QMimeData>
#include <QPointer>
#include <QWidget>

namespace corvane {

class PromisedFileMimeData : public QMimeData {
    Q_OBJECT
public:
    // How a fetch asked for is run and waited for: waitForPromisedFile unless a test says otherwise.
    using Fetch = std::function<std::optional<QUrl>(
        const RemoteEntry &, const std::string &path, std::shared_ptr<FileService>,
        const std::filesystem::path &, PromiseReport, QWidget *parent)>;

    // The server file `entry` at `path`, read through `service` and fetched into `folder`; `report` shows
    // a failed fetch; the progress window sits over `parent`'s window.
    PromisedFileMimeData(RemoteEntry entry, std::string path, std::shared_ptr<FileService> service,
                         std::filesystem::path folder, PromiseReport report, QWidget *parent = nullptr);

    void setFetch(Fetch fetch) { fetch_ = std::move(fetch); }

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

    const RemoteEntry &entry() const { return entry_; }
    // Whether a drop target has asked for the file yet.
    bool wasAsked() const { return asked_; }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    RemoteEntry entry_;
    std::string path_;
    std::shared_ptr<FileService> service_;
    std::filesystem::path folder_;
    PromiseReport report_;
    QPointer<QWidget> parent_;
    Fetch fetch_;
    // Asked for once; the answer is kept for the rest of the drag.
    mutable bool asked_ = false;
    mutable std::optional<QUrl> file_;
};

} // namespace corvane
