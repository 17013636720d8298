#pragma once

// Fetching the update feed, its signature and the update itself. Only https:// (peer and host name verified
// against the system's certificate authorities, redirects only to https://) and file:// are fetched; every
// request is bounded in size and carries nothing about the user (no user agent, no cookies, no query of
// ours). All functions block on the network or disk: call them on the background helper, never on the GUI
// thread. A stop ends them with UpdateFetchError.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane {

// A fetch that failed; what() is a sentence to show ("The update feed could not be fetched: …").
class UpdateFetchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UpdateFetchOptions {
    // A file of certificate authorities to trust instead of the system's; empty for the system's. Tests
    // use it for the throwaway authority of their local server.
    std::string certificateAuthorities;
};

// The body at `url`, at most `limit` bytes; a longer body is refused while it arrives. `what` names the
// thing fetched in the error's sentence ("the update feed").
std::vector<std::uint8_t> fetchUpdateBytes(const std::string &url, std::int64_t limit,
                                           const std::string &what, const UpdateFetchOptions &options,
                                           std::stop_token stop);

// Writes the body at `url` to `target` (created 0600, replaced if present), at most `limit` bytes; a
// longer body is refused while it arrives and the partial file is removed on every failure.
void fetchUpdateFile(const std::string &url, std::int64_t limit, const std::filesystem::path &target,
                     const UpdateFetchOptions &options, std::stop_token stop);

} // namespace corvane
