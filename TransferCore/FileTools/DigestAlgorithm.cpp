/*
 * Names the digest algorithms and computes digests piece by piece. A DigestState is fed through
 * update() and turned into text once by finish(). CRC-32 keeps its running value in crc_, while
 * SHA-256 and MD5 keep theirs in an OpenSSL context, so each step first branches on algorithm_.
 */
#include "TransferCore/FileTools/DigestAlgorithm.h"

#include "TransferCore/Archives/ZipArchive.h"

#include <openssl/evp.h>

#include <fmt/format.h>

#include <stdexcept>

namespace corvane {

std::string_view fileExtension(DigestAlgorithm algorithm)
{
    return algorithm == DigestAlgorithm::crc32 ? "sfv" : toString(algorithm);
}

std::string_view title(DigestAlgorithm algorithm)
{
    switch (algorithm) {
    case DigestAlgorithm::sha256:
        return "SHA-256";
    case DigestAlgorithm::md5:
        return "MD5";
    case DigestAlgorithm::crc32:
        return "CRC-32";
    }
    // Reached only by a value outside the three enumerators.
    return "SHA-256";
}

struct DigestState::Context {
    struct Free {
        void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> evp{EVP_MD_CTX_new()};
};

// OpenSSL fails these calls only when it runs out of memory or lost its default provider: nothing a caller
// could act on, so they surface as std::runtime_error.
DigestState::DigestState(DigestAlgorithm algorithm) : algorithm_(algorithm)
{
    // CRC-32 leaves context_ null, which is why update() and finish() test the algorithm before
    // they touch it.
    if (algorithm == DigestAlgorithm::crc32)
        return;
    context_ = std::make_unique<Context>();
    const EVP_MD *kind = algorithm == DigestAlgorithm::sha256 ? EVP_sha256() : EVP_md5();
    if (!context_->evp || EVP_DigestInit_ex(context_->evp.get(), kind, nullptr) != 1)
        throw std::runtime_error("the digest could not be started");
}

// Defaulted here, where Context is a complete type, as destroying the owned context requires.
DigestState::~DigestState() = default;
DigestState::DigestState(DigestState &&) noexcept = default;
DigestState &DigestState::operator=(DigestState &&) noexcept = default;

void DigestState::update(std::span<const std::uint8_t> bytes)
{
    // The previous value goes back in, so the chunks chain into one checksum over all the bytes.
    if (algorithm_ == DigestAlgorithm::crc32)
        crc_ = ZipArchive::crc32(bytes, crc_);
    else if (EVP_DigestUpdate(context_->evp.get(), bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("the digest could not be computed");
}

std::string DigestState::finish()
{
    // Padded to eight digits, the length parseLine() demands of an SFV digest: 0x1A2B gives
    // "00001A2B".
    if (algorithm_ == DigestAlgorithm::crc32)
        return fmt::format("{:08X}", crc_);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // This closes the OpenSSL context, which takes no further update() afterwards.
    if (EVP_DigestFinal_ex(context_->evp.get(), digest, &length) != 1)
        throw std::runtime_error("the digest could not be computed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int index = 0; index < length; ++index) {
        // High half first: the byte 0xAF becomes "af".
        text += hex[digest[index] >> 4];
        text += hex[digest[index] & 0xF];
    }
    return text;
}

} // namespace corvane
