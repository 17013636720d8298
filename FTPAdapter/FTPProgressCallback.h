#pragma once

#include "TransferCore/CancelFlag.h"

#include <curl/curl.h>

namespace corvane {

// libcurl's transfer-progress callback (CURLOPT_XFERINFOFUNCTION) with a CancelFlag as its data: answers 1,
// which aborts the request with CURLE_ABORTED_BY_CALLBACK, once the flag is raised; 0 otherwise (also for no
// flag).
int ftpProgressCallback(void *data, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                        curl_off_t uploaded);

// The data to give libcurl with ftpProgressCallback; the flag must outlive the request.
inline void *progressData(const CancelFlag &flag)
{
    return const_cast<CancelFlag *>(&flag);
}

} // namespace corvane
