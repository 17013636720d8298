#pragma once

// How much a folder holds, through any FileService: files and bytes below it, and how much of the answer is
// missing (folders that could not be listed, files listed without a size, a walk cut short by the depth
// limit or a stop). One listing per folder; sizes come from the listings. Links are neither counted nor
// followed.

#include "TransferCore/FileService.h"

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

namespace corvane {

struct DirectorySize {
    std::int64_t bytes = 0;        // of the counted files that have a size; saturating
    std::int64_t files = 0;        // file entries counted, with or without a size
    std::int64_t unreadable = 0;   // folders whose listing failed
    std::int64_t unknownSizes = 0; // file entries without a size
    bool finished = true;          // false when stopped or a folder lay deeper than the limit

    bool isExact() const { return finished && unreadable == 0 && unknownSizes == 0; }
    friend bool operator==(const DirectorySize &, const DirectorySize &) = default;
};

class DirectorySizer {
public:
    using DescendsInto = std::function<bool(const std::string &folderPath)>;

    // `maxDepth` is the deepest level listed (the measured folder is level 0); `descendsInto` is asked before
    // each subfolder, and a folder it refuses is passed over without making the result unfinished.
    DirectorySizer(FileService &fileService, int maxDepth, DescendsInto descendsInto);

    // Blocks; never throws. Walks depth first, one listing at a time; a stop is honoured at every folder and
    // before every entry, returning what was counted so far, unfinished.
    DirectorySize measure(const std::string &path, std::stop_token stop) const;

private:
    DirectorySize measureAt(const std::string &path, int level, const std::stop_token &stop) const;

    FileService &fileService_;
    int maxDepth_;
    DescendsInto descendsInto_;
};

} // namespace corvane
