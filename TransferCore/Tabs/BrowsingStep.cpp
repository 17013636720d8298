/*
 * Works out how one pane's change of folder is repeated in the other. between tests for a move
 * down, then for a move up, and treats the rest as a jump; the target comes from path text alone.
 */
#include "TransferCore/Tabs/BrowsingStep.h"

#include "TransferCore/PathText.h"

namespace corvane {

namespace {

std::string withTrailingSlash(std::string_view folder)
{
    std::string text(folder);
    // The root already ends in a slash; a second one would make "//", which "/a" does not start
    // with.
    if (!text.ends_with('/'))
        text += '/';
    return text;
}

// `folder` with `relative` appended as path components: the slashes at the ends of `relative` add no empty
// component, and nothing left to append leaves `folder` as it is.
std::string appended(std::string_view folder, std::string_view relative)
{
    while (relative.starts_with('/'))
        relative.remove_prefix(1);
    relative = PathText::withoutTrailingSlashes(relative);
    if (relative.empty())
        return std::string(folder);
    return PathText::join(folder, relative);
}

} // namespace

BrowsingStep BrowsingStep::down(std::string relativePath, std::string target)
{
    return {Kind::down, std::move(relativePath), 0, std::move(target)};
}

BrowsingStep BrowsingStep::up(std::size_t levels, std::string target)
{
    return {Kind::up, {}, levels, std::move(target)};
}

BrowsingStep BrowsingStep::jump()
{
    return {};
}

BrowsingStep BrowsingStep::between(std::string_view from, std::string_view to, std::string_view otherLocation)
{
    const std::string below = withTrailingSlash(from);
    if (to.starts_with(below)) {
        const std::string_view relative = to.substr(below.size());
        return down(std::string(relative), appended(otherLocation, relative));
    }
    const std::string above = withTrailingSlash(to);
    if (from.starts_with(above)) {
        // From "/a/b/c" to "/a" leaves "b/c", two components, so folderOf is applied twice to the
        // other pane's location: "/x/y/z" becomes "/x".
        const std::size_t levels = PathText::components(from.substr(above.size())).size();
        std::string target(otherLocation);
        for (std::size_t level = 0; level < levels; ++level)
            target = PathText::folderOf(target);
        return up(levels, std::move(target));
    }
    return jump();
}

} // namespace corvane
