#include "LocalFS/LocalByteWriter.h"

#include "LocalFS/ProcessUmask.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

constexpr int writeFlags = O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t privateMode = 0600;
// Written bytes after which their write-back is started (a chunk of a big file, or a few).
constexpr std::size_t writeBackHintBytes = 1024 * 1024;

TransferError localFailure(std::string message)
{
    return TransferError(TransferErrorCategory::localFilesystem, std::nullopt, std::move(message));
}

TransferErrorCategory openFailureCategory(int error, std::int64_t offset)
{
    if (error == EACCES)
        return TransferErrorCategory::permissionDenied;
    if (error == ENOENT && offset > 0)
        return TransferErrorCategory::notFound;
    return TransferErrorCategory::localFilesystem;
}

// The mode a promoted file gets. The umask is read once, the first time it is needed, and kept.
mode_t promotedMode()
{
    static const mode_t mask = processUmask();
    return 0666 & ~mask;
}

} // namespace

LocalByteWriter::LocalByteWriter(const std::string &path, std::int64_t offset)
{
    FileDescriptor descriptor;
    if (offset == 0) {
        // What this open makes is a new, empty regular file: nothing there to block the open (a FIFO), to cut
        // or to seek past.
        descriptor = FileDescriptor(retryInterrupted([&] {
            return ::open(path.c_str(), (writeFlags & ~O_NONBLOCK) | O_CREAT | O_EXCL, privateMode);
        }));
        createdByThis_ = descriptor.isOpen();
    }
    if (!descriptor.isOpen() && (offset != 0 || errno == EEXIST))
        descriptor = FileDescriptor(retryInterrupted([&] { return ::open(path.c_str(), writeFlags); }));
    if (!descriptor.isOpen()) {
        const int error = errno;
        throw TransferError(openFailureCategory(error, offset), std::nullopt,
                            "could not open " + path +
                                " for writing: " + LocalErrorMapping::systemText(error));
    }
    promotesAtFinish_ = offset > 0 || createdByThis_;

    try {
        struct stat attributes {};
        if (fstat(descriptor.get(), &attributes) != 0 || !S_ISREG(attributes.st_mode))
            throw localFailure(path + " is not a regular file, so nothing is written to it");
        if (!createdByThis_ && attributes.st_uid != geteuid())
            throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt,
                                path + " belongs to someone else, so it is not overwritten");
        if (attributes.st_size < offset)
            throw localFailure(path + " is shorter (" + std::to_string(attributes.st_size) +
                               " bytes) than the " + std::to_string(offset) +
                               " confirmed, so it cannot be resumed");
        if (!createdByThis_) {
            const int flags = fcntl(descriptor.get(), F_GETFL);
            if (flags == -1 || fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK) == -1 ||
                retryInterrupted([&] { return ftruncate(descriptor.get(), static_cast<off_t>(offset)); }) !=
                    0 ||
                lseek(descriptor.get(), static_cast<off_t>(offset), SEEK_SET) == -1)
                throw localFailure("could not position " + path + " at " + std::to_string(offset));
        }
    } catch (const TransferError &) {
        descriptor.reset();
        if (createdByThis_)
            unlink(path.c_str());
        throw;
    }
    descriptor_ = std::move(descriptor);
}

void LocalByteWriter::write(std::span<const std::uint8_t> bytes, std::stop_token stop)
{
    throwIfStopRequested(stop);
    if (!descriptor_.isOpen())
        throw localFailure("write after close");
    unhintedBytes_ += bytes.size();
    while (!bytes.empty()) {
        errno = 0;
        const ssize_t written =
            retryInterrupted([&] { return ::write(descriptor_.get(), bytes.data(), bytes.size()); });
        if (written <= 0) {
            // A regular file that takes nothing without an error is as good as full.
            const int error = written == 0 && errno == 0 ? ENOSPC : errno;
            const bool full = error == ENOSPC || error == EDQUOT;
            throw TransferError(full ? TransferErrorCategory::quotaOrSpace
                                     : TransferErrorCategory::localFilesystem,
                                "NSCocoaErrorDomain." +
                                    std::to_string(LocalErrorMapping::cocoaCode(error, FileAccess::writing)),
                                LocalErrorMapping::systemText(error));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    // Once a few chunks are written, their write-back starts now rather than when the kernel gets round to
    // it, so that a later sync finds little left to wait for. Not for every small file: a request to the
    // disk each costs more than the one flush that writes many of them back together. Only a hint: a failure
    // is found again by that sync.
    if (unhintedBytes_ >= writeBackHintBytes) {
        sync_file_range(descriptor_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        unhintedBytes_ = 0;
    }
}

void LocalByteWriter::flush()
{
    if (descriptor_.isOpen() && retryInterrupted([&] { return fsync(descriptor_.get()); }) != 0)
        throw localFailure(LocalErrorMapping::systemText(errno));
}

void LocalByteWriter::sync(std::stop_token)
{
    flush();
}

std::function<void()> LocalByteWriter::syncBeside()
{
    if (!descriptor_.isOpen())
        return {};
    return [descriptor = descriptor_.get()] {
        if (retryInterrupted([&] { return fsync(descriptor); }) != 0)
            throw localFailure(LocalErrorMapping::systemText(errno));
    };
}

void LocalByteWriter::limitFinishedMode(std::uint16_t mode)
{
    finishedLimit_ = static_cast<mode_t>(mode & 07777);
    promotesAtFinish_ = true;
}

bool LocalByteWriter::leaveFlushToCaller()
{
    flushLeftToCaller_ = true;
    return true;
}

void LocalByteWriter::finish(std::stop_token)
{
    if (!flushLeftToCaller_)
        flush();
    if (!promotesAtFinish_ || !descriptor_.isOpen())
        return;
    struct stat attributes {};
    if (fstat(descriptor_.get(), &attributes) != 0)
        throw localFailure(LocalErrorMapping::systemText(errno));
    const mode_t current = attributes.st_mode & 07777;
    mode_t finished = current == privateMode ? promotedMode() : current;
    if (finishedLimit_)
        finished &= *finishedLimit_;
    if (finished != current && fchmod(descriptor_.get(), finished) != 0)
        throw localFailure(LocalErrorMapping::systemText(errno));
    promotesAtFinish_ = false;
}

} // namespace corvane
