#pragma once

// The copy of a server file that a drop out of a pane asks for: fetchPromisedFile copies the file through
// the pane's file service into the Promises folder and hands the receiver the copy's URL.
//
// The copy is made where nothing else can see it half done: a hidden working file ".<UUID>.part" made with
// O_EXCL (mode 0600) in the folder (made 0700 when missing), written in blocks of at most 256 KiB so memory
// does not grow with the file, and given the entry's name by one rename once it is whole. An earlier copy of
// the same name (a file or a link, never a folder) is removed first. A failure at any step after the working
// file was made removes it, so a failed fetch leaves nothing behind.
//
// The entry's name comes from the server. A name that PathSafety refuses (empty, "." or "..", holding "/",
// a backslash or a control character) would make the target, and the removal of an old copy, reach outside
// the folder, where the application's database lives: such a fetch fails before anything is touched.
//
// Endings: a cancelled fetch (PromiseProgress::cancel) hands the completion TransferError::cancelled() and
// reports nothing. Any other failure first reports "Could not fetch <name>: <message>" and then hands the
// completion the error. Both reach the GUI thread from its event loop, never inside the call.
//
// GUI thread only. The file system and the service are used on the background helper.

#include "TransferCore/FileService.h"
#include "TransferCore/RemoteEntry.h"
#include "TransferCore/TransferError.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace corvane {

// The progress of one fetch. Destroying it stops the fetch without an ending being delivered.
class PromiseProgress : public QObject {
    Q_OBJECT
public:
    explicit PromiseProgress(std::optional<std::int64_t> total, QObject *parent = nullptr);
    ~PromiseProgress() override;

    // The entry's size; -1 when the entry has none.
    std::int64_t totalUnitCount() const { return total_; }
    // The bytes written so far.
    std::int64_t completedUnitCount() const { return completed_; }
    bool isCancelled() const { return cancel_->stop_requested(); }
    bool isFinished() const { return finished_; }

    // Stops the fetch before its next read (a read under way is asked to stop too); it then ends as
    // cancelled. Nothing once it has finished.
    void cancel();

    // The token the fetch watches.
    std::stop_token token() const { return cancel_->get_token(); }
    void setCompleted(std::int64_t bytes);
    void setFinished();

signals:
    void progressed();
    // The fetch has ended, after its completion ran.
    void finished();

private:
    std::int64_t total_;
    std::int64_t completed_ = 0;
    bool finished_ = false;
    std::shared_ptr<std::stop_source> cancel_;
};

// Receives the copy's URL, or none and the error the fetch ended with.
using PromiseCompletion =
    std::function<void(const std::optional<QUrl> &file, const std::optional<TransferError> &error)>;
// Shows a failure to the user.
using PromiseReport = std::function<void(const QString &message)>;

// The largest block read from the server at once.
inline constexpr std::size_t promiseBlockSize = 262'144;

// Starts fetching `entry`, whose full path on the server is `path`, through `service` into `folder`, and
// returns its progress at once (total: the entry's size, or -1). The ending comes through `report` and
// `completion`, as the header says.
std::shared_ptr<PromiseProgress> fetchPromisedFile(PromiseCompletion completion, const RemoteEntry &entry,
                                                   const std::string &path,
                                                   std::shared_ptr<FileService> service,
                                                   const std::filesystem::path &folder, PromiseReport report);

// The copy itself: blocking, on any thread. Calls `progressed` with the bytes written so far after each
// block. Returns the target's path; throws TransferError (category cancelled once `stop` is requested).
std::filesystem::path copyPromisedFile(const std::string &name, const std::string &path, FileService &service,
                                       const std::filesystem::path &folder, std::stop_token stop,
                                       const std::function<void(std::int64_t)> &progressed);

// "Could not fetch <name>: <message>".
QString promiseFailureText(const std::string &name, const TransferError &error);

} // namespace corvane
