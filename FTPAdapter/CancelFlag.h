#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace corvane {

// Carries the cancellation of a caller into a running libcurl request: any thread raises it, and the
// request's progress callback polls it (ftpProgressCallback) and aborts the transfer. The word has a fixed
// address for the flag's whole life, so it can be handed to libcurl as plain callback data. When the word
// could not be allocated the flag is inert: it never reads as raised.
class CancelFlag {
public:
    CancelFlag();

    // Never blocks; idempotent; any thread.
    void raise() noexcept;
    bool isRaised() const noexcept;

    // The word to give libcurl as the progress callback's data; null when the flag is inert.
    std::atomic<std::uint32_t> *raw() const noexcept { return word_.get(); }

private:
    std::unique_ptr<std::atomic<std::uint32_t>> word_;
};

// libcurl's transfer-progress callback (CURLOPT_XFERINFOFUNCTION) with a CancelFlag word as its data:
// answers 1, which aborts the request with CURLE_ABORTED_BY_CALLBACK, once the word is raised; 0 otherwise.
int ftpProgressCallback(void *data, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                        curl_off_t uploaded);

} // namespace corvane
