#pragma once

#include <string>
#include <string_view>

#include "TransferCore/CredentialRef.h"

namespace corvane {

// Where saved secrets (passwords, key passphrases) live, one per CredentialRef; never in the database.
// Calls block on the platform's secret service; call them off the GUI thread.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The secret saved under `ref`. A missing secret throws TransferError (authentication) "no saved secret
    // for this profile"; one that cannot be read as text, "the saved secret could not be read".
    virtual std::string readSecret(const CredentialRef &ref) = 0;
    // Creates or replaces the secret under `ref`.
    virtual void saveSecret(std::string_view secret, const CredentialRef &ref) = 0;
    // Deletes the secret under `ref`; a missing secret is not an error.
    virtual void removeSecret(const CredentialRef &ref) = 0;
};

} // namespace corvane
