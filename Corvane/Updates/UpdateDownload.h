#pragma once

// Downloading an offered update into a private folder and checking it against what the signed feed said:
// exactly `size` bytes (more is refused while it arrives) with the feed's SHA-256. Only a checked file is
// ever handed to the unpacker. Blocks on the network and disk: run it on the background helper.

#include "Corvane/Updates/UpdateFeed.h"
#include "Corvane/Updates/UpdateFetch.h"

#include <filesystem>
#include <stop_token>

namespace corvane {

// The SHA-256 of a file's bytes as 64 lower-case hexadecimal digits. Throws UpdateFetchError when it
// cannot be read.
std::string fileSHA256(const std::filesystem::path &file);

// Downloads `update` into `folder` (made 0700 when missing) and checks its size and digest; the checked
// file's path. Throws UpdateFetchError with a sentence to show; nothing is left behind on failure.
std::filesystem::path downloadUpdate(const UpdateItem &update, const std::filesystem::path &folder,
                                     const UpdateFetchOptions &options, std::stop_token stop);

} // namespace corvane
