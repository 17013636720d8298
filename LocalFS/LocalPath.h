#pragma once

#include <string>
#include <string_view>

// Small text helpers for local POSIX paths. No file-system access.
namespace corvane::LocalPath {

// The path without trailing slashes, so that a call describes a link itself and not what it points to
// ("a/link/" -> "a/link"); "/" (and "//") stays "/".
std::string withoutTrailingSlashes(std::string_view path);

// The last component of a path without trailing slashes; "/" for the root.
std::string lastComponent(std::string_view path);

// The folder holding a path without trailing slashes: "/a" for "/a/b", "/" for "/a", "." for "a".
std::string parentOf(std::string_view path);

// `folder` followed by `name`, with one "/" between them unless `folder` already ends with one.
std::string join(std::string_view folder, std::string_view name);

} // namespace corvane::LocalPath
