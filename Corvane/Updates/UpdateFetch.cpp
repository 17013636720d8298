#include "Corvane/Updates/UpdateFetch.h"

#include "CurlClient/CurlLibrary.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace corvane {

namespace {

constexpr long connectTimeoutSeconds = 30;
// A transfer slower than 1 KiB/s for a minute is given up.
constexpr long stallBytesPerSecond = 1024;
constexpr long stallSeconds = 60;

// The state one request shares with its curl callbacks. A limit left at 0 refuses the first byte,
// so the caller sets it before perform; received counts only chunks that write has accepted.
struct Sink {
    std::int64_t limit = 0;
    std::int64_t received = 0;
    bool tooLarge = false;
    std::function<bool(const char *, std::size_t)> write; // false when the bytes could not be kept
    std::stop_token stop;
};

std::size_t writeToSink(char *data, std::size_t size, std::size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    const std::size_t length = size * count;
    // Checked before the chunk is stored, so the target never holds more than limit bytes. With
    // limit 100 and 90 received, a chunk of 10 passes, while one of 11 is refused whole.
    if (sink->received + static_cast<std::int64_t>(length) > sink->limit) {
        sink->tooLarge = true;
        // Returning anything but the chunk's length makes curl end the transfer with a write
        // error. The tooLarge flag is what later tells this case from a failed disk write.
        return 0;
    }
    if (!sink->write(data, length))
        return 0;
    sink->received += static_cast<std::int64_t>(length);
    return length;
}

int stopWhenAsked(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero answer makes curl abort. Curl also calls this while no data arrives, so a stop
    // takes effect on a stalled connection too.
    return static_cast<Sink *>(user)->stop.stop_requested() ? 1 : 0;
}

bool allowedScheme(const std::string &url)
{
    return url.starts_with("https://") || url.starts_with("file://");
}

// Runs one request into `sink`; throws UpdateFetchError with a sentence naming `what`.
void perform(const std::string &url, const std::string &what, const UpdateFetchOptions &options, Sink &sink)
{
    if (!allowedScheme(url))
        throw UpdateFetchError("The address of " + what + " is neither https:// nor file://.");
    const CurlHandle handle = makeCurlHandle();
    if (!handle)
        throw UpdateFetchError("The network library could not start.");
    CURL *curl = handle.get();
    // The chain stops at the first option curl does not accept, and nothing is fetched then; a
    // library that lacks one of them cannot run the request with weaker settings. FAILONERROR
    // turns an HTTP status of 400 or more into an error instead of delivering the error page as
    // the body. NOSIGNAL keeps curl from using signals, which matters off the main thread.
    // NOPROGRESS must be 0, or stopWhenAsked is never called.
    bool configured = setCurlText(curl, CURLOPT_URL, url) == CURLE_OK &&
                      setCurlText(curl, CURLOPT_PROTOCOLS_STR, "https,file") == CURLE_OK &&
                      setCurlText(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
                      setCurlNumber(curl, CURLOPT_FOLLOWLOCATION, 1) == CURLE_OK &&
                      setCurlNumber(curl, CURLOPT_MAXREDIRS, 5) == CURLE_OK &&
                      setCurlNumber(curl, CURLOPT_SSL_VERIFYPEER, 1) == CURLE_OK &&
                      setCurlNumber(curl, CURLOPT_SSL_VERIFYHOST, 2) == CURLE_OK &&
                      setCurlNumber(curl, CURLOPT_FAILONERROR, 1) == CURLE_OK &&
                      setCurlNumber(curl, CURLOPT_NOSIGNAL, 1) == CURLE_OK &&
                      setCurlNumber(curl, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds) == CURLE_OK &&
                      setCurlNumber(curl, CURLOPT_LOW_SPEED_LIMIT, stallBytesPerSecond) == CURLE_OK &&
                      setCurlNumber(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds) == CURLE_OK &&
                      setCurlOffset(curl, CURLOPT_MAXFILESIZE_LARGE, sink.limit) == CURLE_OK &&
                      setCurlWriteCallback(curl, writeToSink) == CURLE_OK &&
                      setCurlPointer(curl, CURLOPT_WRITEDATA, &sink) == CURLE_OK &&
                      setCurlProgressCallback(curl, stopWhenAsked) == CURLE_OK &&
                      setCurlPointer(curl, CURLOPT_XFERINFODATA, &sink) == CURLE_OK &&
                      setCurlNumber(curl, CURLOPT_NOPROGRESS, 0) == CURLE_OK;
    if (configured && !options.certificateAuthorities.empty())
        configured = setCurlText(curl, CURLOPT_CAINFO, options.certificateAuthorities) == CURLE_OK;
    if (!configured)
        throw UpdateFetchError("The network library could not be set up to fetch " + what + ".");
    // Blocks until the transfer ends. Both callbacks run on this thread inside the call, so the
    // Sink needs no lock and can live on the caller's stack.
    const CURLcode result = curl_easy_perform(curl);
    // Tested first because an overrun found by writeToSink comes back as a plain write error.
    // CURLE_FILESIZE_EXCEEDED covers a size curl itself found to be over the limit.
    if (sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw UpdateFetchError("The server sent more than expected for " + what + ".");
    // A stop requested after the transfer succeeded does not count as a cancellation: the result
    // is then CURLE_OK and the data is kept.
    if (result == CURLE_ABORTED_BY_CALLBACK && sink.stop.stop_requested())
        throw UpdateFetchError("Fetching " + what + " was cancelled.");
    if (result != CURLE_OK)
        throw UpdateFetchError("Could not fetch " + what + ": " + curl_easy_strerror(result) + ".");
}

} // namespace

std::vector<std::uint8_t> fetchUpdateBytes(const std::string &url, std::int64_t limit,
                                           const std::string &what, const UpdateFetchOptions &options,
                                           std::stop_token stop)
{
    std::vector<std::uint8_t> body;
    Sink sink;
    sink.limit = limit;
    sink.stop = std::move(stop);
    // Captures body by reference, which holds because perform is done with the sink before body is
    // returned. If perform throws, the partial body is dropped with this frame.
    sink.write = [&body](const char *data, std::size_t length) {
        body.insert(body.end(), data, data + length);
        return true;
    };
    perform(url, what, options, sink);
    return body;
}

void fetchUpdateFile(const std::string &url, std::int64_t limit, const std::filesystem::path &target,
                     const UpdateFetchOptions &options, std::stop_token stop)
{
    // O_NOFOLLOW makes the open fail when the last part of target is a symbolic link, and
    // O_CLOEXEC closes the descriptor in any program started by exec.
    const int descriptor =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        throw UpdateFetchError("The update could not be saved: " + std::string(std::strerror(errno)) + ".");
    Sink sink;
    sink.limit = limit;
    sink.stop = std::move(stop);
    sink.write = [descriptor](const char *data, std::size_t length) {
        // write may take only part of the chunk: if it takes 10000 of 16384 bytes, the loop goes
        // on with the remaining 6384. A call interrupted by a signal is repeated; a result of 0
        // counts as failure, since retrying it could loop forever.
        while (length > 0) {
            const ssize_t written = ::write(descriptor, data, length);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            length -= static_cast<std::size_t>(written);
        }
        return true;
    };
    try {
        perform(url, "the update", options, sink);
    } catch (...) {
        ::close(descriptor);
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        throw;
    }
    // Some file systems report a failed write only at close, so the file counts as saved only once
    // this has succeeded.
    if (::close(descriptor) != 0) {
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        throw UpdateFetchError("The update could not be saved: " + std::string(std::strerror(errno)) + ".");
    }
}

} // namespace corvane
