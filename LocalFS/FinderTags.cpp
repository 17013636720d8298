/*
 * Keeps an item's tags as one comma-joined string in an extended attribute, so a change means
 * reading the list, editing it and storing the whole value again. tagNames takes apart what store
 * joins, and both setTag and allCarry build on it.
 */
#include "LocalFS/FinderTags.h"

#include "LocalFS/UserAttribute.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace corvane::FinderTags {
namespace {

constexpr const char *attributeName = "user.xdg.tags";

// Stores the names as the attribute's whole value; no names remove it.
bool store(const std::string &path, const std::vector<std::string> &names)
{
    std::string value;
    for (const std::string &name : names)
        value += (value.empty() ? "" : ",") + name;
    // Turning the exception into false lets setTag go on to the remaining paths.
    try {
        UserAttribute::writeText(path, attributeName, value);
        return true;
    } catch (const std::system_error &) {
        return false; // named in the sentence setTag returns
    }
}

} // namespace

std::vector<std::string> tagNames(const std::string &path)
{
    const std::optional<std::string> value = UserAttribute::readText(path, attributeName);
    if (!value)
        return {};
    std::vector<std::string> names;
    std::size_t start = 0;
    // With "a,,b" the starts are 0, 2 and 3: the empty piece at 2 is skipped, and b runs to the
    // size, 4, which stands in for the missing comma. Then start is 5 and the loop ends.
    while (start <= value->size()) {
        const std::size_t comma = std::min(value->find(',', start), value->size());
        if (comma > start)
            names.push_back(value->substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

bool allCarry(const std::string &tag, const std::vector<std::string> &paths)
{
    // all_of is true for an empty list, hence the separate check.
    return !paths.empty() && std::ranges::all_of(paths, [&](const std::string &path) {
        const std::vector<std::string> names = tagNames(path);
        return std::ranges::find(names, tag) != names.end();
    });
}

std::optional<std::string> setTag(const std::string &tag, bool on, const std::vector<std::string> &paths)
{
    std::string failed;
    for (const std::string &path : paths) {
        std::vector<std::string> names = tagNames(path);
        // Erasing first even when adding leaves exactly one copy, at the end: "a,b" with a set
        // again becomes "b,a".
        std::erase(names, tag);
        if (on)
            names.push_back(tag);
        if (!store(path, names))
            failed += (failed.empty() ? "" : ", ") + std::filesystem::path(path).filename().string();
    }
    if (failed.empty())
        return std::nullopt;
    return "The tag could not be changed on " + failed + ".";
}

} // namespace corvane::FinderTags
