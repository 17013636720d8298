/*
 * Opens and checks a file on a local descriptor, which becomes the member only after every step
 * has succeeded, then reads from it piece by piece. The constructor also works out expectedLeft_,
 * which shrinks with each read and serves only to size buffers; the end of the file is recognised
 * by read(2) returning nothing.
 */
#include "LocalFS/LocalByteReader.h"

#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

TransferErrorCategory openFailureCategory(int error)
{
    if (error == ENOENT)
        return TransferErrorCategory::notFound;
    if (error == ELOOP)
        return TransferErrorCategory::localFilesystem;
    return TransferErrorCategory::permissionDenied;
}

TransferError localFailure(std::string message)
{
    return TransferError(TransferErrorCategory::localFilesystem, std::nullopt, std::move(message));
}

} // namespace

LocalByteReader::LocalByteReader(const std::string &path, std::int64_t offset)
{
    FileDescriptor descriptor(
        retryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }));
    if (!descriptor.isOpen()) {
        // Saved at once, because building the message may change errno.
        const int error = errno;
        throw TransferError(openFailureCategory(error), std::nullopt,
                            "could not open " + path +
                                " for reading: " + LocalErrorMapping::systemText(error));
    }
    struct stat attributes {};
    if (fstat(descriptor.get(), &attributes) != 0 || !S_ISREG(attributes.st_mode))
        throw localFailure(path + " is not a regular file, so it is not transferred");
    // F_SETFL replaces the whole set of status flags, so the current ones are fetched and only
    // O_NONBLOCK is taken out.
    const int flags = fcntl(descriptor.get(), F_GETFL);
    if (flags == -1 || fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK) == -1)
        throw localFailure("could not prepare " + path + " for reading");
    if (offset >= 1 && lseek(descriptor.get(), static_cast<off_t>(offset), SEEK_SET) == -1)
        throw localFailure("could not seek in " + path);
    descriptor_ = std::move(descriptor);
    // Kept at 0 or more, because read casts it to an unsigned size. A file of 100 bytes opened at
    // 30 leaves 70; opened at 150 it leaves 0.
    expectedLeft_ = std::max<std::int64_t>(0, static_cast<std::int64_t>(attributes.st_size) -
                                                  std::max<std::int64_t>(offset, 0));
}

Bytes LocalByteReader::read(std::size_t maxLength, std::stop_token stop)
{
    throwIfStopRequested(stop);
    if (!descriptor_.isOpen())
        return {};
    // With a maxLength of 262144, 1000 bytes left give a buffer of 65536 and 100000 left give one
    // of 100000. A maxLength below smallestRead still wins.
    Bytes buffer(std::min(maxLength, std::max(static_cast<std::size_t>(expectedLeft_), smallestRead)));
    const ssize_t count =
        retryInterrupted([&] { return ::read(descriptor_.get(), buffer.data(), buffer.size()); });
    if (count < 0)
        throw localFailure(LocalErrorMapping::systemText(errno));
    // A read may bring less than was asked for, so the buffer is cut to the bytes that arrived.
    buffer.resize(static_cast<std::size_t>(count));
    // A file that has grown can yield more than was expected, hence the clamp.
    expectedLeft_ = std::max<std::int64_t>(0, expectedLeft_ - count);
    return buffer;
}

} // namespace corvane
