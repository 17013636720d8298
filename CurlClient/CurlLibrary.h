#pragma once

// The thin layer between libcurl and its users here (the FTP back-end, the local model server's exchange,
// the update check): the process-wide set-up, owning handles for an easy handle and a string list, and typed
// option setters and info readers, so that no caller passes an argument of the wrong type through
// curl_easy_setopt's variable arguments. No state but the once-flag of the global set-up.

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// libcurl's process-wide set-up (curl_global_init with CURL_GLOBAL_ALL) runs once, from whichever thread
// asks first; every caller gets its remembered result. False when the library could not start.
bool ensureCurlInitialized();

struct CurlHandleCleanup {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};

// An easy handle, cleaned up (closing its connections) when it goes.
using CurlHandle = std::unique_ptr<CURL, CurlHandleCleanup>;

// A new easy handle after the global set-up; empty when either failed.
CurlHandle makeCurlHandle();

struct CurlMultiCleanup {
    void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
};

// An easy handle with a multi handle of its own, which its requests run on (perform). The connections a
// request leaves open stay in the multi handle's cache for the handle's next request, as they would in the
// hidden one of curl_easy_perform; they are closed when the handle goes.
//
// Why not curl_easy_perform: it waits for the sockets' events at most a second at a time, and libcurl 7.88
// sometimes has nothing to wait for. When a server answers EPSV at once, libcurl reads the answer before
// it has made the data connection's socket, and then waits the whole second for an event on the control
// connection before it connects: a second lost on about one request in twenty, more on a busy machine. The
// loop in perform waits a few milliseconds after a wait that brought no event, doubling up to the second
// while nothing happens, so such a request goes on almost at once.
class CurlRequestHandle {
public:
    // Empty when libcurl gives no handle.
    static CurlRequestHandle make();

    CurlRequestHandle() = default;
    CurlRequestHandle(CurlRequestHandle &&) noexcept = default;
    CurlRequestHandle &operator=(CurlRequestHandle &&) noexcept = default;

    CURL *get() const { return easy_.get(); }
    explicit operator bool() const { return easy_ && multi_; }

    // Runs the request set up on the handle to its end; libcurl's result. Blocks.
    CURLcode perform() const;

    // The waits of perform: the first after an event, and the longest.
    static constexpr int shortestWaitMilliseconds = 5;
    static constexpr int longestWaitMilliseconds = 1000;

private:
    CurlHandle easy_; // goes after the multi handle, which closes the connections
    std::unique_ptr<CURLM, CurlMultiCleanup> multi_;
};

// A list of text lines for options such as CURLOPT_POSTQUOTE, freed when it goes.
class CurlStringList {
public:
    explicit CurlStringList(const std::vector<std::string> &lines);
    ~CurlStringList();
    CurlStringList(const CurlStringList &) = delete;
    CurlStringList &operator=(const CurlStringList &) = delete;

    curl_slist *get() const { return list_; }

private:
    curl_slist *list_ = nullptr;
};

using CurlWriteCallback = std::size_t (*)(char *data, std::size_t size, std::size_t count, void *user);
using CurlReadCallback = std::size_t (*)(char *buffer, std::size_t size, std::size_t count, void *user);
using CurlProgressCallback = int (*)(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

// Typed option setters; each returns libcurl's result. A text is passed as a NUL-terminated copy that lives
// for the call (libcurl copies it).
CURLcode setCurlNumber(CURL *handle, CURLoption option, long value);
CURLcode setCurlText(CURL *handle, CURLoption option, std::string_view value);
CURLcode setCurlPointer(CURL *handle, CURLoption option, void *value);
CURLcode setCurlOffset(CURL *handle, CURLoption option, std::int64_t value);
CURLcode setCurlList(CURL *handle, CURLoption option, const CurlStringList &list);
CURLcode setCurlWriteCallback(CURL *handle, CurlWriteCallback callback);
CURLcode setCurlReadCallback(CURL *handle, CurlReadCallback callback);
// For FTP, libcurl hands every reply line of the server to the header callback, one per call.
CURLcode setCurlHeaderCallback(CURL *handle, CurlWriteCallback callback);
CURLcode setCurlProgressCallback(CURL *handle, CurlProgressCallback callback);

// Sends whatever libcurl would write out (a body, or the "Content-Length:" lines of a request without
// body) nowhere, instead of to standard output; a request that wants the body sets its own write callback.
CURLcode setCurlDiscardOutput(CURL *handle);

// Makes libcurl close the handle's sockets with closeSocketGracefully (CURLOPT_CLOSESOCKETFUNCTION).
CURLcode setCurlGracefulClose(CURL *handle);

// Ends `socket` gracefully: shuts down the sending side, reads away what the peer still sends until it
// closes its side (for at most `gracefulCloseLimit`), then closes. Closing a TCP socket at once makes the
// system answer anything that arrives afterwards with a reset, and a reset makes the peer drop bytes it had
// received but not yet read. That cuts FTPS uploads short with TLS 1.3: the server sends its session
// tickets on the data connection only when it starts reading, by which time libcurl has sent the whole file
// and closed; the reset then cost the server the end of the file (it answers 426, or even 226 for a short
// file). Blocks for at most the limit.
int closeSocketGracefully(void *user, curl_socket_t socket);
inline constexpr int gracefulCloseLimitMilliseconds = 5000;

// Info readers: the value, or none when libcurl could not answer.
std::optional<long> curlInfoNumber(CURL *handle, CURLINFO info);
std::optional<std::int64_t> curlInfoOffset(CURL *handle, CURLINFO info);
// None also when libcurl has no text for it.
std::optional<std::string> curlInfoText(CURL *handle, CURLINFO info);

} // namespace corvane
