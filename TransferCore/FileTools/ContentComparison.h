#pragma once

// Whether the files of each pair, one on each of two file services, have the same contents. Compares SHA-256
// digests, never bytes side by side: each file is hashed where it lies, by its service when the service
// declares serverChecksum (every such back-end answers the lower-case SHA-256 of the whole file), else by
// reading it through the service. Both sides of a pair are hashed at once; pairs go one after the other.

#include "TransferCore/FileService.h"
#include "TransferCore/FileTools/FileDigest.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane {

struct ContentComparison {
    struct Pair {
        std::string name; // for outcomes and progress
        std::string leftPath;
        std::string rightPath;
        std::optional<std::int64_t> bytes; // read from each side, when known
        friend bool operator==(const Pair &, const Pair &) = default;
    };

    struct Result {
        enum class Kind { notCompared, identical, differs };
        Kind kind = Kind::notCompared;
        std::string reason; // only for notCompared

        static Result notCompared(std::string reason) { return {Kind::notCompared, std::move(reason)}; }
        static Result identical() { return {Kind::identical, {}}; }
        static Result differs() { return {Kind::differs, {}}; }
        friend bool operator==(const Result &, const Result &) = default;
    };

    struct Outcome {
        std::string name;
        Result result;
        friend bool operator==(const Outcome &, const Outcome &) = default;
    };

    using Progress = std::function<void(const std::string &name)>;

    // Its chunk size bounds each read of a side that has to be read.
    FileDigest digest;

    // Blocks; never throws. One outcome per pair, in order. `progress` is called on the calling thread with
    // each pair's name before its sides are hashed. After a stop every pair not yet decided is notCompared
    // with "the comparison was stopped". The services must be usable from two threads at once (one side
    // each).
    std::vector<Outcome> compare(const std::vector<Pair> &pairs, FileService &left, FileService &right,
                                 const Progress &progress, std::stop_token stop) const;

    // The bytes all pairs will read, saturating; none when any pair's size is unknown; 0 for no pairs.
    static std::optional<std::int64_t> totalBytes(const std::vector<Pair> &pairs);
};

} // namespace corvane
