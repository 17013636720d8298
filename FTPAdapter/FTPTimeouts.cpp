#include "FTPAdapter/FTPTimeouts.h"

#include "CurlClient/CurlLibrary.h"
#include "TransferCore/SystemLog.h"

namespace corvane {

TransferError unansweredServerError(const TransferError &error, CURL *handle, const std::string &host,
                                    const FTPTimeouts &timeouts)
{
    if (error.category() != TransferErrorCategory::timedOut)
        return error;
    const bool connected = curlInfoNumber(handle, CURLINFO_NUM_CONNECTS).value_or(0) > 0;
    SystemLog::write(SystemLog::Level::error, "FTPSession", host + ": " + error.message());
    return TransferError::notAnswered(host, connected ? timeouts.connect : timeouts.response,
                                      error.protocolCode());
}

} // namespace corvane
