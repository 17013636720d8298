/*
 * Decides which update a feed offers: it verifies the Ed25519 signature over the feed's bytes,
 * decodes the JSON array and picks the highest build the rules allow. One malformed item makes the
 * whole feed fail. The functions share no state, so the order is the caller's duty:
 * parseUpdateFeed does not check the signature itself.
 */
#include "Corvane/Updates/UpdateFeed.h"

#include "TransferCore/JsonFields.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#ifndef CORVANE_UPDATE_PUBLIC_KEY
#define CORVANE_UPDATE_PUBLIC_KEY ""
#endif

namespace corvane {

namespace {

bool isHexDigit(char character)
{
    return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f') ||
           (character >= 'A' && character <= 'F');
}

// Expects a character that isHexDigit accepts, since anything else falls through to a meaningless
// number. Both 'b' and 'B' give 11.
int hexValue(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    return character - 'A' + 10;
}

// Upper case is refused because downloadUpdate compares this text directly with fileSHA256's
// lower-case result; an upper-case digest would never match.
bool isLowerHexDigest(std::string_view text)
{
    return text.size() == 64 && std::ranges::all_of(text, [](char character) {
               return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f');
           });
}

bool hasAllowedScheme(std::string_view url)
{
    return url.starts_with("https://") || url.starts_with("file://");
}

UpdateItem decodeItem(const Json &value)
{
    const Json &object = requireObject(value, "update");
    UpdateItem item;
    item.version = readRequired<std::string>(object, "version");
    item.build = readRequired<std::int64_t>(object, "build");
    item.channel = readOptional<std::string>(object, "channel").value_or(std::string(defaultUpdateChannel));
    item.downloadURL = readRequired<std::string>(object, "url");
    item.size = readRequired<std::int64_t>(object, "size");
    item.sha256 = readRequired<std::string>(object, "sha256");
    if (item.version.empty())
        throw DecodingError("an update has no version");
    if (item.build < 1)
        throw DecodingError("an update's build number is not positive");
    // The upper limit itself passes: 1 << 30 is 1073741824 bytes, and one byte more is refused.
    if (item.size < 1 || item.size > maximumUpdateBytes)
        throw DecodingError("an update's size is out of range");
    if (!isLowerHexDigest(item.sha256))
        throw DecodingError("an update's SHA-256 is not 64 lower-case hexadecimal digits");
    if (!hasAllowedScheme(item.downloadURL))
        throw DecodingError("an update's download URL is neither https:// nor file://");
    return item;
}

// These deleters let unique_ptr free the OpenSSL objects on every return path of
// feedSignatureIsValid.
struct PKeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdContextFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

std::optional<UpdatePublicKey> updateKeyFromHex(std::string_view hex)
{
    if (hex.size() != 64 || !std::ranges::all_of(hex, isHexDigit))
        return std::nullopt;
    UpdatePublicKey key{};
    // Two digits make one byte, the high one first: "3f" gives 3 * 16 + 15 = 63. The length check
    // above keeps 2 * index + 1 within the text.
    for (std::size_t index = 0; index < key.size(); ++index)
        key[index] = static_cast<std::uint8_t>(hexValue(hex[2 * index]) * 16 + hexValue(hex[2 * index + 1]));
    return key;
}

std::optional<UpdatePublicKey> builtInUpdateKey()
{
    return updateKeyFromHex(CORVANE_UPDATE_PUBLIC_KEY);
}

bool feedSignatureIsValid(std::span<const std::uint8_t> feed, std::span<const std::uint8_t> signature,
                          const UpdatePublicKey &key)
{
    if (signature.size() != 64)
        return false;
    const std::unique_ptr<EVP_PKEY, PKeyFree> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    const std::unique_ptr<EVP_MD_CTX, MdContextFree> context(EVP_MD_CTX_new());
    if (!publicKey || !context)
        return false;
    // Ed25519 signs the message itself (no separate digest), so the one-shot verify is the only form.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return false;
    // Only 1 means a valid signature. A mismatch gives 0 and other errors may give a negative
    // value, so testing for nonzero would accept a failure.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), feed.data(), feed.size()) == 1;
}

std::vector<UpdateItem> parseUpdateFeed(std::string_view text)
{
    // With exceptions turned off, a syntax error yields a discarded value, which is reported below
    // as a DecodingError like the other faults.
    const Json document = Json::parse(text, nullptr, false);
    if (document.is_discarded())
        throw DecodingError("the update feed is not JSON");
    if (!document.is_array())
        throw DecodingError("the update feed is not a list of updates");
    std::vector<UpdateItem> items;
    items.reserve(document.size());
    for (const Json &value : document)
        items.push_back(decodeItem(value));
    return items;
}

std::optional<UpdateItem> chooseUpdate(const std::vector<UpdateItem> &items, const UpdateOfferRules &rules)
{
    const UpdateItem *best = nullptr;
    for (const UpdateItem &item : items) {
        if (item.build <= rules.currentBuild)
            continue;
        // With build 10 running and 12 skipped, 11 and 12 are passed over and 13 can be offered.
        if (rules.skippedBuild && item.build <= *rules.skippedBuild)
            continue;
        // An item in an unknown channel is ignored, not treated as an error.
        const bool offeredChannel = item.channel == defaultUpdateChannel ||
                                    (rules.receivesBetas && item.channel == betaUpdateChannel);
        if (!offeredChannel)
            continue;
        // The comparison is strict, so of two items with the same build the earlier in the feed
        // wins.
        if (!best || item.build > best->build)
            best = &item;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

} // namespace corvane
