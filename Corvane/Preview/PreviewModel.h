#pragma once

// Local copies of server files for the preview, kept in a cache folder bounded by a PreviewCachePolicy.
//
// - localCopy asks first when the server's size is unknown or above the policy's threshold: it sets
//   pendingConfirmation and waits for answerConfirmation (the main window's question). A new question first
//   answers the one still waiting with false. The question comes before the cache lookup.
// - A copy already cached (same origin, path, size and time: PreviewCacheName) is handed out without a word
//   to the server, its modification time (its last use) set to now. Otherwise the file is fetched into a
//   ".part-<UUID>" file beside the copies and moved into place, and the cache is pruned.
// - The cache folder is private (0700) and so are its files (0600).
// - Failures reach `message` ("Could not fetch <name> for preview: <detail>" or "Could not fetch <name> for
//   preview."); the main window shows it and clears it. A declined question says nothing.
// - Pruning never removes a copy being handed out nor the temporary file of a download under way.
//
// Threads: the model lives on the GUI thread and every member is called there. Every file operation and the
// download run on the background helper; their results come back as values. Downloads may overlap, each with
// its own temporary file; isFetching and progress show whichever changed them last.
//
// Observation: each field emits changed(field) when its value changes (an equal value is stored silently).

#include "LocalFS/LocalFileService.h"
#include "TransferCore/FileService.h"
#include "TransferCore/Preview/PreviewCachePolicy.h"
#include "TransferCore/RemoteEntry.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace corvane {

class PreviewModel : public QObject {
    Q_OBJECT
public:
    enum class Field { isFetching, progress, pendingConfirmation, message };
    Q_ENUM(Field)

    // The file waiting for the user's go-ahead.
    struct Confirmation {
        QString name;
        std::optional<std::int64_t> size; // as the server reported it; none when unknown
        friend bool operator==(const Confirmation &, const Confirmation &) = default;
    };

    // Creates the folder "PreviewCache" inside `base` (private; a failure is ignored). Blocks on the disk
    // briefly: made while the application is built, before the event loop.
    explicit PreviewModel(const std::filesystem::path &base, QObject *parent = nullptr);
    ~PreviewModel() override;

    bool isFetching() const { return isFetching_; }
    // Bytes received over the announced size, not capped at 1; none when nothing is fetched or the size is
    // unknown.
    std::optional<double> progress() const { return progress_; }
    const std::optional<Confirmation> &pendingConfirmation() const { return pendingConfirmation_; }
    // The last failure; the main window clears it once the user has seen it.
    const std::optional<QString> &message() const { return message_; }
    void setMessage(std::optional<QString> message);
    const PreviewCachePolicy &policy() const { return policy_; }
    const std::filesystem::path &directory() const { return directory_; }

    // A local copy of `path` on the server (its entry `entry`, whose name, size and time are used), read from
    // `from`. `origin` names the server the path belongs to. The future gives the copy's file URL, or none
    // when the user declined or the download failed (message says why). Never fails.
    QFuture<std::optional<QUrl>> localCopy(const RemoteEntry &entry, const std::string &path,
                                           const QString &origin, std::shared_ptr<FileService> from);
    // The user's answer to pendingConfirmation: true fetches the file. Nothing when no question waits.
    void answerConfirmation(bool answer);
    // Deletes what the policy says must go, measuring ages against `now`. Finishes once done; never fails.
    QFuture<void> pruneCache(Date now);

signals:
    void changed(corvane::PreviewModel::Field field);

private:
    // Looks the copy up in the cache, else fetches it; finishes `done`.
    void lookUp(RemoteEntry entry, std::string path, std::filesystem::path copy,
                std::shared_ptr<FileService> from, std::shared_ptr<QPromise<std::optional<QUrl>>> done);
    void download(RemoteEntry entry, std::string path, std::filesystem::path copy,
                  std::shared_ptr<FileService> from, std::shared_ptr<QPromise<std::optional<QUrl>>> done);
    // Prunes sparing `spared` besides the downloads under way.
    QFuture<void> prune(Date now, std::set<std::string> spared);
    void setFetching(bool fetching, std::optional<double> progress);
    template <typename T> void store(T &stored, T value, Field field);

    const PreviewCachePolicy policy_ = PreviewCachePolicy::standard;
    const std::filesystem::path directory_;
    const std::shared_ptr<LocalFileService> local_ = std::make_shared<LocalFileService>();
    bool isFetching_ = false;
    std::optional<double> progress_;
    std::optional<Confirmation> pendingConfirmation_;
    std::optional<QString> message_;
    // The suspended localCopy waiting for the answer to pendingConfirmation.
    std::function<void(bool)> confirmation_;
    // The temporary files of the downloads under way, by name.
    std::set<std::string> runningParts_;
};

} // namespace corvane
