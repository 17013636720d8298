// SSHConfig::opensWithKeyword: the keywords an OpenSSH client configuration may use, to recognise one.

#include "TransferCore/Profiles/SSHConfig.h"

#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <array>

namespace corvane::SSHConfig {
namespace {

// Every keyword of ssh_config(5) as OpenSSH 9 documents it, and the older or vendor spellings that
// configurations still carry (the client reads or tolerates them), lower-cased and sorted.
constexpr auto keywords = std::to_array<std::string_view>({
    "addkeystoagent",
    "addressfamily",
    "batchmode",
    "bindaddress",
    "bindinterface",
    "canonicaldomains",
    "canonicalizefallbacklocal",
    "canonicalizehostname",
    "canonicalizemaxdots",
    "canonicalizepermittedcnames",
    "casignaturealgorithms",
    "certificatefile",
    "challengeresponseauthentication",
    "checkhostip",
    "cipher",
    "ciphers",
    "clearallforwardings",
    "compression",
    "connectionattempts",
    "connecttimeout",
    "controlmaster",
    "controlpath",
    "controlpersist",
    "dynamicforward",
    "enableescapecommandline",
    "enablesshkeysign",
    "escapechar",
    "exitonforwardfailure",
    "fingerprinthash",
    "forkafterauthentication",
    "forwardagent",
    "forwardx11",
    "forwardx11timeout",
    "forwardx11trusted",
    "gatewayports",
    "globalknownhostsfile",
    "gssapiauthentication",
    "gssapiclientidentity",
    "gssapidelegatecredentials",
    "gssapikexalgorithms",
    "gssapikeyexchange",
    "gssapirenewalforcesrekey",
    "gssapiserveridentity",
    "gssapitrustdns",
    "hashknownhosts",
    "host",
    "hostbasedacceptedalgorithms",
    "hostbasedauthentication",
    "hostbasedkeytypes",
    "hostkeyalgorithms",
    "hostkeyalias",
    "hostname",
    "identitiesonly",
    "identityagent",
    "identityfile",
    "ignoreunknown",
    "include",
    "ipqos",
    "kbdinteractiveauthentication",
    "kbdinteractivedevices",
    "keepalive",
    "kexalgorithms",
    "knownhostscommand",
    "localcommand",
    "localforward",
    "loglevel",
    "logverbose",
    "macs",
    "match",
    "nohostauthenticationforlocalhost",
    "numberofpasswordprompts",
    "passwordauthentication",
    "permitlocalcommand",
    "permitremoteopen",
    "pkcs11provider",
    "port",
    "preferredauthentications",
    "protocol",
    "proxycommand",
    "proxyjump",
    "proxyusefdpass",
    "pubkeyacceptedalgorithms",
    "pubkeyacceptedkeytypes",
    "pubkeyauthentication",
    "rekeylimit",
    "remotecommand",
    "remoteforward",
    "requesttty",
    "requiredrsasize",
    "revokedhostkeys",
    "rsaauthentication",
    "securitykeyprovider",
    "sendenv",
    "serveralivecountmax",
    "serveraliveinterval",
    "sessiontype",
    "setenv",
    "stdinnull",
    "streamlocalbindmask",
    "streamlocalbindunlink",
    "stricthostkeychecking",
    "syslogfacility",
    "tcpkeepalive",
    "tunnel",
    "tunneldevice",
    "updatehostkeys",
    "usekeychain",
    "user",
    "userknownhostsfile",
    "useroaming",
    "verifyhostkeydns",
    "visualhostkey",
    "xauthlocation",
});

// The lookup below is a binary search, which can miss words in an unsorted list, so a keyword
// added out of order stops the build here. Entries must also be lower case, because the word
// looked up is folded first; an entry with a capital could sort correctly and still never be
// found.
static_assert(std::ranges::is_sorted(keywords));

} // namespace

// The first separator ends the key, and the whole key must be in the list: "HostName=a" gives
// "hostname" and is found, while "hosts a" gives "hosts" and is not. Leading white space is not
// skipped, so the caller has to trim the line first.
bool opensWithKeyword(std::string_view line)
{
    const std::size_t keyEnd = line.find_first_of(" \t=");
    // No separator means a keyword alone or some other single word, and a separator at the start
    // means there is no key at all, as in "=22"; neither counts as a configuration line.
    if (keyEnd == std::string_view::npos || keyEnd == 0)
        return false;
    // The value is not looked at, so "port =" passes on its key alone.
    return std::ranges::binary_search(keywords, lowercased(line.substr(0, keyEnd)));
}

} // namespace corvane::SSHConfig
