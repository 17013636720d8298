#pragma once

// Names made by putting a marker behind another name: a partial file beside its target
// ("<name>.corvane-part-<ID>"), a file moved aside while it is replaced, a working file. A name may be as
// long as its folder allows, so the made name can be longer than that: then the name, not the marker, is
// cut at its end, on a UTF-8 character boundary, as far as needed. The marker carries what makes the name
// unique (an identifier or a random token) and is kept whole, and the same name, marker and limit always give
// the same result, so a name made again later (recovery looking for a partial file) is the one made before.
// A name that fits is left exactly as it is.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// The longest name most Linux file systems (ext4, XFS, Btrfs, tmpfs) and servers take, in bytes.
inline constexpr std::size_t commonNameLimit = 255;

// `name` + `marker`, with `name` cut as described above to fit `limit` bytes; only the marker, cut the same
// way, when even that is longer.
std::string markedName(std::string_view name, std::string_view marker, std::size_t limit);

// `path` with its last component marked as markedName does.
std::string markedPath(std::string_view path, std::string_view marker, std::size_t limit);

} // namespace corvane
