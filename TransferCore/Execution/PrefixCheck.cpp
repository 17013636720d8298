/*
 * Decides whether a partial file agrees with the source up to a given length. When both services
 * can hash, the two digests are computed at the same time, the destination's on a second thread;
 * otherwise the end of the prefix is read from the destination, then from the source, and
 * compared. The stop token is looked at again before two results are compared, so a run stopped by
 * then throws instead of giving a verdict. Only a check that reached a verdict is logged.
 */
#include "TransferCore/Execution/PrefixCheck.h"

#include "TransferCore/Execution/PathChecks.h"
#include "TransferCore/FileService.h"
#include "TransferCore/FileTools/ReaderClosing.h"
#include "TransferCore/SystemLog.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <future>

namespace corvane {
namespace {

constexpr std::size_t tailReadSize = 262'144;

PrefixState byDigests(FileService &source, const std::string &sourcePath, FileService &destination,
                      const std::string &partialPath, std::int64_t length, std::stop_token stop)
{
    // The destination's digest has a stop source of its own because two things may end it: the
    // caller's stop, forwarded by the callback, and a failure of the source's digest, which the
    // caller's token would not show.
    std::stop_source destinationStop;
    const std::stop_callback forwardStop(stop, [&] { destinationStop.request_stop(); });
    std::future<std::string> destinationDigest = std::async(std::launch::async, [&] {
        return withSide(TransferSide::destination, [&] {
            return destination.checksum(partialPath, length, destinationStop.get_token());
        });
    });
    std::string sourceDigest;
    try {
        sourceDigest =
            withSide(TransferSide::source, [&] { return source.checksum(sourcePath, length, stop); });
    } catch (...) {
        // The stop is requested before the wait, so the wait need not last for a whole digest. The
        // task uses this function's locals by reference and has to end before they go. A failure
        // of its own stays in the future; the source's is the one thrown.
        destinationStop.request_stop();
        destinationDigest.wait();
        throw;
    }
    const std::string partialDigest = destinationDigest.get();
    throwIfStopRequested(stop);
    return toNFC(partialDigest) == toNFC(sourceDigest) ? PrefixState::verified : PrefixState::mismatched;
}

// Up to `count` bytes of `path` from `offset`; fewer only where the file ends sooner.
Bytes readRange(FileService &service, const std::string &path, std::int64_t offset, std::int64_t count,
                const std::stop_token &stop)
{
    const ReaderScope reader(service.openReader(path, offset, stop));
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(count));
    while (std::ssize(bytes) < count) {
        // A read may give less than was asked for, so the rest is worked out anew each time; only
        // an empty chunk means the end of the file.
        const auto wanted = std::min<std::int64_t>(count - std::ssize(bytes), tailReadSize);
        const Bytes chunk = reader->read(static_cast<std::size_t>(wanted), stop);
        if (chunk.empty())
            break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }
    return bytes;
}

PrefixState byTailBytes(FileService &source, const std::string &sourcePath, FileService &destination,
                        const std::string &partialPath, std::int64_t length, std::stop_token stop)
{
    // With a length of 3,000,000 the comparison starts at 1,951,424 and covers 1,048,576 bytes;
    // with 500,000 it starts at 0 and covers the whole prefix.
    const std::int64_t start = std::max<std::int64_t>(0, length - tailCheckBytes);
    Bytes partial;
    try {
        partial = readRange(destination, partialPath, start, length - start, stop);
    } catch (const TransferError &error) {
        // Checked before the category, since a stop may surface as some other failure and would
        // then be taken for a mismatch, which restarts the file.
        throwIfStopRequested(stop);
        if (error.category() == TransferErrorCategory::network ||
            error.category() == TransferErrorCategory::cancelled)
            throw error.withSide(TransferSide::destination);
        return PrefixState::mismatched;
    }
    // A partial file that ends too soon settles the answer without reading the source.
    if (std::ssize(partial) < length - start)
        return PrefixState::mismatched;
    const Bytes original = withSide(
        TransferSide::source, [&] { return readRange(source, sourcePath, start, length - start, stop); });
    throwIfStopRequested(stop);
    // A source that has become shorter gives fewer bytes here and so compares unequal.
    return original == partial ? PrefixState::verified : PrefixState::mismatched;
}

void logCheck(const std::string &partialPath, std::int64_t length, bool byDigest, PrefixState state)
{
    const std::int64_t compared = byDigest ? length : std::min(length, tailCheckBytes);
    const std::string how = byDigest ? "the digests of its first " + std::to_string(length) + " bytes"
                                     : "its last " + std::to_string(compared) + " bytes below " +
                                           std::to_string(length) + ", read back,";
    const std::string outcome =
        state == PrefixState::verified ? "agree; the copy continues there" : "differ; the copy starts again";
    SystemLog::write(SystemLog::Level::info, "TransferExecutor",
                     partialPath + ": " + how + " were compared with the source and " + outcome);
}

} // namespace

PrefixState checkPrefix(FileService &source, const std::string &sourcePath, FileService &destination,
                        const std::string &partialPath, std::int64_t length, std::stop_token stop)
{
    // One service that cannot hash sends both sides to the tail comparison, as a digest can only
    // be compared with another digest.
    const bool byDigest = source.capabilities().supports(Capability::serverChecksum) &&
                          destination.capabilities().supports(Capability::serverChecksum);
    const PrefixState state = byDigest
                                  ? byDigests(source, sourcePath, destination, partialPath, length, stop)
                                  : byTailBytes(source, sourcePath, destination, partialPath, length, stop);
    logCheck(partialPath, length, byDigest, state);
    return state;
}

} // namespace corvane
