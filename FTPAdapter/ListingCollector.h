#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace corvane {

// Collects the body of one listing reply, up to `limit` bytes as they came over the wire: libcurl turns CR LF
// into LF in the listing's text transfer before handing it over, so the bytes kept can be fewer than the
// bytes sent. A body that would grow beyond the limit sets `overflowed` and stops the request (libcurl sees a
// short write); nothing of it is kept.
struct ListingCollector {
    ListingCollector(std::size_t limit, CURL *handle) : limit(limit), handle(handle) {}

    std::string data;
    bool overflowed = false;
    std::size_t limit;
    CURL *handle; // the request, whose count of received bytes is what the limit applies to

    // libcurl's write callback (CURLOPT_WRITEFUNCTION) with a ListingCollector as its data.
    static std::size_t receive(char *bytes, std::size_t size, std::size_t count, void *collector);

    // Once the request has ended: whether the body went beyond the limit, counted on the wire.
    bool exceeded() const;

private:
    // The larger of the bytes kept and the bytes the request has received so far.
    std::size_t received(std::size_t keeping) const;
};

} // namespace corvane
