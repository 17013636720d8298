#pragma once

// A question the core hands back to the model that started an operation; the model asks the user and resumes
// the operation with the answer. Two requests are equal when they are the same case with equal payloads.

#include "TransferCore/ConflictComparison.h"
#include "TransferCore/ConflictPolicy.h"
#include "TransferCore/KeyboardInteractive.h"

#include <optional>
#include <string>
#include <variant>

namespace corvane {

namespace interaction {

// A host key not yet trusted for the endpoint, or one that differs from the trusted one (isChanged).
struct ConfirmHostKey {
    std::string fingerprint; // as in TrustRecord
    std::string algorithm;   // the host-key type name
    bool isChanged = false;
    friend bool operator==(const ConfirmHostKey &, const ConfirmHostKey &) = default;
};

// A password is needed; the user name to show, when one is known.
struct Credentials {
    std::optional<std::string> username;
    friend bool operator==(const Credentials &, const Credentials &) = default;
};

// The passphrase of the locked private key `keyFile` (as the profile names it) is needed.
struct Passphrase {
    std::string keyFile;
    friend bool operator==(const Passphrase &, const Passphrase &) = default;
};

// An item already exists at `path`; `policy` is the policy that led to the question.
struct ResolveConflict {
    std::string path;
    ConflictPolicy policy = ConflictPolicy::ask;
    std::optional<ConflictComparison> comparison;
    friend bool operator==(const ResolveConflict &, const ResolveConflict &) = default;
};

// The user must accept a server reached without encryption.
struct ConfirmUnencrypted {
    std::string host;
    friend bool operator==(const ConfirmUnencrypted &, const ConfirmUnencrypted &) = default;
};

// One keyboard-interactive round for `host`.
struct KeyboardInteractive {
    std::string host;
    KeyboardInteractiveChallenge challenge;
    friend bool operator==(const KeyboardInteractive &, const KeyboardInteractive &) = default;
};

} // namespace interaction

using InteractionRequest =
    std::variant<interaction::ConfirmHostKey, interaction::Credentials, interaction::ResolveConflict,
                 interaction::ConfirmUnencrypted, interaction::KeyboardInteractive, interaction::Passphrase>;

} // namespace corvane
