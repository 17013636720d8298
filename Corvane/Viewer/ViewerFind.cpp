/*
 * Looks for a term with ContentSearch in one pass, or in two.
 */
#include "Corvane/Viewer/ViewerFind.h"

#include "TransferCore/FileTools/ContentSearch.h"

namespace corvane {

ViewerFound findInFile(const std::string &term, const std::string &path, FileService &service,
                       std::int64_t from, std::size_t chunkSize, std::stop_token stop)
{
    ContentSearch search;
    search.chunkSize = chunkSize;
    ViewerFound found;
    found.offset = search.findNext(term, path, service, from, stop);
    // From offset 0 the first pass has already covered the file, and a stopped search must not
    // begin another.
    if (!found.offset && from > 0 && !stop.stop_requested()) {
        found.offset = search.findNext(term, path, service, 0, stop);
        found.wrapped = found.offset.has_value();
    }
    return found;
}

} // namespace corvane
