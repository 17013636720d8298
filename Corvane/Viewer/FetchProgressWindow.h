#pragma once

// The window a drop waits behind while the server file it asked for is fetched: "Fetching <name>", a bar of
// the bytes written against the entry's size (moving without an end when the size is unknown), the counts
// in words, and "Cancel" (also Escape and closing the window), which cancels the fetch.
//
// Drops on X11 and Wayland ask for their data synchronously, inside the drag's own event loop, so
// waitForPromisedFile turns a local event loop until the fetch ends: the one place the application waits so.
// The window is application-modal while it shows, so nothing else can be started meanwhile; it shows only
// when the fetch takes longer than a moment.
//
// GUI thread only.

#include "Corvane/Viewer/PromisedFileFetch.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace corvane {

class FetchProgressWindow : public QDialog {
    Q_OBJECT
public:
    // Follows `progress`, which must outlive the window, for the entry `name`.
    FetchProgressWindow(const QString &name, PromiseProgress &progress, QWidget *parent = nullptr);

    QProgressBar *bar() const { return bar_; }
    QLabel *countLabel() const { return count_; }
    QPushButton *cancelButton() const { return cancel_; }

    // How long a fetch runs before its window shows.
    static constexpr int showDelayMs = 300;

    void reject() override;

private:
    void showProgress();

    PromiseProgress &progress_;
    QProgressBar *bar_ = nullptr;
    QLabel *count_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

// Fetches `entry` as fetchPromisedFile does and waits for it behind a FetchProgressWindow over `parent`;
// the copy's URL, or none when the fetch failed or was cancelled (its report has run then).
std::optional<QUrl> waitForPromisedFile(const RemoteEntry &entry, const std::string &path,
                                        std::shared_ptr<FileService> service,
                                        const std::filesystem::path &folder, PromiseReport report,
                                        QWidget *parent);

} // namespace corvane
