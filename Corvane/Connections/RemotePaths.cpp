/*
 * Keeps one remembered path per profile in a single settings dictionary. Every change goes the
 * same way: read the whole dictionary into a map, alter one entry, write the whole map back. The
 * starting folder of a server is then worked out from that entry and the server's home folder.
 */
#include "Corvane/Connections/RemotePaths.h"

#include "TransferCore/Tabs/StartingLocation.h"

#include <nlohmann/json.hpp>

namespace corvane::RemotePaths {
namespace {

void write(UserDefaults &defaults, const std::map<std::string, std::string> &paths)
{
    // Made an object explicitly, so that an empty map is stored as an empty dictionary and not as
    // null.
    UserDefaults::Value dictionary = UserDefaults::Value::object();
    for (const auto &[profile, path] : paths)
        dictionary[profile] = path;
    defaults.set(settingsKey, std::move(dictionary));
}

} // namespace

std::map<std::string, std::string> rememberedRemotePaths(const UserDefaults &defaults)
{
    std::map<std::string, std::string> paths;
    const auto dictionary = defaults.dictionary(settingsKey);
    if (!dictionary)
        return paths;
    for (const auto &[profile, path] : dictionary->items()) {
        // One bad value discards the entries already gathered too: {"A": "/x", "B": 3} gives an
        // empty map, not just A.
        if (!path.is_string())
            return {};
        paths.emplace(profile, path.get<std::string>());
    }
    return paths;
}

std::optional<std::string> lastRemotePath(const UserDefaults &defaults, const Uuid &profile)
{
    const auto paths = rememberedRemotePaths(defaults);
    const auto found = paths.find(profile.toString());
    return found == paths.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void rememberLastRemotePath(UserDefaults &defaults, const Uuid &profile, const std::string &path)
{
    auto paths = rememberedRemotePaths(defaults);
    paths[profile.toString()] = path;
    write(defaults, paths);
}

void forgetLastRemotePath(UserDefaults &defaults, const Uuid &profile)
{
    auto paths = rememberedRemotePaths(defaults);
    paths.erase(profile.toString());
    write(defaults, paths);
}

std::string startingRemoteLocation(const UserDefaults &defaults, const ConnectionProfile &profile,
                                   FileService &service, std::stop_token stop)
{
    // The home folder is passed as a call, not a value, which leaves it to resolve() whether the
    // server is asked at all.
    return StartingLocation::resolve(profile, lastRemotePath(defaults, profile.id()),
                                     [&] { return service.homeDirectory(stop); });
}

} // namespace corvane::RemotePaths
