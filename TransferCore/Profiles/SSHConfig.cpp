/*
 * Reads an ssh client configuration into one resolved host per concrete alias. The text is first
 * cut into blocks, each with its Host patterns and its options in file order. Only when all blocks
 * are known is each alias resolved, by applying the options of the blocks that match it. For most
 * options the first value stays, so the order of blocks and lines decides the result. Hosts left
 * with a proxy command are removed at the end.
 */
#include "TransferCore/Profiles/SSHConfig.h"

#include "TransferCore/Profiles/SSHHostPatterns.h"
#include "TransferCore/UnicodeText.h"

#include <unordered_set>

namespace corvane::SSHConfig {
namespace {

// Takes off one enclosing pair of quotes; quotes inside the text stay.
std::string_view unquoted(std::string_view text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

bool isNone(std::string_view value)
{
    return lowercased(value) == "none";
}

// Keys are compared exactly, so they must arrive in lower case, as parseLine gives them. Unknown
// keys are ignored.
void applyOption(Host &host, bool &proxyCommandSeen, std::string_view key, std::string_view rawValue)
{
    const std::string value(unquoted(trimmed(rawValue, Trim::whiteSpaceAndLineBreaks)));
    if (key == "hostname") {
        if (!host.hostName)
            host.hostName = value;
    } else if (key == "port") {
        if (!host.port)
            host.port = parseInteger(value);
    } else if (key == "user") {
        if (!host.user)
            host.user = value;
    } else if (key == "identityfile") {
        // The one option that accumulates: each matching line adds a file.
        host.identityFiles.push_back(value);
    } else if (key == "proxyjump") {
        if (!host.proxyJump.empty() || isNone(value))
            return;
        std::string_view rest = value;
        // "a,,b" gives the jumps a and b, as empty pieces are passed over.
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string_view piece = rest.substr(0, comma);
            if (!piece.empty())
                host.proxyJump.emplace_back(trimmed(piece, Trim::whiteSpaceAndLineBreaks));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    } else if (key == "proxycommand") {
        if (proxyCommandSeen)
            return;
        // Recorded separately because "none" leaves host.proxyCommand unset, yet must still keep a
        // later block's command from applying.
        proxyCommandSeen = true;
        if (!isNone(value))
            host.proxyCommand = value;
    }
}

Host resolveWith(std::string_view alias, const std::vector<Block> &blocks, const SSHHostPatterns &patterns)
{
    Host host{std::string(alias), {}, {}, {}, {}, {}, {}};
    bool proxyCommandSeen = false;
    for (const std::size_t block : patterns.applyingBlocks(alias)) {
        for (const auto &[key, value] : blocks[block].options)
            applyOption(host, proxyCommandSeen, key, value);
    }
    return host;
}

// `value` without a trailing comment: OpenSSH ends a line at a word that begins with "#" outside double
// quotes ("Port 2222 # moved" is port 2222), and the blanks before that word go with it.
std::string_view withoutComment(std::string_view value)
{
    bool quoted = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '"') {
            quoted = !quoted;
        } else if (value[i] == '#' && !quoted && (i == 0 || value[i - 1] == ' ' || value[i - 1] == '\t')) {
            // In "2222 # moved" the "#" is at 5, the search back from 4 finds the last "2" at 3,
            // and four characters are kept.
            const std::size_t end = value.find_last_not_of(" \t", i == 0 ? 0 : i - 1);
            return i == 0 || end == std::string_view::npos ? std::string_view() : value.substr(0, end + 1);
        }
    }
    return value;
}

// Wildcard and negated patterns only select hosts; they name none that could be listed.
bool isConcreteAlias(std::string_view pattern)
{
    return pattern.find_first_of("*?") == std::string_view::npos && !pattern.starts_with('!');
}

} // namespace

std::optional<std::pair<std::string, std::string>> parseLine(std::string_view line)
{
    const std::string_view text = trimmed(line, Trim::whiteSpaceAndLineBreaks);
    if (text.empty() || text.starts_with('#'))
        return std::nullopt;
    // "Port 22", "Port=22" and "Port = 22" all give "port" and "22". A key with nothing after it
    // gives no pair.
    const std::size_t keyEnd = text.find_first_of(" \t=");
    if (keyEnd == std::string_view::npos)
        return std::nullopt;
    std::size_t at = text.find_first_not_of(" \t", keyEnd);
    if (at != std::string_view::npos && text[at] == '=')
        at = text.find_first_not_of(" \t", at + 1);
    return std::pair{
        lowercased(text.substr(0, keyEnd)),
        std::string(at == std::string_view::npos ? std::string_view() : withoutComment(text.substr(at)))};
}

std::vector<std::string> splitArguments(std::string_view value)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = value.find_first_not_of(" \t", at)) != std::string_view::npos) {
        const std::size_t end = std::min(value.find_first_of(" \t", at), value.size());
        words.emplace_back(unquoted(trimmed(value.substr(at, end - at), Trim::whiteSpaceAndLineBreaks)));
        at = end;
    }
    return words;
}

bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    return FoldedText(pattern).matches(FoldedText(name));
}

Host resolve(std::string_view alias, const std::vector<Block> &blocks)
{
    // Builds the pattern index anew on each call; parse builds it once and shares it among its
    // aliases.
    return resolveWith(alias, blocks, SSHHostPatterns(blocks));
}

Parsed parse(std::string_view text)
{
    Parsed parsed;
    std::vector<Block> blocks;
    // Options before the first Host line apply to every host.
    std::optional<Block> open = Block{{"*"}, {}};
    const auto close = [&] {
        if (open)
            blocks.push_back(std::move(*open));
        // A moved-from optional still holds a block, so without the reset it would not count as
        // closed.
        open.reset();
    };
    for (const std::string_view line : nonEmptyLines(text)) {
        auto pair = parseLine(line);
        if (!pair)
            continue;
        auto &[key, value] = *pair;
        if (key == "host") {
            close();
            open = Block{splitArguments(value), {}};
        } else if (key == "match") {
            // No block is opened in its place, so the options that follow are dropped until the
            // next Host line.
            close();
            parsed.skipped.push_back("Match " + value +
                                     ": conditions are decided when connecting, so the block is not read");
        } else if (key == "include") {
            // The open block stays open, and later options still belong to it.
            parsed.skipped.push_back("Include " + value + ": other files are not followed");
        } else if (open) {
            open->options.emplace_back(std::move(key), std::move(value));
        }
    }
    // The last block has no Host line after it to close it.
    close();

    const SSHHostPatterns patterns(blocks);
    // Holds views into the patterns in `blocks`, which must not change from here on. An alias
    // named in several Host lines is listed once, at its first place.
    std::unordered_set<std::string_view> seen;
    for (const Block &block : blocks) {
        for (const std::string &pattern : block.patterns) {
            if (isConcreteAlias(pattern) && seen.insert(pattern).second)
                parsed.hosts.push_back(resolveWith(pattern, blocks, patterns));
        }
    }
    // A proxy command runs a program on this machine: such a host is never imported.
    std::erase_if(parsed.hosts, [&](const Host &host) {
        // Checked after resolving, because the command may come from a wildcard block and not from
        // the host's own.
        if (!host.proxyCommand)
            return false;
        parsed.skipped.push_back(
            host.alias + ": uses ProxyCommand, which runs a command on this computer and is never executed");
        return true;
    });
    return parsed;
}

} // namespace corvane::SSHConfig
