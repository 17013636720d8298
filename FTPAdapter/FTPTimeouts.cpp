/*
 * Turns the bare failure of a libcurl request into an error that tells which server refused or
 * stayed silent, using what the request's handle still records.
 */
#include "FTPAdapter/FTPTimeouts.h"

#include "CurlClient/CurlLibrary.h"
#include "TransferCore/SystemLog.h"

#include <cerrno>

namespace corvane {

TransferError serverReachError(const TransferError &error, CURL *handle, const Endpoint &endpoint,
                               const FTPTimeouts &timeouts)
{
    // CURLE_COULDNT_CONNECT has other causes too, so the saved system error must also be
    // ECONNREFUSED; a number libcurl cannot give reads as 0 and does not match.
    if (error.protocolCode() == "curl:" + std::to_string(CURLE_COULDNT_CONNECT) &&
        curlInfoNumber(handle, CURLINFO_OS_ERRNO).value_or(0) == ECONNREFUSED)
        return error.withCause(FailureCause::refused(endpoint.host, endpoint.port));
    if (error.category() != TransferErrorCategory::timedOut)
        return error;
    const bool connected = curlInfoNumber(handle, CURLINFO_NUM_CONNECTS).value_or(0) > 0;
    SystemLog::write(SystemLog::Level::error, "FTPSession", endpoint.host + ": " + error.message());
    return TransferError::notAnswered(endpoint.host, connected ? timeouts.connect : timeouts.response,
                                      error.protocolCode());
}

} // namespace corvane
