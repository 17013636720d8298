#pragma once

#include <memory>
#include <string>

#include "KeychainStore/SecretServiceClient.h"
#include "TransferCore/Stores/CredentialStore.h"

namespace corvane {

// Saved secrets in the platform's secret service: one item per CredentialRef, with the attributes
// service = `service()` (the application uses "app.corvane.credentials") and account = the reference's
// rawValue; the item's secret is the text's UTF-8 bytes, nothing else. There is no other place a secret can
// go: when the service cannot be reached, every call fails with a KeychainError that says so.
//
// Calls block until the service answers (it may show an unlock prompt); call them off the GUI thread. The
// store holds no state of its own, so copies may be used from any thread at once.
class KeychainCredentialStore final : public CredentialStore {
public:
    explicit KeychainCredentialStore(std::string service);
    // With another client under the store, for tests that inject failures.
    KeychainCredentialStore(std::string service, std::shared_ptr<SecretServiceClient> client);

    const std::string &service() const { return service_; }

    // Missing item: TransferError (authentication) "no saved secret for this profile"; bytes that are not
    // UTF-8: TransferError (authentication) "the saved secret could not be read"; any other failure:
    // KeychainError "reading a saved secret failed: …".
    std::string readSecret(const CredentialRef &ref) override;
    // Replaces the secret of an existing item, else adds one. KeychainError "updating a saved secret failed:
    // …" or "saving a secret failed: …".
    void saveSecret(std::string_view secret, const CredentialRef &ref) override;
    // KeychainError "removing a saved secret failed: …"; a missing item is not a failure.
    void removeSecret(const CredentialRef &ref) override;

private:
    std::string service_;
    std::shared_ptr<SecretServiceClient> client_;
};

} // namespace corvane
