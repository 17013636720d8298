#include "Corvane/Profiles/ProfileWrites.h"

#include "TransferCore/SystemLog.h"
#include "TransferCore/TransferError.h"

#include <algorithm>
#include <exception>

#include <string.h>

namespace corvane {

TypedSecret::TypedSecret(std::string &typed) : text_(new std::string(typed))
{
    explicit_bzero(typed.data(), typed.size());
    typed.clear();
}

void TypedSecret::Zeroing::operator()(std::string *text) const
{
    explicit_bzero(text->data(), text->size());
    delete text;
}

namespace ProfileWrites {
namespace {

constexpr std::string_view logCategory = "ProfilesModel";

// The secret saved under `ref` before this write, or none when there is none that could be read as text (a
// missing item, or bytes that are no text: nothing that could be signed in with). A failure of the keyring
// itself is thrown.
std::optional<TypedSecret> secretSavedUnder(CredentialStore &credentials, const CredentialRef &ref)
{
    try {
        std::string saved = credentials.readSecret(ref);
        return TypedSecret(saved);
    } catch (const TransferError &) {
        return std::nullopt;
    }
}

// Puts the keyring back as it was before a secret was written under `ref`: the earlier secret, or no item.
void putBack(CredentialStore &credentials, const CredentialRef &ref,
             const std::optional<TypedSecret> &earlier)
{
    try {
        if (earlier)
            credentials.saveSecret(earlier->text(), ref);
        else
            credentials.removeSecret(ref);
    } catch (const std::exception &error) {
        SystemLog::write(SystemLog::Level::error, logCategory,
                         std::string("the keyring could not be put back after the store refused a server: ") +
                             error.what());
    }
}

} // namespace

CredentialRef newReference(const Uuid &profileID)
{
    return CredentialRef{"profile-" + profileID.toString()};
}

bool movesToAnotherAccount(const ConnectionProfile &saved, const ConnectionProfile &changed)
{
    return saved.endpoint != changed.endpoint || saved.username != changed.username;
}

void storeProfile(const ProfileStores &stores, const ConnectionProfile &profile,
                  const std::vector<ConnectionProfile> &savedProfiles)
{
    const auto saved = std::ranges::find(savedProfiles, profile.id(), &ConnectionProfile::id);
    if (saved != savedProfiles.end() && movesToAnotherAccount(*saved, profile))
        stores.baselines->deleteProfileBaselines(profile.id());
    stores.profiles->saveProfile(profile);
}

std::optional<std::string> save(const ProfileStores &stores, ConnectionProfile profile, TypedSecret secret)
{
    // Set when the secret went under a reference the profile did not carry yet: what was there before.
    std::optional<std::optional<TypedSecret>> replacedUnderNewReference;
    if (!secret.isEmpty()) {
        const bool referenceIsNew = !profile.credentialRef;
        const CredentialRef ref = profile.credentialRef.value_or(newReference(profile.id()));
        try {
            std::optional<TypedSecret> earlier;
            if (referenceIsNew)
                earlier = secretSavedUnder(*stores.credentials, ref);
            stores.credentials->saveSecret(secret.text(), ref);
            if (referenceIsNew)
                replacedUnderNewReference = std::move(earlier);
        } catch (const std::exception &error) {
            return error.what();
        }
        secret = TypedSecret();
        profile.credentialRef = ref;
    }
    try {
        storeProfile(stores, profile, stores.profiles->loadProfiles());
        return std::nullopt;
    } catch (const std::exception &error) {
        if (replacedUnderNewReference)
            putBack(*stores.credentials, *profile.credentialRef, *replacedUnderNewReference);
        return error.what();
    }
}

std::optional<RemovalFailure> remove(const ProfileStores &stores, const Uuid &id,
                                     const std::optional<CredentialRef> &secretToRemove)
{
    std::optional<TypedSecret> removed;
    if (secretToRemove) {
        try {
            removed = secretSavedUnder(*stores.credentials, *secretToRemove);
            stores.credentials->removeSecret(*secretToRemove);
        } catch (const std::exception &error) {
            return RemovalFailure{RemovalStage::keyring, error.what()};
        }
    }
    try {
        stores.profiles->deleteProfile(id);
        return std::nullopt;
    } catch (const std::exception &error) {
        if (removed)
            putBack(*stores.credentials, *secretToRemove, removed);
        return RemovalFailure{RemovalStage::store, error.what()};
    }
}

int storeEach(const ProfileStores &stores, const std::vector<ConnectionProfile> &profiles)
{
    std::vector<ConnectionProfile> saved;
    try {
        saved = stores.profiles->loadProfiles();
    } catch (const std::exception &) {
        return 0; // without the saved endpoints no move could be told from a stay, so nothing is stored
    }
    int stored = 0;
    for (const ConnectionProfile &profile : profiles) {
        try {
            storeProfile(stores, profile, saved);
            ++stored;
        } catch (const std::exception &) {
            // One refused profile does not stop the others; the model counts every profile it was given.
        }
    }
    return stored;
}

} // namespace ProfileWrites
} // namespace corvane
