/*
 * Fetches an update's archive into a file named after its build, then compares its size and
 * SHA-256 with the feed's item and deletes it on a mismatch. The digest is computed by reading the
 * file back from disk, so it covers what was stored and not just what arrived.
 */
#include "Corvane/Updates/UpdateDownload.h"

#include "Platform/PrivateFiles.h"
#include "TransferCore/FileTools/DigestAlgorithm.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace corvane {

std::string fileSHA256(const std::filesystem::path &file)
{
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw UpdateFetchError("The update could not be read: " + std::string(std::strerror(errno)) + ".");
    DigestState digest(DigestAlgorithm::sha256);
    // One buffer of 1 MiB is reused, so memory use does not grow with the file.
    std::vector<std::uint8_t> buffer(1 << 20);
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
        // A signal can interrupt a read before it returns data; that is no failure, so the read is
        // repeated.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // Closing may change errno, so the read's error is saved first.
            const int error = errno;
            ::close(descriptor);
            throw UpdateFetchError("The update could not be read: " + std::string(std::strerror(error)) +
                                   ".");
        }
        if (count == 0)
            break;
        digest.update(std::span(buffer.data(), static_cast<std::size_t>(count)));
    }
    ::close(descriptor);
    return digest.finish();
}

std::filesystem::path downloadUpdate(const UpdateItem &update, const std::filesystem::path &folder,
                                     const UpdateFetchOptions &options, std::stop_token stop)
{
    if (const auto failure = PrivateFiles::makePrivateFolder(folder))
        throw UpdateFetchError("The folder for the update could not be made: " + *failure + ".");
    const auto target = folder / ("Corvane-" + std::to_string(update.build) + ".download");
    fetchUpdateFile(update.downloadURL, update.size, target, options, std::move(stop));
    std::error_code error;
    const auto size = std::filesystem::file_size(target, error);
    bool intact = !error && static_cast<std::int64_t>(size) == update.size;
    try {
        // The file is hashed only when its size already matches.
        intact = intact && fileSHA256(target) == update.sha256;
    } catch (const UpdateFetchError &) {
        // A file that cannot be read back counts as damaged, so it is deleted below too.
        intact = false;
    }
    if (!intact) {
        std::filesystem::remove(target, error);
        throw UpdateFetchError("The downloaded update is damaged and was deleted.");
    }
    return target;
}

} // namespace corvane
