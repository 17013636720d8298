/*
 * Keeps the cancellation in one heap word that raise sets and libcurl's progress callback polls,
 * so a raise takes effect at the next progress call.
 */
#include "FTPAdapter/CancelFlag.h"

#include <new>

namespace corvane {

// A failed allocation leaves word_ null instead of throwing.
CancelFlag::CancelFlag() : word_(new (std::nothrow) std::atomic<std::uint32_t>(0)) {}

void CancelFlag::raise() noexcept
{
    if (word_)
        word_->store(1, std::memory_order_seq_cst);
}

bool CancelFlag::isRaised() const noexcept
{
    return word_ && word_->load(std::memory_order_seq_cst) != 0;
}

int ftpProgressCallback(void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *word = static_cast<const std::atomic<std::uint32_t> *>(data);
    return word != nullptr && word->load(std::memory_order_seq_cst) != 0 ? 1 : 0;
}

} // namespace corvane
