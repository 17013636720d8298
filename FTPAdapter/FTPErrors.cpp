#include "FTPAdapter/FTPErrors.h"

#include "CurlClient/CurlLibrary.h"
#include "FTPAdapter/FTPTimeouts.h"

#include <algorithm>
#include <array>
#include <string>

namespace corvane {

TransferError ftpCouldNotStart()
{
    return TransferError(TransferErrorCategory::protocolFailure, std::nullopt, "could not start a request");
}

TransferError ftpUnexpectedError(const std::exception &error)
{
    return TransferError(TransferErrorCategory::protocolFailure, std::nullopt, error.what());
}

TransferErrorCategory ftpClassifyResult(int result, long reply)
{
    using C = TransferErrorCategory;
    // Results that name a cause of our own and so outrank a server that hung up.
    constexpr std::array ownCauses = {1, 4, 23, 35, 42, 53, 59, 60, 64, 77};
    if ((reply == 421 || reply == 426) &&
        std::find(ownCauses.begin(), ownCauses.end(), result) == ownCauses.end())
        return C::network;
    // Out of time before the server said a word: it accepted the connection and never answered.
    if (result == CURLE_OPERATION_TIMEDOUT && reply < 1)
        return C::timedOut;
    switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_NOT_BUILT_IN:
        return C::unsupportedOperation;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return C::network;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_UPLOAD_FAILED:
        return reply == 552 ? C::quotaOrSpace : C::permissionDenied;
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_LOGIN_DENIED:
        return C::authentication;
    case CURLE_WRITE_ERROR:
        return C::localFilesystem;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
        return C::trust;
    case CURLE_ABORTED_BY_CALLBACK:
        return C::cancelled;
    case CURLE_REMOTE_DISK_FULL:
        return C::quotaOrSpace;
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return C::notFound;
    default:
        break;
    }
    switch (reply) {
    case 530:
        return C::authentication;
    case 550:
        return C::notFound;
    case 552:
        return C::quotaOrSpace;
    default:
        return C::protocolFailure;
    }
}

TransferError ftpRequestError(CURLcode result, long reply, std::string_view operation, std::string_view path)
{
    const std::string code = "curl:" + std::to_string(static_cast<int>(result));
    std::string message(operation);
    message += " failed for ";
    message += path;
    message += ": ";
    message += curl_easy_strerror(result);
    return TransferError(ftpClassifyResult(result, reply),
                         reply < 1 ? code : "ftp:" + std::to_string(reply) + "/" + code, std::move(message));
}

namespace {

// The names the server's certificate is for, as libcurl read them while checking it (CURLOPT_CERTINFO): its
// alternative names, else its subject; empty when none was read.
std::string certificateNames(CURL *handle)
{
    curl_certinfo *chain = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CERTINFO, &chain) != CURLE_OK || chain == nullptr ||
        chain->num_of_certs < 1)
        return {};
    std::string subject;
    for (const curl_slist *field = chain->certinfo[0]; field != nullptr; field = field->next) {
        const std::string_view text = field->data;
        if (text.starts_with("X509v3 Subject Alternative Name:")) {
            std::string names(text.substr(text.find(':') + 1));
            for (std::size_t at = names.find("DNS:"); at != std::string::npos; at = names.find("DNS:"))
                names.erase(at, 4);
            return names;
        }
        if (text.starts_with("Subject:"))
            subject = text.substr(text.find(':') + 1);
    }
    return subject;
}

// What the TLS library found wrong with the server's certificate, when that was the failure.
std::optional<FailureCause> certificateCause(CURL *handle)
{
    using Kind = FailureCause::Kind;
    // OpenSSL's verification results (X509_V_ERR_*).
    switch (curlInfoNumber(handle, CURLINFO_SSL_VERIFYRESULT).value_or(0)) {
    case 18: // depth zero self-signed
        return FailureCause::certificate(Kind::certificateSelfSigned);
    case 2:  // unable to get the issuer's certificate
    case 19: // a self-signed certificate in the chain
    case 20: // unable to get the local issuer's certificate
    case 21: // unable to verify the first certificate
        return FailureCause::certificate(Kind::certificateUntrusted);
    case 10: // expired
        return FailureCause::certificate(Kind::certificateExpired);
    case 0: // the chain was good: libcurl's own check of the host name failed (it may record 1 for that)
    case 1:
    case 62: // host name mismatch
    case 64: // IP address mismatch
        return FailureCause::certificate(Kind::certificateNamesAnotherHost, certificateNames(handle));
    default:
        return std::nullopt;
    }
}

} // namespace

TransferError ftpFailedRequest(CURL *handle, CURLcode result, std::string_view operation,
                               std::string_view path)
{
    const TransferError error = ftpRequestError(result, ftpLastReply(handle), operation, path);
    if (result == CURLE_PEER_FAILED_VERIFICATION)
        if (std::optional<FailureCause> cause = certificateCause(handle))
            return error.withCause(std::move(*cause));
    if (result == CURLE_OPERATION_TIMEDOUT) {
        // Before the connection stood, the connect's time-out ran out; after, the wait for a reply's.
        const bool connected = curlInfoOffset(handle, CURLINFO_CONNECT_TIME_T).value_or(0) > 0;
        const FTPTimeouts product;
        return error.withCause(
            FailureCause::timedOutAfter((connected ? product.response : product.connect).count()));
    }
    return error;
}

long ftpLastReply(CURL *handle)
{
    return curlInfoNumber(handle, CURLINFO_RESPONSE_CODE).value_or(0);
}

void ftpPerform(const CurlRequestHandle &handle, std::string_view operation, std::string_view path)
{
    const CURLcode result = handle.perform();
    if (result != CURLE_OK)
        throw ftpFailedRequest(handle.get(), result, operation, path);
}

void ftpCheckOption(CURLcode result, std::string_view what, TransferErrorCategory category)
{
    if (result == CURLE_OK)
        return;
    const bool missing = result == CURLE_NOT_BUILT_IN || result == CURLE_UNKNOWN_OPTION;
    throw TransferError(missing ? TransferErrorCategory::unsupportedOperation : category,
                        "curl:" + std::to_string(static_cast<int>(result)),
                        "could not set " + std::string(what) + " on this connection, so it was not opened");
}

} // namespace corvane
