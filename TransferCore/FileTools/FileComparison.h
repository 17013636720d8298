#pragma once

// Two files compared by content, each read through its own file service, so either side may be on this
// computer, on a server or inside an archive.
//
// - compareBytes streams both files side by side, the left one read first, holding at most one pending chunk
//   per side, and stops at the first difference. Sizes that both services report and that differ answer at
//   once, without opening anything.
// - onlyLineEndingsDiffer tells whether two texts differ only in CR LF, CR and LF line ends.
// - lineRows turns two texts into the rows of a line view: the common head and tail are trimmed first, then
//   the differing middle gets a shortest edit script (Myers' difference in linear space, by middle snakes),
//   so a limit of a few thousand lines a side needs a few thousand integers, not their square. Lines are
//   equal when canonically equivalent (each line is composed to NFC once).
//
// Qt-free; every function may run on any thread.

#include "TransferCore/FileService.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct FileComparison {
    // The largest size either file may have for a line view to be built.
    static constexpr std::int64_t lineViewByteLimit = 8'388'608;

    enum class Method { bytes, lines };

    struct Verdict {
        enum class Kind {
            identical,                // every byte of both was read and found equal (`method`)
            differentSizes,           // the services report different sizes (`left`, `right`); nothing read
            firstDifference,          // the zero-based `offset` of the first difference
            notCompared,              // the comparison did not finish: `reason`
            differsOnlyInLineEndings, // the same text apart from line ends
        };
        Kind kind = Kind::notCompared;
        Method method = Method::bytes;
        std::optional<std::int64_t> left;
        std::optional<std::int64_t> right;
        std::int64_t offset = 0;
        std::string reason;

        static Verdict identical(Method method) { return {Kind::identical, method, {}, {}, 0, {}}; }
        static Verdict differentSizes(std::optional<std::int64_t> left, std::optional<std::int64_t> right)
        {
            return {Kind::differentSizes, Method::bytes, left, right, 0, {}};
        }
        static Verdict firstDifference(std::int64_t offset)
        {
            return {Kind::firstDifference, Method::bytes, {}, {}, offset, {}};
        }
        static Verdict notCompared(std::string reason)
        {
            return {Kind::notCompared, Method::bytes, {}, {}, 0, std::move(reason)};
        }
        static Verdict differsOnlyInLineEndings()
        {
            return {Kind::differsOnlyInLineEndings, Method::bytes, {}, {}, 0, {}};
        }
        friend bool operator==(const Verdict &, const Verdict &) = default;
    };

    struct Row {
        enum class Change { same, removed, added };
        int id = 0; // the row's position, from 0
        Change change = Change::same;
        std::optional<int> leftNumber;  // 1-based; none on an added row
        std::optional<int> rightNumber; // 1-based; none on a removed row
        std::string text;               // without its line feed
        friend bool operator==(const Row &, const Row &) = default;
    };

    using Progress = std::function<void(std::int64_t equalSoFar)>;

    // Blocks; never throws: every failure is notCompared with its reason ("<path> could not be read", "one of
    // the files stopped being readable partway through", "the comparison was stopped"). `progress` gets the
    // count of leading bytes found equal after each compared run. Readers are closed in the background.
    static Verdict compareBytes(const std::string &leftPath, FileService &left, const std::string &rightPath,
                                FileService &right, std::size_t chunkSize, const Progress &progress,
                                std::stop_token stop);

    // Whether both are valid UTF-8, not byte-identical, and equal once every CR LF and then every lone CR is
    // a LF.
    static bool onlyLineEndingsDiffer(std::string_view left, std::string_view right);

    // The rows of a line view of `left` against `right` (split at each LF; a CR is an ordinary character),
    // or none when the differing middle of either side has more than `limit` lines. Within a changed stretch
    // the removed rows come before the added ones; the number of removed plus added rows is the least
    // possible.
    static std::optional<std::vector<Row>> lineRows(std::string_view left, std::string_view right,
                                                    std::size_t limit);
};

} // namespace corvane
