#pragma once

// Which Host blocks of an ssh configuration apply to an alias. A block applies when one of its patterns
// without "!" matches the alias and none of its "!" patterns does; "*" matches any run of characters and "?"
// exactly one, letter case ignored. Built once per file and asked for every alias, it looks exact patterns
// up and matches only the wildcard ones, so that a file with many hosts does not cost the square of its size.

#include "TransferCore/Profiles/SSHConfig.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane {

// A text lower-cased and cut into characters (extended grapheme clusters) once.
class FoldedText {
public:
    explicit FoldedText(std::string_view text);

    const std::string &text() const { return text_; }
    std::size_t size() const { return starts_.size() - 1; }
    std::string_view operator[](std::size_t i) const
    {
        return {text_.data() + starts_[i], starts_[i + 1] - starts_[i]};
    }

    // Whether `name` matches this text as a pattern, backtracking to the most recent "*" on a mismatch.
    bool matches(const FoldedText &name) const;

private:
    std::string text_;
    std::vector<std::size_t> starts_; // where each character begins, then the end
};

class SSHHostPatterns {
public:
    explicit SSHHostPatterns(const std::vector<SSHConfig::Block> &blocks);

    // The indexes of the blocks that apply to `alias`, in file order.
    std::vector<std::size_t> applyingBlocks(std::string_view alias) const;

private:
    struct Exclusions {
        std::unordered_set<std::string> exact;
        std::vector<FoldedText> wildcards;
    };

    bool excluded(std::size_t block, const FoldedText &alias) const;

    std::unordered_map<std::string, std::vector<std::size_t>> exactPatterns_; // lower-cased pattern to blocks
    std::vector<std::pair<std::size_t, FoldedText>> wildcardPatterns_;        // in file order
    std::vector<Exclusions> exclusions_; // the "!" patterns of each block
};

} // namespace corvane
