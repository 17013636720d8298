#pragma once

// How long an FTP request may wait on a server that says nothing. The defaults are the product's; tests
// shorten them to reach a time-out without waiting it out.

#include "TransferCore/Endpoint.h"
#include "TransferCore/TransferError.h"

#include <curl/curl.h>

#include <chrono>
#include <string>

namespace corvane {

struct FTPTimeouts {
    // Reaching the server and the whole sign-in: the connection, the greeting, TLS and the log-in
    // (CURLOPT_CONNECTTIMEOUT).
    std::chrono::seconds connect{20};
    // Each later reply of the server (CURLOPT_FTP_RESPONSE_TIMEOUT).
    std::chrono::seconds response{60};
};

// `error` as the request on `handle` to `endpoint` failed with it: one that ran out of time before the server
// said anything (timedOut) becomes "the server <host> did not answer within <N> s", N being the connect
// time-out when the request opened a connection and the response time-out otherwise, and the library's text
// goes to the log; a connection the server's computer refused (nothing listens on the port) gets that cause,
// naming the endpoint's host and port; any other error is returned unchanged.
TransferError serverReachError(const TransferError &error, CURL *handle, const Endpoint &endpoint,
                               const FTPTimeouts &timeouts);

} // namespace corvane
