/*
 * Takes paths apart at their last slash, after dropping trailing ones; lastComponent returns a
 * view into the caller's text, valid only as long as that text.
 */
#include "TransferCore/Execution/PathText.h"

namespace corvane::PathText {
namespace {

std::string_view withoutTrailingSlashes(std::string_view path)
{
    // Stops at one character, so "///" becomes "/" and not an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

} // namespace

std::string_view lastComponent(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string folderOf(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // In "/srv//a" the last slash is at 5; the "/srv/" before it is trimmed again to "/srv".
    return std::string(slash == 0 ? path.substr(0, 1) : withoutTrailingSlashes(path.substr(0, slash)));
}

std::string join(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (!path.ends_with('/'))
        path += '/';
    return path.append(name);
}

} // namespace corvane::PathText
