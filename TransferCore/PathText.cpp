/*
 * Takes paths apart and joins them by looking for slashes. lastComponent and folderOf both drop
 * trailing slashes first, so they cut a path at the same slash. components supplies the pieces
 * that standardized then resolves like a stack. The views returned here point into the caller's
 * text, which must outlive them.
 */
#include "TransferCore/PathText.h"

namespace corvane::PathText {

std::string_view withoutTrailingSlashes(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

std::string_view lastComponent(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    const auto slash = path.rfind('/');
    // For "/" the slash is the whole path, so the result is empty.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string folderOf(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // A slash at index 0 is the root and must be kept. Otherwise doubled slashes are trimmed as
    // well: "/a//b" is cut to "/a/" and then to "/a".
    return std::string(slash == 0 ? path.substr(0, 1) : withoutTrailingSlashes(path.substr(0, slash)));
}

std::string join(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (!path.ends_with('/'))
        path += '/';
    return path.append(name);
}

std::vector<std::string_view> components(std::string_view path)
{
    std::vector<std::string_view> found;
    while (!path.empty()) {
        const auto slash = path.find('/');
        if (const auto component = path.substr(0, slash); !component.empty())
            found.push_back(component);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return found;
}

std::string standardized(std::string_view path)
{
    const bool absolute = path.starts_with('/');
    std::vector<std::string_view> kept;
    for (const auto component : components(path)) {
        if (component == ".")
            continue;
        // A ".." on top of the stack is itself unresolved, so a further ".." must not remove it.
        // For "../a/.." the first ".." stays, "a" is pushed, and the last ".." removes it, which
        // leaves "..".
        if (component == ".." && !kept.empty() && kept.back() != "..")
            kept.pop_back();
        else if (component != ".." || !absolute)
            kept.push_back(component);
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t index = 0; index < kept.size(); ++index)
        result.append(index == 0 ? "" : "/").append(kept[index]);
    return result;
}

} // namespace corvane::PathText
