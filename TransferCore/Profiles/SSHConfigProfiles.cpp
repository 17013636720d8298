// SSHConfig::profiles: the parsed hosts as SFTP profiles, with jump hosts linked within the file.

#include "TransferCore/Profiles/SSHConfig.h"

#include "TransferCore/UnicodeText.h"

#include <unordered_map>
#include <unordered_set>

namespace corvane::SSHConfig {
namespace {

std::string trimmedCopy(std::string_view text)
{
    return std::string(trimmed(text, Trim::whiteSpaceAndLineBreaks));
}

std::optional<std::string> keyPath(const Host &host, std::string_view home)
{
    if (host.identityFiles.empty())
        return std::nullopt;
    const std::string &first = host.identityFiles.front();
    // Only the "~" is cut and the slash stays: "~/.ssh/id" with the home "/home/u" becomes
    // "/home/u/.ssh/id". Other forms, such as "~name/id" or a relative path, pass through
    // unchanged.
    if (first.starts_with("~/"))
        return std::string(home) + first.substr(1);
    return first;
}

std::string joined(const std::vector<std::string> &entries)
{
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i)
        text += (i == 0 ? "" : ",") + entries[i];
    return text;
}

} // namespace

// Works in passes over slots that share the positions of `hosts`: build the usable profiles, link
// jump hosts by profile id, then remove profiles whose link has lost its target. Linking waits
// until the slots are filled because a host may name a jump host further down the file.
ImportedSites profiles(const std::vector<Host> &hosts, std::vector<std::string> skipped,
                       std::string_view home)
{
    // Profiles by host position; an empty slot is a host that was not built or was removed.
    std::vector<std::optional<ConnectionProfile>> built(hosts.size());
    std::unordered_map<std::string_view, std::size_t> byAlias;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const Host &host = hosts[i];
        const std::string hostName = trimmedCopy(host.hostName.value_or(host.alias));
        const std::int64_t port = host.port.value_or(22);
        // The port is checked while still 64 bits wide, so 0, -1 and 65536 are refused before an
        // endpoint is made.
        if (hostName.empty() || port < 1 || port > 65535) {
            skipped.push_back(host.alias + ": no usable host or port");
            continue;
        }
        const std::string name = trimmedCopy(host.alias);
        built[i] = importedProfile(
            name.empty() ? hostName : name, Endpoint{hostName, port, TransferProtocol::sftp},
            trimmedCopy(host.user.value_or("")),
            host.identityFiles.empty() ? AuthMethod::agent : AuthMethod::privateKey, keyPath(host, home), "");
        // When an alias occurs twice, emplace keeps the first position. The key is the untrimmed
        // alias, a view into `hosts`.
        byAlias.emplace(host.alias, i);
    }

    // Jump hosts: only a single alias of a profile still present (exact text) can be linked.
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const Host &host = hosts[i];
        if (!built[i] || host.proxyJump.empty())
            continue;
        const auto jump = host.proxyJump.size() == 1 ? byAlias.find(host.proxyJump.front()) : byAlias.end();
        // The slot may have been emptied earlier in this loop, so finding the alias is not enough.
        if (jump != byAlias.end() && built[jump->second]) {
            built[i]->jumpProfileID = built[jump->second]->id();
            continue;
        }
        built[i].reset();
        skipped.push_back(host.alias + ": ProxyJump " + joined(host.proxyJump) +
                          " is not a single host from this file");
    }

    // A profile whose jump host is gone goes too, down every chain.
    for (bool removed = true; removed;) {
        removed = false;
        // The set is rebuilt each round, so a chain falls one link at a time. With a through b, b
        // through c, and c already dropped, the first round removes b, the second removes a, and
        // the third removes nothing and ends the loop.
        std::unordered_set<Uuid> present;
        for (const auto &profile : built) {
            if (profile)
                present.insert(profile->id());
        }
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            if (built[i] && built[i]->jumpProfileID && !present.contains(*built[i]->jumpProfileID)) {
                built[i].reset();
                skipped.push_back(hosts[i].alias + ": its jump host was not imported");
                removed = true;
            }
        }
    }

    ImportedSites sites;
    for (auto &profile : built) {
        if (profile)
            sites.profiles.push_back(std::move(*profile));
    }
    sites.skipped = std::move(skipped);
    return sites;
}

} // namespace corvane::SSHConfig
