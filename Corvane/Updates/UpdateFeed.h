#pragma once

// The update feed: a JSON array of updates published at a URL of our own, with a detached Ed25519
// signature of its exact bytes at the same URL plus ".sig" (64 raw bytes). Nothing in the feed is trusted
// before the signature checks out against the public key built into the program.
//
// Updates are ordered by build number alone: version texts ("1.2", "1.2.0-rc1", "1.10") compare too
// loosely to decide which is newer, so an update is newer only when its build number is higher than the
// running one's. Equal or lower builds are never offered, which also refuses a downgrade that a replayed
// old (but validly signed) feed would offer.
//
// Everything here is pure and thread-free.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Feeds and downloads larger than these are refused while they arrive.
inline constexpr std::int64_t maximumFeedBytes = 1 << 20;
inline constexpr std::int64_t maximumSignatureBytes = 64;
inline constexpr std::int64_t maximumUpdateBytes = std::int64_t{1} << 30;

// The channel of an update that is offered to everyone; "beta" updates only to those who ask for them.
inline constexpr std::string_view defaultUpdateChannel = "release";
inline constexpr std::string_view betaUpdateChannel = "beta";

struct UpdateItem {
    std::string version;     // display version, "1.3"
    std::int64_t build = 0;  // what orders updates
    std::string channel;     // defaultUpdateChannel when the feed names none
    std::string downloadURL; // an https:// or file:// URL of a .tar.gz (or any archive bsdtar reads)
    std::int64_t size = 0;   // the download's exact size in bytes
    std::string sha256;      // the download's SHA-256, 64 lower-case hexadecimal digits

    bool operator==(const UpdateItem &) const = default;
};

// An Ed25519 public key: its 32 raw bytes.
using UpdatePublicKey = std::array<std::uint8_t, 32>;

// The key built into the program (CORVANE_UPDATE_PUBLIC_KEY at configure time, 64 hexadecimal digits);
// none when the build has none, and then no feed is ever accepted.
std::optional<UpdatePublicKey> builtInUpdateKey();

// The key that `hex` (64 hexadecimal digits, either case) spells, or none.
std::optional<UpdatePublicKey> updateKeyFromHex(std::string_view hex);

// Whether `signature` is a valid Ed25519 signature of exactly `feed` by `key`.
bool feedSignatureIsValid(std::span<const std::uint8_t> feed, std::span<const std::uint8_t> signature,
                          const UpdatePublicKey &key);

// The updates of a feed's text. Throws DecodingError on anything but an array of well-formed updates (a
// missing or mistyped field, a size outside 1…maximumUpdateBytes, a digest that is not 64 hexadecimal
// digits, a download URL that is neither https:// nor file://, a build below 1).
std::vector<UpdateItem> parseUpdateFeed(std::string_view text);

// What the user has asked of the offer.
struct UpdateOfferRules {
    std::int64_t currentBuild = 0;
    bool receivesBetas = false;
    std::optional<std::int64_t> skippedBuild; // the build the user chose to skip, and every older one
};

// The update to offer: the highest build above the running one, in a channel the user receives, above the
// skipped build; none when there is no such update.
std::optional<UpdateItem> chooseUpdate(const std::vector<UpdateItem> &items, const UpdateOfferRules &rules);

} // namespace corvane
