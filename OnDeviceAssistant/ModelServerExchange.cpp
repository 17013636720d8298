/*
 * Performs one HTTP request to the local model server with libcurl and collects the reply in
 * memory. The host is checked and turned into a loopback IP address first, and the URL is built
 * from that address, not from the name. During the transfer, libcurl calls collect and
 * stopWhenAsked, which share one Exchange with the calling function. Either can end the transfer
 * early, so the checks after it read that state before the general libcurl result.
 */
#include "OnDeviceAssistant/ModelServerExchange.h"

#include "CurlClient/CurlLibrary.h"
#include "TransferCore/TransferError.h"

#include <algorithm>

namespace corvane {

namespace {

// The model server is on this computer: a connection that is not made at once will not be made.
constexpr std::chrono::milliseconds connectLimit{3000};

// Lives on the caller's stack. The callbacks hold a plain pointer to it, so it has to outlast
// curl_easy_perform.
struct Exchange {
    std::string received;
    bool tooLarge = false;
    std::stop_token stop;
};

std::size_t collect(char *data, std::size_t size, std::size_t count, void *user)
{
    auto *exchange = static_cast<Exchange *>(user);
    const std::size_t length = size * count;
    // Taking fewer bytes than offered makes libcurl end the transfer with a write error. The flag
    // records the reason, since the result code alone does not tell it. A reply of exactly the
    // maximum size is still accepted.
    if (exchange->received.size() + length > maximumModelServerReply) {
        exchange->tooLarge = true;
        return 0;
    }
    exchange->received.append(data, length);
    return length;
}

// A nonzero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK. libcurl also
// calls this while no data arrives, so a stop is noticed while the model is still working on its
// answer.
int stopWhenAsked(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Exchange *>(user)->stop.stop_requested() ? 1 : 0;
}

std::string urlOf(const std::string &ip, std::uint16_t port, std::string_view path)
{
    const bool isV6 = ip.find(':') != std::string::npos;
    return "http://" + (isV6 ? "[" + ip + "]" : ip) + ":" + std::to_string(port) + std::string(path);
}

ModelServerError failure(CURLcode result)
{
    using Kind = ModelServerError::Kind;
    const std::string description = curl_easy_strerror(result);
    switch (result) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return {Kind::unreachable, "The model server on this computer could not be reached: " + description};
    case CURLE_OPERATION_TIMEDOUT:
        return {Kind::timedOut, "The model server on this computer did not answer in time."};
    default:
        return {Kind::other, "The model server on this computer could not be asked: " + description};
    }
}

} // namespace

ModelServerReply exchangeWithModelServer(const ModelServerAddress &address, std::string_view path,
                                         const std::optional<std::string> &body,
                                         std::chrono::milliseconds timeLimit, std::stop_token stop)
{
    const std::optional<std::string> ip = loopbackAddressOf(address);
    if (!ip)
        throw ModelServerError(ModelServerError::Kind::notLocal,
                               "The model server's address is not on this computer.");
    // Resolving a name can block and does not watch `stop`, so the request is checked again before
    // a connection is set up.
    if (stop.stop_requested())
        throw TransferError::cancelled();
    const CurlHandle handle = makeCurlHandle();
    if (!handle)
        throw ModelServerError(ModelServerError::Kind::other, "The network library could not start.");
    CURL *curl = handle.get();
    Exchange exchange;
    exchange.stop = std::move(stop);
    // libcurl keeps a pointer to the header list and does not copy it, so the list has to live
    // until the transfer is over.
    const CurlStringList headers({"Content-Type: application/json", "Accept: application/json"});
    // The chain ends at the first option that fails, and no request is sent with only part of the
    // settings. With redirects off, a 3xx status comes back as the reply. NOSIGNAL is needed
    // because exchanges may run on several threads. The connect limit never exceeds the whole
    // limit: 5000 ms allows 3000 ms for connecting, 1000 ms allows 1000 ms. NOPROGRESS has to be
    // 0, or libcurl would not call stopWhenAsked.
    bool configured =
        setCurlText(curl, CURLOPT_URL, urlOf(*ip, address.port, path)) == CURLE_OK &&
        setCurlText(curl, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
        setCurlText(curl, CURLOPT_PROXY, "") == CURLE_OK && // never a proxy, whatever the environment says
        setCurlNumber(curl, CURLOPT_FOLLOWLOCATION, 0) == CURLE_OK &&
        setCurlNumber(curl, CURLOPT_NOSIGNAL, 1) == CURLE_OK &&
        setCurlNumber(curl, CURLOPT_CONNECTTIMEOUT_MS,
                      static_cast<long>(std::min(connectLimit, timeLimit).count())) == CURLE_OK &&
        setCurlNumber(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeLimit.count())) == CURLE_OK &&
        setCurlList(curl, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
        setCurlWriteCallback(curl, collect) == CURLE_OK &&
        setCurlPointer(curl, CURLOPT_WRITEDATA, &exchange) == CURLE_OK &&
        setCurlProgressCallback(curl, stopWhenAsked) == CURLE_OK &&
        setCurlPointer(curl, CURLOPT_XFERINFODATA, &exchange) == CURLE_OK &&
        setCurlNumber(curl, CURLOPT_NOPROGRESS, 0) == CURLE_OK;
    // Setting this option turns the request from a GET into a POST, so it is left alone when there
    // is no body. libcurl keeps its own copy of the text.
    if (configured && body)
        configured = setCurlText(curl, CURLOPT_COPYPOSTFIELDS, *body) == CURLE_OK;
    if (!configured)
        throw ModelServerError(ModelServerError::Kind::other,
                               "The network library could not be set up to ask the model server.");
    const CURLcode result = curl_easy_perform(curl);
    // The specific causes are tested before the general one: a stop and an oversized reply also
    // give a result other than CURLE_OK, and failure() would report either as Kind::other.
    if (result == CURLE_ABORTED_BY_CALLBACK && exchange.stop.stop_requested())
        throw TransferError::cancelled();
    if (exchange.tooLarge)
        throw ModelServerError(ModelServerError::Kind::tooLarge,
                               "The model server on this computer sent a longer answer than expected.");
    if (result != CURLE_OK)
        throw failure(result);
    return {curlInfoNumber(curl, CURLINFO_RESPONSE_CODE).value_or(0), std::move(exchange.received)};
}

} // namespace corvane
