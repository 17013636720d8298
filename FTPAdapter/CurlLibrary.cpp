/*
 * Runs libcurl's global set-up behind one process-wide once_flag.
 */
#include "FTPAdapter/CurlLibrary.h"

#include <mutex>
#include <stdexcept>

#include <curl/curl.h>

namespace corvane {

void ensureCurlInitialized()
{
    static std::once_flag once;
    // A throw leaves the flag unset, so the next caller tries again.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("libcurl could not be initialized");
    });
}

} // namespace corvane
