#pragma once

// How libcurl results and FTP replies become TransferErrors. The library result decides first, because it
// says what went wrong on this side (a refused certificate, a cancelled request); the server's last reply
// decides where the result is unspecific (a refused post-transfer command gives CURLE_QUOTE_ERROR whatever
// the server said). A server that closed the connection (421, 426) is a network failure unless the result
// names a cause of our own. A request that ran out of time before the server sent any reply is timedOut.
// Protocol codes read "curl:<result>" before the server answered and
// "ftp:<reply>/curl:<result>" after. Pure functions; any thread.

#include "CurlClient/CurlLibrary.h"
#include "TransferCore/TransferError.h"

#include <curl/curl.h>

#include <cstdint>
#include <string_view>

namespace corvane {

// {protocolFailure, "could not start a request"}: libcurl could not be set up or gave no handle.
TransferError ftpCouldNotStart();

// {protocolFailure, the exception's text}: an exception other than a TransferError (memory ran out) that
// ends a transfer thread, where it cannot be thrown on.
TransferError ftpUnexpectedError(const std::exception &error);

// The category of a failed request with libcurl result `result` and last FTP reply `reply` (0: none).
TransferErrorCategory ftpClassifyResult(int result, long reply);

// The error of a failed request: "<operation> failed for <path>: <library text>".
TransferError ftpRequestError(CURLcode result, long reply, std::string_view operation, std::string_view path);

// The last FTP reply code of the request on `handle`; 0 when the server sent none or libcurl cannot tell.
// ftpRequestError for a request of `handle`, with the finer cause of a refused certificate (read from the TLS
// library's verification result and the certificate's names) or of a time-out.
TransferError ftpFailedRequest(CURL *handle, CURLcode result, std::string_view operation,
                               std::string_view path);

long ftpLastReply(CURL *handle);

// Performs the request set up on `handle`; a failure throws the request error of `operation` on `path`.
// Blocks for the request.
void ftpPerform(const CurlRequestHandle &handle, std::string_view operation, std::string_view path);

// Throws when setting an option failed: "could not set <what> on this connection, so it was not opened",
// with category unsupportedOperation when libcurl lacks the option (4, 48), else `category`.
void ftpCheckOption(CURLcode result, std::string_view what, TransferErrorCategory category);

} // namespace corvane
