#pragma once

// Synchronised browsing repeats a folder step of one pane in the other as a relative step: the names gone
// into, or the number of levels gone up, never the path itself, since the two panes may show different
// folders, servers or this computer. This is the arithmetic of that step, on path texts only.
//
// The tests are plain text prefixes, case-sensitive and character by character, with a "/" appended to the
// shorter folder first; nothing is normalised, so "/a/src" to "/a/src2" is a jump, not a step, and a path
// with a trailing "/" differs from one without. No file-system access; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

struct BrowsingStep {
    enum class Kind {
        down, // into a subfolder, one or more levels
        up,   // to an enclosing folder, one or more levels
        jump, // neither folder lies inside the other (or they are the same): not repeated
    };

    Kind kind = Kind::jump;
    // down: what the pane went into below its folder ("app", or "app/model" for two levels).
    std::string relativePath;
    // up: how many levels.
    std::size_t levels = 0;
    // down, up: the folder the other pane goes to. It may equal where the other pane is (up from "/").
    std::string target;

    static BrowsingStep down(std::string relativePath, std::string target);
    static BrowsingStep up(std::size_t levels, std::string target);
    static BrowsingStep jump();

    // The step of a pane that moved from `from` to `to`, repeated from `otherLocation`.
    static BrowsingStep between(std::string_view from, std::string_view to, std::string_view otherLocation);

    bool operator==(const BrowsingStep &) const = default;
};

} // namespace corvane
