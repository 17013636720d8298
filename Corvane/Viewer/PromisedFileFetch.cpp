/*
 * Copies a server file into a local folder in the background and tells the caller how it ended.
 * The worker reads blocks, writes them to a working file and posts the running count, which
 * updates the progress object. Errors and stops leave the copy as exceptions, and unwinding
 * removes the working file. The ending runs in a fixed order: the report for a real failure, the
 * completion, and last the progress's finished signal.
 */
#include "Corvane/Viewer/PromisedFileFetch.h"

#include "Corvane/Threads/Background.h"
#include "TransferCore/Archives/ZipFileAccess.h"
#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/Uuid.h"

#include <QPointer>

#include <cerrno>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The folder, made 0700 when missing (its parents as the process's mask allows).
void makeFolder(const fs::path &folder)
{
    // An error here is dropped: if a parent is still missing, the mkdir below fails and reports
    // it.
    std::error_code error;
    fs::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) == 0)
        return;
    // Saved before stat can overwrite errno.
    const int failure = errno;
    struct stat existing {};
    // stat follows links, so a link to a folder is accepted too. A folder that exists keeps its
    // mode.
    if (failure == EEXIST && ::stat(folder.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        return;
    // EEXIST at this point means that something other than a usable folder has the name, so
    // ENOTDIR is reported in its place.
    throw LocalErrorMapping::fromErrno(failure == EEXIST ? ENOTDIR : failure, FileAccess::writing,
                                       folder.string());
}

// Removes an earlier copy at `target`: a file or a link, never a folder. A failure is ignored: the rename at
// the end reports what is in the way.
void removeEarlierCopy(const fs::path &target)
{
    // lstat looks at the link itself: a link to a folder is removed as a link, and the folder it
    // points to stays.
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode))
        ::unlink(target.c_str());
}

// The reader and the working file of one copy. Unless the copy was handed over, going away closes both
// and removes the working file.
class WorkingCopy {
public:
    WorkingCopy(std::unique_ptr<ByteReader> reader, fs::path working)
        : reader_(std::move(reader)), working_(std::move(working))
    {
        file_ = FileDescriptor(retryInterrupted([&] {
            return ::open(working_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        }));
        if (!file_.isOpen()) {
            // The destructor does not run when the constructor throws, so the reader is closed by
            // hand. errno is saved first because closing may change it.
            const int failure = errno;
            reader_->close();
            throw LocalErrorMapping::fromErrno(failure, FileAccess::writing, working_.string());
        }
    }
    ~WorkingCopy()
    {
        if (handedOver_)
            return;
        file_.reset();
        reader_->close();
        ::unlink(working_.c_str());
    }
    WorkingCopy(const WorkingCopy &) = delete;
    WorkingCopy &operator=(const WorkingCopy &) = delete;

    ByteReader &reader() { return *reader_; }
    int file() const { return file_.get(); }

    // Closes the file and the reader and gives the working file the name `target`.
    void handOver(const fs::path &target)
    {
        // Released first, so the descriptor is closed once, here, and the destructor does not
        // close it again when a step below throws.
        const int descriptor = file_.release();
        // A failed close can be the first sign that written data was lost, so it prevents the
        // rename. EINTR is let pass because Linux has freed the descriptor by then.
        if (::close(descriptor) != 0 && errno != EINTR)
            throw LocalErrorMapping::fromErrno(errno, FileAccess::writing, working_.string());
        reader_->close();
        if (::rename(working_.c_str(), target.c_str()) != 0)
            throw LocalErrorMapping::fromErrno(errno, FileAccess::writing, target.string());
        // Set last: until the rename has worked, the destructor still has to remove the working
        // file.
        handedOver_ = true;
    }

private:
    std::unique_ptr<ByteReader> reader_;
    fs::path working_;
    FileDescriptor file_;
    bool handedOver_ = false;
};

} // namespace

PromiseProgress::PromiseProgress(std::optional<std::int64_t> total, QObject *parent)
    : QObject(parent), total_(total.value_or(-1)), cancel_(std::make_shared<std::stop_source>())
{}

PromiseProgress::~PromiseProgress()
{
    cancel_->request_stop();
}

void PromiseProgress::cancel()
{
    // A request after the end is dropped, so isCancelled does not turn true for a fetch that is
    // already over.
    if (!finished_)
        cancel_->request_stop();
}

void PromiseProgress::setCompleted(std::int64_t bytes)
{
    completed_ = bytes;
    emit progressed();
}

void PromiseProgress::setFinished()
{
    // The flag is set before the signal, so a slot already sees isFinished() as true.
    finished_ = true;
    emit finished();
}

fs::path copyPromisedFile(const std::string &name, const std::string &path, FileService &service,
                          const fs::path &folder, std::stop_token stop,
                          const std::function<void(std::int64_t)> &progressed)
{
    if (const std::optional<UnsafeName> unsafe = PathSafety::checkName(name))
        throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt,
                            "the name contains " + toString(*unsafe));
    makeFolder(folder);
    const fs::path target = folder / name;
    // A random name per fetch keeps two fetches of the same entry from writing to one working
    // file.
    const fs::path working = folder / ("." + Uuid::random().toString() + ".part");
    removeEarlierCopy(target);
    // The reader is opened before the constructor makes the working file, so a refused open leaves
    // nothing to remove.
    WorkingCopy copy(service.openReader(path, 0, stop), working);
    std::int64_t written = 0;
    // Only an empty block ends the file; a short one does not. With full blocks, 600,000 bytes
    // post 262,144, then 524,288, then 600,000, and a fourth read comes back empty.
    for (;;) {
        throwIfStopRequested(stop);
        const Bytes block = copy.reader().read(promiseBlockSize, stop);
        if (block.empty())
            break;
        ZipFiles::writeAll(copy.file(), std::span<const std::uint8_t>(block), working.string());
        written += static_cast<std::int64_t>(block.size());
        progressed(written);
    }
    copy.handOver(target);
    return target;
}

QString promiseFailureText(const std::string &name, const TransferError &error)
{
    // Both texts go in through one arg call, so a "%2" inside a file name is not replaced in turn.
    return QStringLiteral("Could not fetch %1: %2")
        .arg(QString::fromStdString(name), QString::fromStdString(error.message()));
}

std::shared_ptr<PromiseProgress> fetchPromisedFile(PromiseCompletion completion, const RemoteEntry &entry,
                                                   const std::string &path,
                                                   std::shared_ptr<FileService> service,
                                                   const fs::path &folder, PromiseReport report)
{
    auto progress = std::make_shared<PromiseProgress>(entry.size);
    // The worker gets the token, not the progress, which may be destroyed while the copy still
    // runs.
    const std::stop_token cancelled = progress->token();
    runInBackgroundWithParts<std::int64_t>(
        progress.get(),
        [name = entry.name, path, service = std::move(service), folder,
         cancelled](std::stop_token gone, const std::function<void(std::int64_t)> &post) {
            // Either the progress's cancellation or its going away stops the copy.
            std::stop_source stop;
            // Both callbacks refer to the local source and are declared after it, so they are gone
            // before it is. A token already stopped runs its callback at once, and the copy then
            // ends before its first read.
            const std::stop_callback onCancel(cancelled, [&stop] { stop.request_stop(); });
            const std::stop_callback onGone(gone, [&stop] { stop.request_stop(); });
            return copyPromisedFile(name, path, *service, folder, stop.get_token(), post);
        },
        [target = progress.get()](std::int64_t bytes) { target->setCompleted(bytes); },
        [target = QPointer<PromiseProgress>(progress.get()), name = entry.name,
         completion = std::move(completion), report = std::move(report)](Outcome<fs::path> outcome) {
            const bool wasCancelled = target->isCancelled();
            // Success is tested first: a cancel that came too late to stop the copy still delivers
            // the file.
            if (outcome.succeeded()) {
                completion(QUrl::fromLocalFile(QString::fromStdString(outcome.value().string())),
                           std::nullopt);
            } else if (wasCancelled) {
                completion(std::nullopt, TransferError::cancelled());
            } else {
                report(promiseFailureText(name, outcome.error()));
                completion(std::nullopt, outcome.error());
            }
            // The completion may have let the progress go.
            if (target)
                target->setFinished();
        });
    // The callbacks hold no share of the progress, so the caller must keep this pointer until the
    // ending; letting go of it stops the fetch.
    return progress;
}

} // namespace corvane
