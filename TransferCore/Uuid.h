#pragma once

#include "TransferCore/Hash.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// A 128-bit identifier. Its text is the canonical form in upper case: 36 characters, hexadecimal digits in
// groups of 8, 4, 4, 4 and 12 joined by hyphens. Parsing accepts either letter case.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil identifier (all zero).
    constexpr Uuid() = default;
    constexpr explicit Uuid(const Bytes &bytes) : bytes_(bytes) {}

    // A new random (version 4) identifier from the system's secure random source. Safe from any thread.
    static Uuid random();

    // The identifier written as `text` in canonical form, or none.
    static std::optional<Uuid> parse(std::string_view text);

    std::string toString() const;
    const Bytes &bytes() const { return bytes_; }

    friend constexpr auto operator<=>(const Uuid &, const Uuid &) = default;

private:
    Bytes bytes_{};
};

// As its canonical text; decoding text that is no identifier throws DecodingError.
void to_json(nlohmann::json &json, const Uuid &uuid);
void from_json(const nlohmann::json &json, Uuid &uuid);

} // namespace corvane

template <> struct std::hash<corvane::Uuid> {
    std::size_t operator()(const corvane::Uuid &uuid) const noexcept;
};
