/*
 * Gathers a listing reply inside libcurl's write callback and measures it against the limit by the
 * larger of two counts, bytes kept and bytes received. The same measure is taken again after the
 * request, since the last received count may pass the limit without another call of the callback.
 */
#include "FTPAdapter/ListingCollector.h"

#include "CurlClient/CurlLibrary.h"

#include <algorithm>
#include <new>

namespace corvane {

std::size_t ListingCollector::received(std::size_t keeping) const
{
    const std::int64_t onTheWire =
        handle == nullptr ? 0 : curlInfoOffset(handle, CURLINFO_SIZE_DOWNLOAD_T).value_or(0);
    return std::max(keeping, static_cast<std::size_t>(std::max<std::int64_t>(onTheWire, 0)));
}

std::size_t ListingCollector::receive(char *bytes, std::size_t size, std::size_t count, void *user)
{
    const std::size_t n = size * count;
    auto *collector = static_cast<ListingCollector *>(user);
    if (collector == nullptr || bytes == nullptr)
        return n;
    // Tested before the append, so the piece that would pass the limit is never stored.
    if (collector->received(collector->data.size() + n) > collector->limit) {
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

bool ListingCollector::exceeded() const
{
    return overflowed || received(data.size()) > limit;
}

} // namespace corvane
