#pragma once

// How to sign in to an SSH server. The texts here are secrets: nothing may log, print or store them.

#include "TransferCore/Sessions/KeyboardInteractiveResponder.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace corvane {

namespace credential {

struct Password {
    std::string password;
};

// A private-key file on this machine (a leading "~" means the home folder) and its passphrase, absent
// when none is known.
struct PrivateKey {
    std::string path;
    std::optional<std::string> passphrase;
};

// Sign in by answering the server's questions through `responder`.
struct KeyboardInteractive {
    std::shared_ptr<KeyboardInteractiveResponder> responder;
};

// Use the keys of the running ssh-agent (SSH_AUTH_SOCK).
struct Agent {};

} // namespace credential

using Credential = std::variant<credential::Password, credential::PrivateKey, credential::KeyboardInteractive,
                                credential::Agent>;

} // namespace corvane
