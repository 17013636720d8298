#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The names in the open folder `folder` ("." and ".." left out) in the order the file system returns them,
// read through a descriptor of its own, so that `folder` stays open, owned by the caller and unmoved.
// None, with errno set, when the folder cannot be read. Blocks on the file system; any thread.
std::optional<std::vector<std::string>> folderNames(int folder);

} // namespace corvane
