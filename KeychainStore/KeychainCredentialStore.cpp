/*
 * Carries out the store's three operations through a SecretServiceClient, naming each item by the
 * store's service and the reference's rawValue. A SecretServiceFailure leaves as a KeychainError
 * that names the step, while a missing or non-UTF-8 secret becomes a TransferError raised here.
 */
#include "KeychainStore/KeychainCredentialStore.h"

#include "KeychainStore/KeychainError.h"
#include "KeychainStore/LibsecretClient.h"
#include "TransferCore/TransferError.h"
#include "TransferCore/UnicodeText.h"

namespace corvane {

namespace {

// Runs one client call, turning a failure of the service into a KeychainError for `operation`.
template <class Call> auto failingAs(const char *operation, Call &&call)
{
    // Only SecretServiceFailure is translated; other exceptions pass through unchanged. Its
    // message may be empty, in which case KeychainError falls back on the code.
    try {
        return call();
    } catch (const SecretServiceFailure &failure) {
        throw KeychainError(failure.code(), operation, failure.what());
    }
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(std::string service)
    : KeychainCredentialStore(std::move(service), std::make_shared<LibsecretClient>())
{}

KeychainCredentialStore::KeychainCredentialStore(std::string service,
                                                 std::shared_ptr<SecretServiceClient> client)
    : service_(std::move(service)), client_(std::move(client))
{}

std::string KeychainCredentialStore::readSecret(const CredentialRef &ref)
{
    const std::optional<std::string> bytes =
        failingAs("reading a saved secret", [&] { return client_->lookup(service_, ref.rawValue); });
    // Tests the optional and not the text, so an item with an empty secret is not taken for a
    // missing one.
    if (!bytes)
        throw TransferError(TransferErrorCategory::authentication, std::nullopt,
                            "no saved secret for this profile");
    if (!isValidUtf8(*bytes))
        throw TransferError(TransferErrorCategory::authentication, std::nullopt,
                            "the saved secret could not be read");
    return *bytes;
}

void KeychainCredentialStore::saveSecret(std::string_view secret, const CredentialRef &ref)
{
    const int updated =
        failingAs("updating a saved secret", [&] { return client_->update(service_, ref.rawValue, secret); });
    // The count tells whether an item existed: with two matches both are already replaced and
    // nothing is added, with 0 the secret still has to be added.
    if (updated > 0)
        return;
    // Adding replaces an item that another writer created in between, so no retry is needed here.
    failingAs("saving a secret", [&] { client_->add(service_, ref.rawValue, secret); });
}

void KeychainCredentialStore::removeSecret(const CredentialRef &ref)
{
    failingAs("removing a saved secret", [&] { client_->remove(service_, ref.rawValue); });
}

} // namespace corvane
