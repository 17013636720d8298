#pragma once

// Finding a term in the file the viewer shows: what the viewer holds of the find (the term, the note shown
// beside it, the last match, the running search), and the search itself, which streams the file in chunks
// and wraps once to the start.

#include "Corvane/Threads/Background.h"
#include "TransferCore/FileService.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

namespace corvane {

struct ViewerFind {
    QString term;
    std::optional<QString> note;
    std::optional<std::int64_t> lastHit;
    BackgroundTask work; // the running or last search
};

struct ViewerFound {
    std::optional<std::int64_t> offset;
    bool wrapped = false; // found only on the second pass, from the start
};

// Looks for the bytes of `term` in the file at `path` from `from`, then, when not found and `from` is past
// the start, once more from the start (that pass reads the whole file again). Background thread.
ViewerFound findInFile(const std::string &term, const std::string &path, FileService &service,
                       std::int64_t from, std::size_t chunkSize, std::stop_token stop);

} // namespace corvane
