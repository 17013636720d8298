#pragma once

#include <optional>
#include <string>

// A text kept in a "user." extended attribute of a local item, as the comment and the tags are. The calls
// follow a symbolic link to its target. Blocks on the file system; any thread.
namespace corvane::UserAttribute {

// The attribute's whole value; none when it is missing or empty, changed size between asking its size and
// reading it, or is not valid UTF-8. Never fails.
std::optional<std::string> readText(const std::string &path, const char *name);

// Stores `value` as the attribute's whole value (created or replaced); an empty value removes the attribute,
// and a missing attribute is then no failure. A failure throws std::system_error in the generic category with
// the errno value (its message is the strerror text).
void writeText(const std::string &path, const char *name, const std::string &value);

} // namespace corvane::UserAttribute
