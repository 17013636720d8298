#include "LocalFS/LocalChecksum.h"

#include "LocalFS/LocalByteReader.h"
#include "TransferCore/TransferError.h"

#include <openssl/evp.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace corvane::LocalChecksum {
namespace {

constexpr std::int64_t chunkSize = 262144;

struct DigestContextFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

[[noreturn]] void digestFailure(const std::string &path)
{
    throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt, "could not hash " + path);
}

} // namespace

std::string sha256(const std::string &path, std::optional<std::int64_t> limit, std::stop_token stop)
{
    LocalByteReader reader(path, 0);
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        digestFailure(path);
    std::int64_t budget = limit.value_or(std::numeric_limits<std::int64_t>::max());
    while (budget >= 1) {
        const Bytes chunk = reader.read(static_cast<std::size_t>(std::min(chunkSize, budget)), stop);
        if (chunk.empty())
            break;
        if (EVP_DigestUpdate(context.get(), chunk.data(), chunk.size()) != 1)
            digestFailure(path);
        budget -= static_cast<std::int64_t>(chunk.size());
    }
    reader.close();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        digestFailure(path);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0xF];
    }
    return text;
}

} // namespace corvane::LocalChecksum
