#include "TransferCore/PathSafety.h"

#include "TransferCore/UnicodeText.h"

#include <unordered_map>

namespace corvane::PathSafety {

std::optional<UnsafeName> checkName(std::string_view name)
{
    if (name.empty())
        return UnsafeName::empty();
    if (name == "." || name == "..")
        return UnsafeName::traversal();
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return UnsafeName::separator();
    if (auto scalar = firstControlCharacter(name))
        return UnsafeName::controlCharacter(*scalar);
    return std::nullopt;
}

std::string foldedKey(std::string_view name)
{
    return foldedNameKey(name);
}

std::optional<std::string> childPath(std::string_view parent, std::string_view name)
{
    if (checkName(name))
        return std::nullopt;
    std::string path(parent);
    if (!path.ends_with('/'))
        path += '/';
    path += name;
    return path;
}

std::vector<std::vector<std::string>> caseCollisions(const std::vector<std::string> &names)
{
    std::vector<std::vector<std::string>> groups; // one per distinct key, in order of first appearance
    std::unordered_map<std::string, std::size_t> groupOfKey;
    for (const auto &name : names) {
        const auto [found, inserted] = groupOfKey.try_emplace(foldedKey(name), groups.size());
        if (inserted)
            groups.emplace_back();
        groups[found->second].push_back(name);
    }
    std::erase_if(groups, [](const auto &group) { return group.size() < 2; });
    return groups;
}

} // namespace corvane::PathSafety
