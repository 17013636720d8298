#pragma once

// Paths as texts, the way the transfer paths take them apart and put them together: "/"-separated, whatever
// the file service. No file-system access; any thread.

#include <string>
#include <string_view>

namespace corvane::PathText {

// The last component; trailing slashes do not make an empty name ("/srv/www/" gives "www").
std::string_view lastComponent(std::string_view path);

// The path without its last component: "/srv/www" for "/srv/www/index.html", "/srv" for "/srv/www/", "/"
// for "/index.html", "" for "index.html", and "/" for "/".
std::string folderOf(std::string_view path);

// `folder`, then "/" unless `folder` already ends with one, then `name`.
std::string join(std::string_view folder, std::string_view name);

} // namespace corvane::PathText
