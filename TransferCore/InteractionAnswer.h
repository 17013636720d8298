#pragma once

// The user's answer to an InteractionRequest. The broker hands it to the asker unchanged, whatever the
// question was; the asker interprets it. Two answers are equal when they are the same case with equal
// payloads.

#include "TransferCore/ConflictPolicy.h"

#include <string>
#include <variant>
#include <vector>

namespace corvane {

namespace answer {

// The typed password (or a key's passphrase) and whether to save it in the keychain. Holds a secret: never
// log or print it.
struct Credentials {
    std::string password;
    bool save = false;
    friend bool operator==(const Credentials &, const Credentials &) = default;
};

// One response per keyboard-interactive prompt, in prompt order. May hold secrets.
struct KeyboardResponses {
    std::vector<std::string> responses;
    friend bool operator==(const KeyboardResponses &, const KeyboardResponses &) = default;
};

// What to do with the existing target, and whether that holds for the rest of the same job.
struct Conflict {
    ConflictPolicy policy = ConflictPolicy::skip;
    bool applyToRestOfJob = false;
    friend bool operator==(const Conflict &, const Conflict &) = default;
};

// Trust the presented host key for the rest of this run, storing nothing.
struct AcceptHostKeyOnce {
    friend bool operator==(const AcceptHostKeyOnce &, const AcceptHostKeyOnce &) = default;
};

// Trust the presented host key and store it.
struct AcceptHostKeyPermanently {
    friend bool operator==(const AcceptHostKeyPermanently &, const AcceptHostKeyPermanently &) = default;
};

// Go on with the plain FTP connection.
struct AcceptUnencrypted {
    friend bool operator==(const AcceptUnencrypted &, const AcceptUnencrypted &) = default;
};

// The user declined, or the asker was stopped.
struct Cancelled {
    friend bool operator==(const Cancelled &, const Cancelled &) = default;
};

} // namespace answer

using InteractionAnswer =
    std::variant<answer::Credentials, answer::KeyboardResponses, answer::Conflict, answer::AcceptHostKeyOnce,
                 answer::AcceptHostKeyPermanently, answer::AcceptUnencrypted, answer::Cancelled>;

} // namespace corvane
