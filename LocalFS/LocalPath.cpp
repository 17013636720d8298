/*
 * Splits and joins local paths purely as text, so "." and ".." are not resolved. lastComponent and
 * parentOf expect a path that withoutTrailingSlashes has already trimmed.
 */
#include "LocalFS/LocalPath.h"

namespace corvane::LocalPath {

std::string withoutTrailingSlashes(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

std::string lastComponent(std::string_view path)
{
    // Without this case the text after the only slash, an empty string, would be returned for the
    // root.
    if (path == "/")
        return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string parentOf(std::string_view path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string join(std::string_view folder, std::string_view name)
{
    std::string result(folder);
    if (result.empty() || result.back() != '/')
        result += '/';
    result += name;
    return result;
}

} // namespace corvane::LocalPath
