/*
 * Wraps libcurl's C interface: handles are made only after the global set-up, options and infos go
 * through functions with fixed argument types, and a request runs on a loop over the multi
 * interface. A caller makes a handle, sets its options, performs, and then reads infos from the
 * same handle. The socket callback at the end trades a bounded wait for an orderly close.
 */
#include "CurlClient/CurlLibrary.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {

bool ensureCurlInitialized()
{
    static std::once_flag once;
    static bool initialized = false;
    // Threads arriving during the first call wait for it to finish, so the plain bool is read only
    // after it is written. A failure is remembered too and not tried again.
    std::call_once(once, [] { initialized = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; });
    return initialized;
}

CurlHandle makeCurlHandle()
{
    if (!ensureCurlInitialized())
        return CurlHandle();
    return CurlHandle(curl_easy_init());
}

CurlRequestHandle CurlRequestHandle::make()
{
    CurlRequestHandle handle;
    handle.easy_ = makeCurlHandle();
    // If either handle is lacking, the object tests false, so callers need just one check.
    if (handle.easy_)
        handle.multi_.reset(curl_multi_init());
    return handle;
}

CURLcode CurlRequestHandle::perform() const
{
    CURL *easy = easy_.get();
    CURLM *multi = multi_.get();
    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    // While nothing happens the waits run 5, 10, 20 and so on to 640, then 1000; an event brings
    // them back to 5.
    int wait = shortestWaitMilliseconds;
    for (int running = 1;;) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0)
            break;
        long due = -1;
        curl_multi_timeout(multi, &due);
        int events = 0;
        // libcurl's own timer can only shorten the wait, and -1 means it has none: with a wait of
        // 40, a due time of 15 gives 15 and -1 gives 40. A due time of 0 polls without waiting.
        const int timeout = due >= 0 && due < wait ? static_cast<int>(due) : wait;
        if (curl_multi_poll(multi, nullptr, 0, timeout, &events) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        wait = events > 0 ? shortestWaitMilliseconds : std::min(2 * wait, longestWaitMilliseconds);
    }
    int left = 0;
    // The transfer's own result comes only through this message, and must be read before the
    // handle is removed, which discards it.
    while (const CURLMsg *message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            result = message->data.result;
    }
    // Detached so that the next perform can add it again; libcurl refuses a handle that is still
    // added.
    curl_multi_remove_handle(multi, easy);
    return result;
}

CurlStringList::CurlStringList(const std::vector<std::string> &lines)
{
    for (const auto &line : lines) {
        // libcurl copies the line, so `lines` need not outlive the constructor.
        curl_slist *grown = curl_slist_append(list_, line.c_str());
        if (grown == nullptr)
            throw std::bad_alloc();
        list_ = grown;
    }
}

CurlStringList::~CurlStringList()
{
    curl_slist_free_all(list_);
}

// For options that libcurl reads as a long; the parameter type widens an int before it enters the
// variable arguments.
CURLcode setCurlNumber(CURL *handle, CURLoption option, long value)
{
    return curl_easy_setopt(handle, option, value);
}

// The view need not end in a NUL, hence the copy. Not for CURLOPT_POSTFIELDS, where libcurl keeps
// only the pointer and the copy is gone on return.
CURLcode setCurlText(CURL *handle, CURLoption option, std::string_view value)
{
    const std::string copy(value);
    return curl_easy_setopt(handle, option, copy.c_str());
}

CURLcode setCurlPointer(CURL *handle, CURLoption option, void *value)
{
    return curl_easy_setopt(handle, option, value);
}

CURLcode setCurlOffset(CURL *handle, CURLoption option, std::int64_t value)
{
    return curl_easy_setopt(handle, option, static_cast<curl_off_t>(value));
}

// libcurl keeps the pointer without copying the list, so `list` must outlive the requests that use
// it.
CURLcode setCurlList(CURL *handle, CURLoption option, const CurlStringList &list)
{
    return curl_easy_setopt(handle, option, list.get());
}

CURLcode setCurlWriteCallback(CURL *handle, CurlWriteCallback callback)
{
    return curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, callback);
}

CURLcode setCurlReadCallback(CURL *handle, CurlReadCallback callback)
{
    return curl_easy_setopt(handle, CURLOPT_READFUNCTION, callback);
}

CURLcode setCurlHeaderCallback(CURL *handle, CurlWriteCallback callback)
{
    return curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, callback);
}

// libcurl calls it only while CURLOPT_NOPROGRESS is 0, and a nonzero return aborts the transfer.
CURLcode setCurlProgressCallback(CURL *handle, CurlProgressCallback callback)
{
    return curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, callback);
}

namespace {
std::size_t discard(char *, std::size_t size, std::size_t count, void *)
{
    // Claims every byte as handled; a smaller count would make libcurl fail the transfer.
    return size * count;
}
} // namespace

CURLcode setCurlDiscardOutput(CURL *handle)
{
    const CURLcode body = setCurlWriteCallback(handle, discard);
    return body != CURLE_OK ? body : setCurlHeaderCallback(handle, discard);
}

int closeSocketGracefully(void *, curl_socket_t socket)
{
    using Clock = std::chrono::steady_clock;
    ::shutdown(socket, SHUT_WR);
    const auto deadline = Clock::now() + std::chrono::milliseconds(gracefulCloseLimitMilliseconds);
    char discard[4096];
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        // The limit covers the whole loop: if data comes after 2 seconds, the next poll waits at
        // most 3 more. A timeout, an error or the peer's close (recv giving 0) ends it.
        pollfd waiting{socket, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        if (::poll(&waiting, 1, static_cast<int>(left)) <= 0 ||
            ::recv(socket, discard, sizeof discard, MSG_DONTWAIT) <= 0)
            break;
    }
    return ::close(socket);
}

CURLcode setCurlGracefulClose(CURL *handle)
{
    // The typed variable makes the compiler check the signature, which the variable arguments
    // would not.
    curl_closesocket_callback callback = closeSocketGracefully;
    return curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, callback);
}

std::optional<long> curlInfoNumber(CURL *handle, CURLINFO info)
{
    long value = 0;
    if (curl_easy_getinfo(handle, info, &value) != CURLE_OK)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> curlInfoOffset(CURL *handle, CURLINFO info)
{
    curl_off_t value = 0;
    if (curl_easy_getinfo(handle, info, &value) != CURLE_OK)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<std::string> curlInfoText(CURL *handle, CURLINFO info)
{
    // The text belongs to libcurl, so it is copied out before the handle changes or goes.
    const char *value = nullptr;
    if (curl_easy_getinfo(handle, info, &value) != CURLE_OK || value == nullptr)
        return std::nullopt;
    return std::string(value);
}

} // namespace corvane
