/*
 * Reduces proposed connection fields to those a source text supports, and fills profiles from what
 * is left. For a pasted list, every draft is first checked against the whole text, then its port
 * and user name again against the lines that belong to its host, and duplicates are dropped last.
 * Filling a profile does no checking against a text, so drafts have to be filtered before that
 * step. Functions return new values and leave their inputs alone; the only state kept between
 * calls is a set of constant patterns.
 */
#include "TransferCore/Assistant/ConnectionDraft.h"

#include "TransferCore/Assistant/TextChecks.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace corvane {
namespace {

// A word of its own: no letter or digit on either side.
constexpr std::string_view notAfterWordCharacter = R"((?<![\p{L}\p{N}]))";
constexpr std::string_view notBeforeWordCharacter = R"((?![\p{L}\p{N}]))";

// The group keeps both conditions on every alternative. Without it, "sftp|ssh" would test the left
// side of "sftp" only and the right side of "ssh" only.
std::string wholeWords(std::string_view alternatives)
{
    return std::string(notAfterWordCharacter) + "(?:" + std::string(alternatives) + ")" +
           std::string(notBeforeWordCharacter);
}

// The words that name a protocol, matched in the lower-cased text. A substring test would find "ftp" in
// "sftp" and the explicit stem "jawn" in Polish "niejawny" (implicit), so words stand alone; the Polish
// stems only have to start a word ("jawnego", "niejawnym").
const TextPattern &protocolWords(TransferProtocol protocol)
{
    static const TextPattern sftp(wholeWords("sftp|ssh"));
    static const TextPattern ftp(wholeWords("ftp"));
    static const TextPattern explicitTls(wholeWords("ftps|ftpes|tls|ssl|explicit") + "|" +
                                         std::string(notAfterWordCharacter) + "jawn");
    static const TextPattern implicitTls(wholeWords("implicit") + "|" + std::string(notAfterWordCharacter) +
                                         "niejawn|ftps://");
    static const TextPattern scp(wholeWords("scp"));
    switch (protocol) {
    case TransferProtocol::sftp:
        return sftp;
    case TransferProtocol::ftp:
        return ftp;
    case TransferProtocol::ftpsExplicit:
        return explicitTls;
    case TransferProtocol::ftpsImplicit:
        return implicitTls;
    case TransferProtocol::scp:
        break;
    }
    return scp;
}

// Where `host` (a cleaned host: ASCII only) first stands on its own in `text`, letter case aside: not next
// to a letter, digit, "-" or "_", and not followed by a "." that leads on to more of a name, so that
// "example.co" is not found inside "example.com" nor "mail.example.com" inside "webmail.example.com".
std::optional<std::size_t> hostPosition(std::string_view host, std::string_view text)
{
    // The host is quoted so that its dots match only dots. A full stop that ends a sentence is
    // accepted: "example.com." still yields "example.com".
    const TextPattern pattern(R"((?<![\p{L}\p{N}_\-]))" + quotedForPattern(host) +
                                  R"((?![\p{L}\p{N}_\-])(?!\.[\p{L}\p{N}]))",
                              TextPattern::Case::ignored);
    const std::vector<TextRange> found = pattern.findAll(text);
    if (found.empty())
        return std::nullopt;
    return found.front().begin;
}

bool containsWhiteSpace(std::string_view text)
{
    static const TextPattern whiteSpace(R"(\s)");
    return !whiteSpace.findAll(text).empty();
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

} // namespace

bool ConnectionDraft::isEmpty() const
{
    return !transferProtocol && !host && !port && !username && !password && !remotePath && !name;
}

ConnectionDraft ConnectionDraft::keepingValuesFoundIn(std::string_view text) const
{
    ConnectionDraft kept;
    // Only the protocol test uses the lower-cased copy; user name, password and folder must match
    // in their exact case.
    const std::string lower = lowercased(text);
    // The cleaned form is what gets searched for and kept, not the host as proposed.
    if (std::optional<std::string> cleaned = cleanedHost(host); cleaned && hostPosition(*cleaned, text))
        kept.host = std::move(cleaned);
    if (port && *port >= 1 && *port <= 65535 && textMentionsPort(*port, text))
        kept.port = port;
    if (username) {
        std::optional<std::string> checked = checkedField(*username, 200);
        if (checked && !containsWhiteSpace(*checked) && contains(text, *checked))
            kept.username = std::move(checked);
    }
    // The password is compared and kept exactly as proposed, without the checkedField step the
    // other text fields take.
    if (password && !password->empty() && characterCount(*password) <= 500 &&
        !hasControlCharacter(*password) && contains(text, *password))
        kept.password = password;
    if (remotePath) {
        std::optional<std::string> checked = checkedField(*remotePath, 500);
        if (checked && contains(text, *checked))
            kept.remotePath = std::move(checked);
    }
    // Has to follow the port test: it relies on kept.port, so a port the text does not hold cannot
    // vouch for a protocol.
    if (transferProtocol && textSupportsProtocol(*transferProtocol, lower, kept.port))
        kept.transferProtocol = transferProtocol;
    // The one field that is not looked up in the text.
    if (name)
        kept.name = checkedField(*name, 60);
    return kept;
}

ConnectionProfile ConnectionDraft::apply(const ConnectionProfile &profile) const
{
    ConnectionProfile filled = profile;
    const TransferProtocol protocol = transferProtocol.value_or(profile.endpoint.transferProtocol);
    // A stated port wins; otherwise the profile's port survives only if the protocol stays the
    // same. A profile on FTP port 2121 keeps 2121 while it stays on FTP, but takes the new
    // protocol's default when the draft switches it to SFTP.
    std::int64_t newPort = defaultPort(protocol);
    if (port)
        newPort = *port;
    else if (protocol == profile.endpoint.transferProtocol)
        newPort = profile.endpoint.port;
    filled.endpoint = Endpoint{host.value_or(profile.endpoint.host), newPort, protocol};
    if (username)
        filled.username = *username;
    if (remotePath)
        filled.remotePath = *remotePath;
    // The consent to an unencrypted connection applies to plain FTP alone, so it does not carry
    // over to a protocol that encrypts.
    if (protocol != TransferProtocol::ftp)
        filled.acknowledgedUnencrypted = false;
    // Both methods exist only in SSH, so any other protocol falls back to a password.
    if (!usesSSH(protocol) &&
        (filled.authMethod == AuthMethod::keyboardInteractive || filled.authMethod == AuthMethod::agent))
        filled.authMethod = AuthMethod::password;
    // A found password does not displace a private key already chosen in the profile.
    if (password && filled.authMethod != AuthMethod::privateKey)
        filled.authMethod = AuthMethod::password;
    // A name of white space alone counts as missing. The draft's name comes first, then its host.
    if (trimmed(profile.name, Trim::whiteSpaceAndLineBreaks).empty()) {
        if (name)
            filled.name = *name;
        else if (host)
            filled.name = *host;
    }
    return filled;
}

ConnectionProfile ConnectionDraft::makeProfile() const
{
    const ConnectionProfile blank({
        .id = Uuid::random(),
        .name = "",
        .endpoint = Endpoint{"", 22, TransferProtocol::sftp},
        .username = "",
        .remotePath = "",
    });
    ConnectionDraft withoutPassword = *this;
    withoutPassword.password.reset();
    return withoutPassword.apply(blank);
}

std::vector<ConnectionDraft>
ConnectionDraft::keepingServersFoundIn(const std::vector<ConnectionDraft> &drafts, std::string_view text)
{
    // All drafts are checked before any segment is cut, because a segment's end depends on the
    // hosts of the others.
    std::vector<ConnectionDraft> checked;
    checked.reserve(drafts.size());
    for (const ConnectionDraft &draft : drafts)
        checked.push_back(draft.keepingValuesFoundIn(text));

    // Where the line of each host's first stand-alone occurrence starts.
    std::map<std::string, std::size_t> lineStartOfHost;
    for (const ConnectionDraft &draft : checked) {
        if (!draft.host)
            continue;
        const std::string key = lowercased(*draft.host);
        if (lineStartOfHost.contains(key))
            continue;
        if (const std::optional<std::size_t> position = hostPosition(key, text)) {
            // The search runs backwards from the host; without a line feed before it, the host is
            // on the first line, which starts at 0.
            const std::size_t lineFeed = text.rfind('\n', *position);
            lineStartOfHost.emplace(key, lineFeed == std::string_view::npos ? 0 : lineFeed + 1);
        }
    }
    // Sorted and without duplicates, so the next greater start is the next server's line.
    std::set<std::size_t> lineStarts;
    for (const auto &[host, start] : lineStartOfHost)
        lineStarts.insert(start);

    std::vector<ConnectionDraft> kept;
    std::set<std::string> keys;
    for (ConnectionDraft &draft : checked) {
        if (!draft.host)
            continue;
        const std::string lowerHost = lowercased(*draft.host);
        std::string_view segment = text;
        if (const auto pair = lineStartOfHost.find(lowerHost); pair != lineStartOfHost.end()) {
            // Hosts that share a line share its segment: it ends where the next host's line starts.
            const auto next = lineStarts.upper_bound(pair->second);
            // With starts at 0, 40 and 90, the host at 40 owns 40 up to 90, and the one at 90 owns
            // the rest of the text.
            const std::size_t end = next == lineStarts.end() ? text.size() : *next;
            segment = text.substr(pair->second, end - pair->second);
        }
        // Carries only the two fields to be tested again, so the narrower text cannot remove the
        // host, password or protocol already accepted.
        ConnectionDraft local;
        local.port = draft.port;
        local.username = draft.username;
        local = local.keepingValuesFoundIn(segment);
        draft.port = local.port;
        draft.username = local.username;

        const std::string key =
            lowerHost + "|" + draft.username.value_or("") + "|" + std::to_string(draft.port.value_or(0));
        // The first draft with a key wins, along with its other fields. A missing port counts as
        // 0, which no kept port can be.
        if (keys.insert(key).second)
            kept.push_back(std::move(draft));
    }
    return kept;
}

std::optional<std::string> ConnectionDraft::cleanedHost(const std::optional<std::string> &text)
{
    if (!text)
        return std::nullopt;
    const std::optional<std::string> checked = checkedField(*text, 253);
    if (!checked)
        return std::nullopt;
    std::string_view host = *checked;
    if (const std::size_t scheme = host.find("://"); scheme != std::string_view::npos)
        host.remove_prefix(scheme + 3);
    // The last "@" is used because a password may contain one: "user:p@ss@host" leaves "host".
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos)
        host.remove_prefix(at + 1);
    if (const std::size_t slash = host.find('/'); slash != std::string_view::npos)
        host = host.substr(0, slash);
    // "[2001:db8::1]:22" gives "2001:db8::1". Without brackets, exactly one colon means host and
    // port; several mean a bare IPv6 address, which stays whole.
    if (host.starts_with('[') && host.find(']') != std::string_view::npos) {
        host = host.substr(1, host.find(']') - 1);
    } else if (std::ranges::count(host, ':') == 1) {
        host = host.substr(0, host.find(':'));
    }
    while (host.ends_with('.'))
        host.remove_suffix(1);
    constexpr std::string_view allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:_";
    if (host.empty() || host.starts_with('-') || host.find_first_not_of(allowed) != std::string_view::npos)
        return std::nullopt;
    return std::string(host);
}

bool ConnectionDraft::textMentionsPort(std::int64_t port, std::string_view text)
{
    // Only digits are barred on either side: 22 is not found in "2222", but it is in "port22".
    const TextPattern pattern("(?<![0-9])" + std::to_string(port) + "(?![0-9])");
    return !pattern.findAll(text).empty();
}

bool ConnectionDraft::textSupportsProtocol(TransferProtocol protocol, std::string_view lowercasedText,
                                           std::optional<std::int64_t> port)
{
    if (!protocolWords(protocol).findAll(lowercasedText).empty())
        return true;
    if (!port)
        return false;
    // Plain FTP and explicit FTPS share port 21, so that number decides nothing and they must be
    // named; so must SCP, as 22 counts for SFTP.
    return (protocol == TransferProtocol::sftp && *port == 22) ||
           (protocol == TransferProtocol::ftpsImplicit && *port == 990);
}

} // namespace corvane
