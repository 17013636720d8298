#pragma once

// The connection fields the assistant read from a text (a provider's mail, a note), and the rules that keep
// only what the text really says before a profile is filled from them. A model may guess, misread or
// invent: a host, port, user name, password or folder survives only when the text holds it, and a protocol
// only when the text names it (or names its port). Pure values and functions; any thread.

#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/TransferProtocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct ConnectionDraft {
    std::optional<TransferProtocol> transferProtocol = std::nullopt;
    std::optional<std::string> host = std::nullopt;
    std::optional<std::int64_t> port = std::nullopt;
    std::optional<std::string> username = std::nullopt;
    std::optional<std::string> password =
        std::nullopt; // a secret: never logged, never put into a profile by makeProfile
    std::optional<std::string> remotePath = std::nullopt;
    std::optional<std::string> name = std::nullopt; // a label for the profile; the model may invent it

    friend bool operator==(const ConnectionDraft &, const ConnectionDraft &) = default;

    // Whether the text stated nothing at all.
    bool isEmpty() const;

    // The values that `text` supports, each tested on its own; a value that fails its test is left out.
    ConnectionDraft keepingValuesFoundIn(std::string_view text) const;

    // `profile` filled from the draft: its endpoint, user name and folder, the sign-in method the protocol
    // and a found password call for, and a name only when the profile has none. The password itself is not
    // stored; the caller decides where it goes.
    ConnectionProfile apply(const ConnectionProfile &profile) const;

    // A new profile (new identifier, SFTP on port 22, password sign-in, nothing else set) filled from the
    // draft without its password.
    ConnectionProfile makeProfile() const;

    // The servers to offer for import from a pasted list: each draft checked against the whole text, then
    // its port and user name checked again against the lines of its own server (from the line where its host
    // first stands to the line of the next server's host), drafts without a host dropped, and one draft per
    // host, user name and port, in the assistant's order.
    static std::vector<ConnectionDraft> keepingServersFoundIn(const std::vector<ConnectionDraft> &drafts,
                                                              std::string_view text);

    // The host name or address inside a proposed host (a URL's scheme, user, port and path taken off, an IPv6
    // address's brackets too), or none when what remains is empty, starts with "-" or holds anything but
    // ASCII letters, digits, ".", "-", ":" and "_".
    static std::optional<std::string> cleanedHost(const std::optional<std::string> &text);

    // Whether `port` stands in `text` as a number of its own, not inside a longer one.
    static bool textMentionsPort(std::int64_t port, std::string_view text);

    // Whether the lower-cased text names `protocol` by one of its words (whole words in English and Polish),
    // or `port`, the port already found in the text, is the protocol's own (22 for SFTP, 990 for implicit
    // FTPS).
    static bool textSupportsProtocol(TransferProtocol protocol, std::string_view lowercasedText,
                                     std::optional<std::int64_t> port);
};

} // namespace corvane
