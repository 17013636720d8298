#pragma once

namespace corvane {

// libcurl's process-wide set-up (curl_global_init) runs once, before the first handle, from whichever thread
// asks first. Throws std::runtime_error when the library cannot start.
void ensureCurlInitialized();

} // namespace corvane
