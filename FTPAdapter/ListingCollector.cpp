#include "FTPAdapter/ListingCollector.h"

#include <new>

namespace corvane {

std::size_t ListingCollector::receive(char *bytes, std::size_t size, std::size_t count, void *user)
{
    const std::size_t n = size * count;
    auto *collector = static_cast<ListingCollector *>(user);
    if (collector == nullptr || bytes == nullptr)
        return n;
    if (collector->data.size() + n > collector->limit) {
        collector->overflowed = true;
        return 0;
    }
    try {
        collector->data.append(bytes, n);
    } catch (const std::bad_alloc &) {
        return 0; // no exception may cross libcurl; the short write fails the request
    }
    return n;
}

} // namespace corvane
