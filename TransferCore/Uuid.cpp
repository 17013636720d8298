#include "TransferCore/Uuid.h"

#include "TransferCore/DecodingError.h"

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <cstring>
#include <random>

namespace corvane {
namespace {

constexpr std::size_t canonicalLength = 36;

bool isHyphenPosition(std::size_t index)
{
    return index == 8 || index == 13 || index == 18 || index == 23;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void fillRandom(Uuid::Bytes &bytes)
{
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1)
        return;
    // The library's generator failed to seed: the operating system's source serves instead.
    std::random_device device;
    for (auto &byte : bytes)
        byte = static_cast<std::uint8_t>(device());
}

} // namespace

Uuid Uuid::random()
{
    Bytes bytes;
    fillRandom(bytes);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text)
{
    if (text.size() != canonicalLength)
        return std::nullopt;
    Bytes bytes{};
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-')
                return std::nullopt;
            continue;
        }
        const int value = hexValue(text[i]);
        if (value < 0)
            return std::nullopt;
        bytes[nibble / 2] =
            static_cast<std::uint8_t>(bytes[nibble / 2] | (value << (nibble % 2 == 0 ? 4 : 0)));
        ++nibble;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(canonicalLength);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes_[i] >> 4];
        text += digits[bytes_[i] & 0x0F];
    }
    return text;
}

void to_json(nlohmann::json &json, const Uuid &uuid)
{
    json = uuid.toString();
}

void from_json(const nlohmann::json &json, Uuid &uuid)
{
    if (!json.is_string())
        throw DecodingError("an identifier is not a text");
    const auto parsed = Uuid::parse(json.get_ref<const std::string &>());
    if (!parsed)
        throw DecodingError("\"" + json.get<std::string>() + "\" is not an identifier");
    uuid = *parsed;
}

} // namespace corvane

std::size_t std::hash<corvane::Uuid>::operator()(const corvane::Uuid &uuid) const noexcept
{
    // The queue's tables look identifiers up several times per transferred file, so the hash takes the two
    // halves at once rather than byte by byte; the final mix (MurmurHash3's) spreads identifiers that differ
    // in a few bytes only, as made-up ones do, over every bit.
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::memcpy(&first, uuid.bytes().data(), sizeof first);
    std::memcpy(&second, uuid.bytes().data() + sizeof first, sizeof second);
    std::uint64_t mixed = first ^ (second * 0x9e3779b97f4a7c15ULL);
    mixed ^= mixed >> 33;
    mixed *= 0xff51afd7ed558ccdULL;
    mixed ^= mixed >> 33;
    mixed *= 0xc4ceb9fe1a85ec53ULL;
    mixed ^= mixed >> 33;
    return static_cast<std::size_t>(mixed);
}
