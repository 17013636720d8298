#pragma once

// Paths as texts, taken apart and put together: "/"-separated, whatever the file service (this machine's
// disk or a server). The one place path texts are handled; no file-system access; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace corvane::PathText {

// The path without trailing slashes, so that a call describes a link itself and not what it points to
// ("a/link/" gives "a/link"); "/" (and "//") stays "/". A view into `path`.
std::string_view withoutTrailingSlashes(std::string_view path);

// The last component; trailing slashes do not make an empty name ("/srv/www/" gives "www").
std::string_view lastComponent(std::string_view path);

// The path without its last component: "/srv/www" for "/srv/www/index.html", "/srv" for "/srv/www/", "/"
// for "/index.html", "" for "index.html", and "/" for "/".
std::string folderOf(std::string_view path);

// `folder`, then "/" unless `folder` already ends with one, then `name`.
std::string join(std::string_view folder, std::string_view name);

// The components of `path` between its slashes, empty ones dropped ("/a//b/" gives "a", "b").
std::vector<std::string_view> components(std::string_view path);

// The path with its dot segments resolved as text, without asking the file system (a symbolic link is not
// followed): empty and "." components dropped, ".." removing the component before it (at the root it is
// dropped; at the start of a relative path it stays), no trailing slash. "/a/./b/../c/" gives "/a/c", "/.."
// gives "/", "a/../.." gives "..", and a relative path that resolves to nothing gives "".
std::string standardized(std::string_view path);

} // namespace corvane::PathText
