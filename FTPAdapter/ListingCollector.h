#pragma once

#include <cstddef>
#include <string>

namespace corvane {

// Collects the body of one listing reply, up to `limit` bytes. A body that would grow beyond the limit sets
// `overflowed` and stops the request (libcurl sees a short write); nothing of it is kept.
struct ListingCollector {
    explicit ListingCollector(std::size_t limit) : limit(limit) {}

    std::string data;
    bool overflowed = false;
    std::size_t limit;

    // libcurl's write callback (CURLOPT_WRITEFUNCTION) with a ListingCollector as its data.
    static std::size_t receive(char *bytes, std::size_t size, std::size_t count, void *collector);
};

} // namespace corvane
