#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

namespace corvane::LocalChecksum {

// The SHA-256 of a local file's content, or of its first `limit` bytes, as 64 lower-case hexadecimal digits.
// The file is opened with the local reader, so its open checks and failure texts apply. A limit below 1 reads
// nothing (the digest of no bytes); no limit reads to the end. Streams in 256 KiB chunks. Throws
// TransferError (cancelled when `stop` is requested between chunks). Blocks; any thread.
std::string sha256(const std::string &path, std::optional<std::int64_t> limit, std::stop_token stop);

} // namespace corvane::LocalChecksum
