#include "TransferCore/Execution/PrefixCheck.h"

#include "TransferCore/FileService.h"
#include "TransferCore/UnicodeText.h"

#include <future>
#include <optional>

namespace corvane {

PrefixState checkPrefix(FileService &source, const std::string &sourcePath, FileService &destination,
                        const std::string &partialPath, std::int64_t length, std::stop_token stop)
{
    try {
        std::stop_source destinationStop;
        const std::stop_callback forwardStop(stop, [&] { destinationStop.request_stop(); });
        std::future<std::string> destinationDigest = std::async(std::launch::async, [&] {
            return destination.checksum(partialPath, length, destinationStop.get_token());
        });
        std::optional<std::string> sourceDigest;
        try {
            sourceDigest = source.checksum(sourcePath, length, stop);
        } catch (...) {
            destinationStop.request_stop();
            destinationDigest.wait();
            return PrefixState::mismatched;
        }
        return toNFC(destinationDigest.get()) == toNFC(*sourceDigest) ? PrefixState::verified
                                                                      : PrefixState::mismatched;
    } catch (...) {
        return PrefixState::mismatched;
    }
}

} // namespace corvane
