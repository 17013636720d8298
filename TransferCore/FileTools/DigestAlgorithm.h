#pragma once

// The digests the file tools compute, and a running digest state of one of them. SHA-256 and MD5 go through
// OpenSSL EVP, CRC-32 through ZipArchive::crc32; only the chosen algorithm is fed.

#include "TransferCore/EnumText.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

// In the order the checksum sheet offers them; stored by its case name.
enum class DigestAlgorithm { sha256, md5, crc32 };

template <> struct EnumNames<DigestAlgorithm> {
    static constexpr std::string_view typeName = "DigestAlgorithm";
    static constexpr std::array<std::string_view, 3> names{"sha256", "md5", "crc32"};
};

// The extension of checksum files of the algorithm: "sha256", "md5", "sfv".
std::string_view fileExtension(DigestAlgorithm algorithm);

// The algorithm's name as shown: "SHA-256", "MD5", "CRC-32".
std::string_view title(DigestAlgorithm algorithm);

// A digest being computed. Feed it with update, then read the text once with finish: SHA-256 and MD5 as
// lower-case hexadecimal (64 and 32 digits), CRC-32 as eight upper-case digits. Move-only; one thread at a
// time.
class DigestState {
public:
    explicit DigestState(DigestAlgorithm algorithm);
    ~DigestState();
    DigestState(DigestState &&) noexcept;
    DigestState &operator=(DigestState &&) noexcept;

    void update(std::span<const std::uint8_t> bytes);
    std::string finish();

private:
    struct Context;
    DigestAlgorithm algorithm_;
    std::unique_ptr<Context> context_; // for SHA-256 and MD5
    std::uint32_t crc_ = 0;
};

} // namespace corvane
