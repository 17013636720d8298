#include "TransferCore/Execution/PrefixCheck.h"

#include "TransferCore/Execution/PathChecks.h"
#include "TransferCore/FileService.h"
#include "TransferCore/UnicodeText.h"

#include <future>

namespace corvane {

PrefixState checkPrefix(FileService &source, const std::string &sourcePath, FileService &destination,
                        const std::string &partialPath, std::int64_t length, std::stop_token stop)
{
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
        destinationStop.request_stop();
        destinationDigest.wait();
        throw;
    }
    const std::string partialDigest = destinationDigest.get();
    throwIfStopRequested(stop);
    return toNFC(partialDigest) == toNFC(sourceDigest) ? PrefixState::verified : PrefixState::mismatched;
}

} // namespace corvane
