#pragma once

// Include and exclude masks as the assistant proposed them, for the mask and synchronisation sheets. Pure;
// any thread.

#include <optional>
#include <string>

namespace corvane {

struct MaskDraft {
    std::optional<std::string> include = std::nullopt; // the patterns to select or take
    std::optional<std::string> exclude = std::nullopt; // the patterns to leave out

    friend bool operator==(const MaskDraft &, const MaskDraft &) = default;

    // The masks cleaned by cleanedMaskText; empty when absent or unusable.
    std::string cleanedInclude() const;
    std::string cleanedExclude() const;

    // Whether neither cleaned mask holds a pattern.
    bool isEmpty() const;
};

} // namespace corvane
