#pragma once

// An OpenSSH client configuration (~/.ssh/config) read as saved-server candidates: one SFTP profile per
// concrete host alias, with its host name, port, user, first identity file and jump host, and plain-language
// notes on what was not taken over. Only the given text is read: an Include is noted and not followed, a
// Match block is noted and not read, and a host that needs a ProxyCommand is left out; nothing is ever run.
// All functions are pure and safe on any thread.

#include "TransferCore/Profiles/ImportedSites.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::SSHConfig {

// What the file says about one alias.
struct Host {
    std::string alias;
    std::optional<std::string> hostName;
    std::optional<std::int64_t> port; // as read, in range or not
    std::optional<std::string> user;
    std::vector<std::string> identityFiles; // in file order
    std::vector<std::string> proxyJump;
    std::optional<std::string> proxyCommand;

    friend bool operator==(const Host &, const Host &) = default;
};

struct Parsed {
    std::vector<Host> hosts; // in order of each alias's first appearance
    std::vector<std::string> skipped;

    friend bool operator==(const Parsed &, const Parsed &) = default;
};

// The words of one Host line and the options below it, keys lower-cased, in file order.
struct Block {
    std::vector<std::string> patterns;
    std::vector<std::pair<std::string, std::string>> options;
};

Parsed parse(std::string_view text);

// Whether the trimmed `line` begins with a keyword of an OpenSSH client configuration (in any letter case),
// followed by a space, a tab or "=": how a configuration is recognised by its first line that is no comment.
bool opensWithKeyword(std::string_view line);

// The sites for the parsed hosts. `skipped` is the parser's notes, to which this step adds its own; `home`
// replaces the "~" of an identity file that begins with "~/".
ImportedSites profiles(const std::vector<Host> &hosts, std::vector<std::string> skipped,
                       std::string_view home);

// The lower-cased key and the value of one line, or none for a blank line, a comment or a keyword alone. As
// OpenSSH reads it, the value ends before a word that begins with "#" outside double quotes.
std::optional<std::pair<std::string, std::string>> parseLine(std::string_view line);

// The words of a value, split at spaces and tabs; a word wrapped in double quotes loses them.
std::vector<std::string> splitArguments(std::string_view value);

// Whether `name` matches `pattern` ("*" any run of characters, "?" exactly one), letter case ignored.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// What the blocks that apply to `alias` say about it, the first value of each option winning.
Host resolve(std::string_view alias, const std::vector<Block> &blocks);

} // namespace corvane::SSHConfig
