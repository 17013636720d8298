/*
 * Records the last socket libcurl opened for an upload and, once the upload's data has ended,
 * polls that socket so that the outcome tells whether anything came from the server in time. watch
 * has to run before the transfer: with no socket recorded, awaitTicket returns at once and the
 * outcome stays notNeeded.
 */
#include "FTPAdapter/UploadTicketWait.h"

#include <openssl/ssl.h>

#include <poll.h>

namespace corvane {
namespace {

// True unless libcurl's TLS library is OpenSSL and the control connection runs a TLS older than 1.3.
bool mayGetTicketsLater(CURL *handle)
{
    const curl_tlssessioninfo *info = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || info == nullptr ||
        info->backend != CURLSSLBACKEND_OPENSSL || info->internals == nullptr)
        return true;
    return SSL_version(static_cast<const SSL *>(info->internals)) >= TLS1_3_VERSION;
}

} // namespace

CURLcode UploadTicketWait::watch(CURL *handle)
{
    // curl_easy_setopt is variadic, so the typed variable is what makes the compiler check
    // noteSocket's signature.
    curl_sockopt_callback callback = noteSocket;
    const CURLcode hook = curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, callback);
    return hook != CURLE_OK ? hook : setCurlPointer(handle, CURLOPT_SOCKOPTDATA, this);
}

int UploadTicketWait::noteSocket(void *user, curl_socket_t socket, curlsocktype)
{
    static_cast<UploadTicketWait *>(user)->dataSocket_ = socket;
    return CURL_SOCKOPT_OK;
}

void UploadTicketWait::awaitTicket(CURL *handle)
{
    // An outcome already set ends the call here, so one object waits at most once.
    if (dataSocket_ == CURL_SOCKET_BAD || outcome_ != Outcome::notNeeded || !mayGetTicketsLater(handle))
        return;
    pollfd waiting{dataSocket_, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(limit.count()));
    // A timeout (0) and a failed poll (-1) both count as missing.
    outcome_ = ready > 0 ? Outcome::arrived : Outcome::missing;
}

} // namespace corvane
