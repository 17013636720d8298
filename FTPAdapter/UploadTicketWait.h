#pragma once

// Keeps the connection of an FTPS upload fit for the next data connection. TLS 1.3 servers hand out their
// session tickets after the handshake, and OpenSSL's servers (vsftpd's among them) take a ticket back once a
// connection has resumed it. libcurl keeps the newest ticket of a control connection and resumes it on the
// next data connection, as servers that demand it do (vsftpd's require_ssl_reuse refuses a data connection
// that does not resume with 522, and ends the session). A download or a listing reads its data connection,
// and with it the server's new ticket; an upload only writes, and libcurl closes its data connection before
// the server's new ticket arrives (the server sends it once it starts to read), so the next data connection
// would offer a ticket already taken back.
//
// So at the end of an upload's data (TLS 1.3 only: an older TLS resumes one session again and again) the
// writer waits, at most `limit`, until the server has sent something on the data connection: libcurl reads
// it as it closes the connection and keeps the ticket. When nothing came, the connection is not kept.
//
// One upload's; its members run on the upload's thread, inside libcurl's callbacks.

#include "CurlClient/CurlLibrary.h"

#include <chrono>

namespace corvane {

class UploadTicketWait {
public:
    static constexpr std::chrono::milliseconds limit{2000};

    enum class Outcome {
        notNeeded, // not waited for: no TLS 1.3, or the upload has not ended its data
        arrived,   // the server sent its ticket (or something else) before the data ended
        missing,   // nothing came within the limit
    };

    // Before the upload runs on `handle`: notes the sockets libcurl opens for it (the data connection's is
    // the last).
    CURLcode watch(CURL *handle);

    // At the end of the upload's data, inside the read callback: waits for the server's bytes on the data
    // connection when the connection runs TLS 1.3 (or libcurl cannot tell). Blocks for at most the limit.
    void awaitTicket(CURL *handle);

    Outcome outcome() const { return outcome_; }

private:
    static int noteSocket(void *user, curl_socket_t socket, curlsocktype purpose);

    curl_socket_t dataSocket_ = CURL_SOCKET_BAD;
    Outcome outcome_ = Outcome::notNeeded;
};

} // namespace corvane
