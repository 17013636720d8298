#pragma once

#include <string>
#include <string_view>

namespace corvane {

// A file name split at its extension, by the rule the platform uses for a path's extension: the text after
// the last "." of the name, where a name whose last dot is its first character (".zshrc", ".") and a name
// ending in "." have no extension. Pure; any thread.
struct FileNameParts {
    std::string stem;      // the name without "." and the extension; the whole name when there is none
    std::string extension; // empty when the name has no extension

    static FileNameParts split(std::string_view name);
};

} // namespace corvane
