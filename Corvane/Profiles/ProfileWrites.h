#pragma once

// The blocking halves of the profiles model's writes: what a save, a removal and an import do to the keyring,
// the sync baselines and the profile store, in that order, with the keyring put back when the store refuses.
// Qt-free; every function blocks on the stores and the keyring, so call them on the background helper only.
//
// Two rules hold for every write here:
// - No orphaned or lost secret. A secret written under a reference the profile did not carry yet is taken
//   out again (or the item found there before is put back) when the store then refuses the profile; a secret
//   removed with a profile is written back under the same reference when the store then refuses the removal.
// - A baseline never outlives the server it was taken from. When a write moves a saved profile to another
//   host, port, protocol or user name, the two-way baselines with a side on that profile are dropped first; a
//   drop that fails stops the write.

#include "TransferCore/CredentialRef.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Stores/BookmarkStore.h"
#include "TransferCore/Stores/CredentialStore.h"
#include "TransferCore/Stores/ProfileStore.h"
#include "TransferCore/Stores/SyncBaselineStore.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Where saved servers and their secrets live. Shared, because a background call may outlive its caller.
struct ProfileStores {
    std::shared_ptr<ProfileStore> profiles;
    std::shared_ptr<BookmarkStore> bookmarks;
    std::shared_ptr<SyncBaselineStore> baselines;
    std::shared_ptr<CredentialStore> credentials;
};

// A password or passphrase as typed, on its way into the keyring. It keeps one copy on the heap, zeroed when
// it goes, and zeroes the text it was made from; move-only, never printed.
class TypedSecret {
public:
    TypedSecret() = default;
    // Takes a copy of `typed` and zeroes `typed` in place.
    explicit TypedSecret(std::string &typed);

    bool isEmpty() const { return !text_ || text_->empty(); }
    std::string_view text() const { return text_ ? std::string_view(*text_) : std::string_view(); }

private:
    struct Zeroing {
        void operator()(std::string *text) const;
    };
    std::unique_ptr<std::string, Zeroing> text_;
};

namespace ProfileWrites {

// The reference a typed secret is saved under when the profile has none: "profile-" and the upper-case id.
CredentialRef newReference(const Uuid &profileID);

// Whether storing `changed` over `saved` moves the profile to another server or account.
bool movesToAnotherAccount(const ConnectionProfile &saved, const ConnectionProfile &changed);

// Stores `profile`, first dropping its baselines when `savedProfiles` (as the store holds them) has it with
// another endpoint or user name. Throws what the stores throw.
void storeProfile(const ProfileStores &stores, const ConnectionProfile &profile,
                  const std::vector<ConnectionProfile> &savedProfiles);

// Puts a non-empty `secret` into the keyring (under the profile's reference, else a new one that the profile
// then carries) and stores the profile. None when it was stored; else the description of the error that
// stopped it, the keyring and the store being as before (see the rules above).
std::optional<std::string> save(const ProfileStores &stores, ConnectionProfile profile, TypedSecret secret);

// Where a removal stopped.
enum class RemovalStage {
    keyring, // the secret could not be read or removed; nothing changed
    store,   // the store refused; a removed secret was written back
};
struct RemovalFailure {
    RemovalStage stage;
    std::string description;
};

// Removes the secret under `secretToRemove` when one is given (a missing item counts as removed), then the
// profile `id`. None when the profile is gone.
std::optional<RemovalFailure> remove(const ProfileStores &stores, const Uuid &id,
                                     const std::optional<CredentialRef> &secretToRemove);

// Stores each profile as storeProfile does, passing over those the stores refuse. Returns how many were
// stored.
int storeEach(const ProfileStores &stores, const std::vector<ConnectionProfile> &profiles);

} // namespace ProfileWrites
} // namespace corvane
