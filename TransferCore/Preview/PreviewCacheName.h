#pragma once

// The name of a server file's copy in the preview cache. It is derived from where the file is and which
// version it is, so that a file changed on the server (other size or time) gets a new copy and the same path
// on two servers gets two:
//
//   identity  = origin "\n" path "\n" size "\n" time     (size and time "-" when unknown; the time as
//               seconds since 1970, the shortest decimal that reads back as the same double, never with an
//               exponent, always with a fractional part: "1700000000.0", "1700000000.25")
//   key       = the first 12 bytes of SHA-256(identity), in lower-case hexadecimal (24 digits)
//   file name = key "-" the entry's name, or "file"/"file.<ext>" when the name is no safe file name
//
// Pure; any thread.

#include "TransferCore/StoredDate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::PreviewCacheName {

// The time line of the identity.
std::string timeText(double secondsSince1970);

// The four-line identity of a server file.
std::string identity(std::string_view origin, std::string_view path, std::optional<std::int64_t> size,
                     std::optional<Date> modifiedAt);

// The 24-digit key of an identity.
std::string key(std::string_view identity);

// The name part: `name` itself when it is a safe file name, else "file." and its extension, else "file".
std::string namePart(std::string_view name);

// key "-" namePart: the copy's file name inside the cache folder.
std::string fileName(std::string_view origin, std::string_view path, std::string_view name,
                     std::optional<std::int64_t> size, std::optional<Date> modifiedAt);

} // namespace corvane::PreviewCacheName
