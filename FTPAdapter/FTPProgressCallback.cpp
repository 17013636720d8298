/*
 * Polled by libcurl during a request, so a raised flag ends the request mid-transfer.
 */
#include "FTPAdapter/FTPProgressCallback.h"

namespace corvane {

int ftpProgressCallback(void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *flag = static_cast<const CancelFlag *>(data);
    return flag != nullptr && flag->isRaised() ? 1 : 0;
}

} // namespace corvane
